// Clocks: the high-resolution performance counter, the 32-bit millisecond
// clock and the local time of day.
#pragma once

#include <cstdint>

namespace win {

// Counts since an arbitrary start; false when there is no counter.
bool QueryPerformanceCounter(int64_t* count);
// Counts per second; false when there is no counter.
bool QueryPerformanceFrequency(int64_t* frequency);

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t timeGetTime();

struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;      // 1..12
  uint16_t wDayOfWeek;  // 0 = Sunday
  uint16_t wDay;        // 1..31
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

void GetLocalTime(SYSTEMTIME* time);

namespace testing {
// Shifts the millisecond clock so tests can cross its wrap; 0 restores it.
void SetMillisecondClockOffset(uint32_t offset);
}  // namespace testing

}  // namespace win
