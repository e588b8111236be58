/*
 * Provides the clocks on top of the C++ steady clock and the system's real-time clock. The
 * performance counter counts nanoseconds, so its frequency is fixed at one billion. The
 * millisecond clock is a truncated steady reading plus a shift that tests can set.
 */
#include "platform/win/Clock.h"

#include <chrono>
#include <ctime>

namespace win {
namespace {
using SteadyClock = std::chrono::steady_clock;
uint32_t g_millisecondOffset = 0;
}  // namespace

bool QueryPerformanceCounter(int64_t* count) {
  if (!count) return false;
  *count = std::chrono::duration_cast<std::chrono::nanoseconds>(
               SteadyClock::now().time_since_epoch())
               .count();
  return true;
}

bool QueryPerformanceFrequency(int64_t* frequency) {
  if (!frequency) return false;
  *frequency = 1000000000;
  return true;
}

uint32_t timeGetTime() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      SteadyClock::now().time_since_epoch())
                      .count();
  // The cast keeps the low 32 bits and the unsigned sum wraps, so an offset of 0xFFFFFFFF turns a
  // steady reading of 1 ms into 0.
  return static_cast<uint32_t>(ms) + g_millisecondOffset;
}

void GetLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  out->wYear = static_cast<uint16_t>(local.tm_year + 1900);
  out->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
  out->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
  out->wDay = static_cast<uint16_t>(local.tm_mday);
  out->wHour = static_cast<uint16_t>(local.tm_hour);
  out->wMinute = static_cast<uint16_t>(local.tm_min);
  out->wSecond = static_cast<uint16_t>(local.tm_sec);
  // tv_nsec stays below one billion, so this is always 0 to 999.
  out->wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}

namespace testing {
void SetMillisecondClockOffset(uint32_t offset) { g_millisecondOffset = offset; }
}  // namespace testing

}  // namespace win
