/*
 * Pins the scramble key table and the byte-wise add that ScrambleBuffer applies and
 * UnscrambleBuffer undoes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/files/PScramble.h"

namespace {

TEST(Scramble, KeyTableFollowsItsRule) {
  // Archives, saved games and score tables already written depend on every
  // byte of the table.
  uint32_t x = 0x5A3F1933u;
  for (size_t i = 0; i < kScrambleKeySize; ++i) {
    // Each key byte is bits 16 to 23 of the state after one linear congruential step.
    x = x * 1103515245u + 12345u;
    ASSERT_EQ(kScrambleKey[i], static_cast<uint8_t>(x >> 16)) << "key byte " << i;
  }
}

TEST(Scramble, AddsTheKeyByPositionInTheBlock) {
  std::vector<uint8_t> block(2 * kScrambleKeySize + 5, 0x10);
  ScrambleBuffer(block);
  for (size_t i : {size_t{0}, size_t{1}, kScrambleKeySize - 1, kScrambleKeySize, kScrambleKeySize + 1,
                   2 * kScrambleKeySize + 4}) {
    // Byte i gains key[i % kScrambleKeySize], wrapping modulo 256. For example, index
    // kScrambleKeySize + 1 uses key[1].
    EXPECT_EQ(block[i], static_cast<uint8_t>(0x10 + kScrambleKey[i % kScrambleKeySize])) << i;
  }
  UnscrambleBuffer(block);
  EXPECT_EQ(block, std::vector<uint8_t>(2 * kScrambleKeySize + 5, 0x10));

  std::vector<uint8_t> empty;
  // An empty buffer is left as it is.
  ScrambleBuffer(empty);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
