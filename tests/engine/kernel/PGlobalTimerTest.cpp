/*
 * Tests CPGlobalTimer against a clock the test moves by hand, so every frame time is exact.
 * FakeClock keeps its readings in static fields, and the lambdas it hands out read them at call
 * time. Advance therefore changes what a timer already built will see. SetUp resets the clock and
 * puts 99 into the frame globals, so each test can see which of them Start and Update rewrite. The
 * tests cover the tick counter, the millisecond fallback, suspension through the kernel, listing
 * the timer twice, killing it, the system clock and swapping in a clock later.
 */
#include <gtest/gtest.h>

#include "Probes.h"
#include "engine/kernel/PGlobalTimer.h"

namespace {

// A clock the test moves by hand.
struct FakeClock {
  // The frequency query and the counter query both return this flag, so setting it to false makes
  // the timer see no counter at all.
  static inline bool hasCounter = true;
  static inline int64_t frequency = 1000000;
  static inline int64_t counter = 0;
  static inline uint32_t milliseconds = 0;

  static SPTimerClock Get() {
    // The three callables are, in order, the frequency query, the counter query and the
    // millisecond reading. None of them keeps a copy of the statics.
    return SPTimerClock{[](int64_t* f) {
                          *f = frequency;
                          return hasCounter;
                        },
                        [](int64_t* c) {
                          *c = counter;
                          return hasCounter;
                        },
                        [] { return milliseconds; }};
  }
  // Both readings move together, truncated toward zero. At 1 MHz, Advance(0.020) adds 20000 ticks
  // and 20 ms.
  static void Advance(double seconds) {
    counter += static_cast<int64_t>(seconds * static_cast<double>(frequency));
    milliseconds += static_cast<uint32_t>(seconds * 1000.0);
  }
};

class GlobalTimer : public probes::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    FakeClock::hasCounter = true;
    FakeClock::frequency = 1000000;
    FakeClock::counter = 5000000000;  // far from the program's start
    FakeClock::milliseconds = 123456;
    // The value 99 is only there so that Start's reset to zero can be seen.
    g_FrameCounter = 99;
    g_TotalTime = 99.0;
    g_FrameDelta = 99.0f;
    timer = new CPGlobalTimer(FakeClock::Get());
    timer->SetPriority(10);
  }

  CPSmartPtr<CPGlobalTimer> timer;
};

TEST_F(GlobalTimer, DescribesItselfAsASystemTask) {
  EXPECT_EQ(g_pGlobalTimer, timer.Get());
  EXPECT_EQ(timer->GetSize(), 48);
  EXPECT_EQ(timer->GetDescription(), "CPGlobalTimer");
  EXPECT_EQ(timer->GetTaskType(), TASK_SYSTEM);
}

TEST_F(GlobalTimer, StartResetsTheCountsAndTheFirstFrameCountsFromStart) {
  ASSERT_TRUE(timer->Start());
  EXPECT_EQ(g_FrameCounter, 0);
  EXPECT_EQ(g_TotalTime, 0.0);
  EXPECT_EQ(g_FrameDelta, 0.0f);
  EXPECT_TRUE(timer->HasCounter());
  EXPECT_FALSE(timer->IsRunning());

  FakeClock::Advance(0.020);
  timer->Update();
  // The first Update measures from the reading taken at Start: 20000 ticks / 1000000 = 0.020. The
  // second measures from the first, and the total is 0.020 + 0.010.
  EXPECT_FLOAT_EQ(g_FrameDelta, 0.020f);
  FakeClock::Advance(0.010);
  timer->Update();
  EXPECT_FLOAT_EQ(g_FrameDelta, 0.010f);
  EXPECT_EQ(g_FrameCounter, 2);
  EXPECT_NEAR(g_TotalTime, 0.030, 1e-6);
}

TEST_F(GlobalTimer, WithoutACounterUsesMillisecondsAcrossTheClockWrap) {
  FakeClock::hasCounter = false;
  FakeClock::milliseconds = 0xFFFFFFF0u;
  ASSERT_TRUE(timer->Start());
  EXPECT_FALSE(timer->HasCounter());

  FakeClock::counter += 1;  // the counter is not read
  timer->Update();
  // The millisecond reading has not moved, so the delta is 0 even though the counter moved.
  EXPECT_EQ(g_FrameDelta, 0.0f);  // a pass shorter than a millisecond

  FakeClock::milliseconds += 32;  // wraps to 16
  timer->Update();
  // The test expects the difference taken modulo 2^32: 16 - 0xFFFFFFF0 = 32 ms, which gives 0.032.
  EXPECT_FLOAT_EQ(g_FrameDelta, 0.032f);
  EXPECT_EQ(g_FrameCounter, 2);
}

// A zero frequency falls back to milliseconds even though the counter query reports success. Here
// 5 ms gives 0.005.
TEST_F(GlobalTimer, AZeroFrequencyMeansNoCounter) {
  FakeClock::frequency = 0;
  ASSERT_TRUE(timer->Start());
  EXPECT_FALSE(timer->HasCounter());
  FakeClock::milliseconds += 5;
  timer->Update();
  EXPECT_FLOAT_EQ(g_FrameDelta, 0.005f);
}

// While the timer is suspended, the kernel does not update it, and the inactive passes zero the
// delta. After the resume, the delta covers only the last 0.017 s, not the 30 s spent suspended.
// The count and total leave those passes out: 0.016 + 0.017 = 0.033.
TEST_F(GlobalTimer, TheFirstFrameAfterASuspensionMeasuresOnlyThatPass) {
  ASSERT_TRUE(kernel->AddTask(timer));
  FakeClock::Advance(0.016);
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_FLOAT_EQ(g_FrameDelta, 0.016f);

  // Minimised: the window procedure suspends the timer and deactivates.
  kernel->SuspendTask(timer);
  g_AppActive = false;
  for (int i = 0; i < 3; ++i) {
    FakeClock::Advance(10.0);
    ASSERT_TRUE(kernel->RunPass());
    EXPECT_EQ(g_FrameDelta, 0.0f);
  }
  // Restored.
  kernel->ResumeTask(timer);
  g_AppActive = true;
  FakeClock::Advance(0.017);
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_FLOAT_EQ(g_FrameDelta, 0.017f);
  EXPECT_EQ(g_FrameCounter, 2);
  EXPECT_NEAR(g_TotalTime, 0.033, 1e-6);
}

// Start succeeds without marking the timer running, so AddTask accepts it a second time. Each pass
// then calls Update once per entry.
TEST_F(GlobalTimer, ListedTwiceItCountsTwoFramesPerPass) {
  ASSERT_TRUE(kernel->AddTask(timer));
  ASSERT_TRUE(kernel->AddTask(timer));
  EXPECT_EQ(kernel->GetActiveTasks().size(), 2u);
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(g_FrameCounter, 2);
}

// KillAllTasks marks the timer dead. The next pass unlinks it, and the pass after that finds the
// list empty and returns false.
TEST_F(GlobalTimer, StopLeavesTheTimerAloneButTheKernelStillUnlinksIt) {
  ASSERT_TRUE(kernel->AddTask(timer));
  kernel->KillAllTasks();
  ASSERT_TRUE(kernel->RunPass());
  EXPECT_TRUE(kernel->GetActiveTasks().empty());
  EXPECT_FALSE(kernel->RunPass());
  EXPECT_TRUE(timer->IsDead());
}

// The default constructor reads the host clock. The test relies on the host having a counter, and
// only bounds the delta to [0, 1).
TEST_F(GlobalTimer, RunsOnTheSystemClock) {
  CPSmartPtr<CPGlobalTimer> real(new CPGlobalTimer);
  ASSERT_TRUE(real->Start());
  EXPECT_TRUE(real->HasCounter());
  real->Update();
  EXPECT_GE(g_FrameDelta, 0.0f);
  EXPECT_LT(g_FrameDelta, 1.0f);
}

// SetClock zeroes the counts and the delta, and takes a fresh start reading from the new clock.
// The next Update therefore measures exactly the 0.25 s the fake clock advanced.
TEST_F(GlobalTimer, AClockHandedInLaterIsReadFromItsOwnStart) {
  CPSmartPtr<CPGlobalTimer> real(new CPGlobalTimer);
  ASSERT_TRUE(real->Start());
  real->Update();
  real->SetClock(FakeClock::Get());
  EXPECT_EQ(g_FrameCounter, 0);
  EXPECT_EQ(g_FrameDelta, 0.0f);
  FakeClock::Advance(0.25);
  real->Update();
  EXPECT_FLOAT_EQ(g_FrameDelta, 0.25f);
  EXPECT_EQ(g_FrameCounter, 1);
}

}  // namespace
