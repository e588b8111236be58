#include <gtest/gtest.h>

#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/Random.h"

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

TEST(Clock, PerformanceCounterAdvancesAtItsFrequency) {
  int64_t freq = 0, a = 0, b = 0;
  ASSERT_TRUE(win::QueryPerformanceFrequency(&freq));
  ASSERT_GT(freq, 1000);
  ASSERT_TRUE(win::QueryPerformanceCounter(&a));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(win::QueryPerformanceCounter(&b));
  const double seconds = double(b - a) / double(freq);
  EXPECT_GE(seconds, 0.019);
}

TEST(Clock, MillisecondClockDifferencesSurviveTheWrap) {
  win::testing::SetMillisecondClockOffset(0u - win::timeGetTime() - 5u);  // 5 ms before the wrap
  const uint32_t before = win::timeGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  const uint32_t after = win::timeGetTime();
  win::testing::SetMillisecondClockOffset(0);
  EXPECT_GT(before, 0xFFFF0000u);
  EXPECT_LT(after, 0x10000u);
  EXPECT_GE(after - before, 15u);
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
