// The program-wide random generator, with the rule of the Microsoft C
// runtime's rand: s = s * 214013 + 2531011, result bits 16..30.
#pragma once

#include <cstdint>

namespace win {

constexpr int RAND_MAX_VALUE = 32767;

// Next value, 0..32767.
int rand();
// Restarts the sequence; the program starts as if seeded with 1.
void srand(uint32_t seed);

}  // namespace win
