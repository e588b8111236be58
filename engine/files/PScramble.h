// The scrambling of archives, saved games and score tables: byte i of a
// block is stored as (plain byte + key[i mod 1933]) mod 256. One key table
// serves every reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kScrambleKeySize = 1933;
extern const uint8_t kScrambleKey[kScrambleKeySize];

// Apply or remove the key over a whole block, positions counted from its
// first byte.
void ScrambleBuffer(std::vector<uint8_t>& buffer);
void UnscrambleBuffer(std::vector<uint8_t>& buffer);
void ScrambleBytes(uint8_t* data, size_t size);
void UnscrambleBytes(uint8_t* data, size_t size);
