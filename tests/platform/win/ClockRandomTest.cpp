#include <gtest/gtest.h>

#include <chrono>

#include "platform/win/Clock.h"
#include "platform/win/Random.h"
#include "tests/support/WaitUntil.h"

namespace {

TEST(Random, FollowsTheCRuntimeSequenceFromSeedOne) {
  win::srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int v : expected) EXPECT_EQ(win::rand(), v);
}

TEST(Random, SrandRestartsTheSequenceAndStaysInRange) {
  win::srand(12345);
  const int first = win::rand();
  for (int i = 0; i < 10000; ++i) {
    int v = win::rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
  win::srand(12345);
  EXPECT_EQ(win::rand(), first);
}

// The counter measures what the system's steady clock measures, read on
// either side of it.
TEST(Clock, PerformanceCounterAdvancesAtItsFrequency) {
  using Steady = std::chrono::steady_clock;
  int64_t freq = 0, a = 0, b = 0;
  ASSERT_TRUE(win::QueryPerformanceFrequency(&freq));
  ASSERT_GT(freq, 1000);
  const auto beforeA = Steady::now();
  ASSERT_TRUE(win::QueryPerformanceCounter(&a));
  const auto afterA = Steady::now();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Steady::now() - afterA >= std::chrono::milliseconds(20); }));
  const auto beforeB = Steady::now();
  ASSERT_TRUE(win::QueryPerformanceCounter(&b));
  const auto afterB = Steady::now();
  const double seconds = double(b - a) / double(freq);
  const double tick = 1.0 / double(freq);  // each reading may be cut to a whole tick
  EXPECT_GE(seconds + tick, std::chrono::duration<double>(beforeB - afterA).count());
  EXPECT_LE(seconds - tick, std::chrono::duration<double>(afterB - beforeA).count());
}

TEST(Clock, MillisecondClockDifferencesSurviveTheWrap) {
  // The clock is set to read one second before the wrap at a moment taken
  // before, so a test preempted for a while still starts before the wrap.
  const uint32_t now = win::timeGetTime();
  const uint32_t before = 0u - 1000u;
  win::testing::SetMillisecondClockOffset(before - now);
  const bool wrapped = testsupport::WaitUntil([&] { return win::timeGetTime() < before; });
  const uint32_t after = win::timeGetTime();
  win::testing::SetMillisecondClockOffset(0);
  ASSERT_TRUE(wrapped);
  EXPECT_LT(after, 0x10000u);
  EXPECT_GE(after - before, 1000u);
}

TEST(Clock, LocalTimeIsPlausible) {
  win::SYSTEMTIME t{};
  win::GetLocalTime(&t);
  EXPECT_GE(t.wYear, 2024);
  EXPECT_GE(t.wMonth, 1);
  EXPECT_LE(t.wMonth, 12);
  EXPECT_GE(t.wDay, 1);
  EXPECT_LE(t.wDay, 31);
  EXPECT_LE(t.wHour, 23);
  EXPECT_LE(t.wDayOfWeek, 6);
}

}  // namespace
