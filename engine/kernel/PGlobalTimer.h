// The frame timer: the task that runs first in every pass and publishes the
// length of the last frame, the frame counter and the total time. It reads the
// performance counter, or the millisecond clock when there is none.
#pragma once

#include <cstdint>

#include "engine/kernel/PTask.h"

// Seconds of the last frame; 0 while the application is inactive.
extern float g_FrameDelta;
// Frames timed since the timer started.
extern int32_t g_FrameCounter;
// Seconds summed over all frames since the timer started.
extern double g_TotalTime;

// The clocks the timer reads: the system's by default, a fake in tests.
struct SPTimerClock {
  // Counts per second; false (or a value below 1) when there is no counter.
  bool (*queryFrequency)(int64_t* frequency);
  bool (*queryCounter)(int64_t* count);
  // Milliseconds, wrapping at 2^32.
  uint32_t (*milliseconds)();

  static SPTimerClock System();
};

class CPGlobalTimer;
extern CPGlobalTimer* g_pGlobalTimer;

class CPGlobalTimer : public CPTask {
 public:
  explicit CPGlobalTimer(const SPTimerClock& clock = SPTimerClock::System());
  ~CPGlobalTimer() override;

  int GetSize() const override { return 48; }
  std::string GetDescription() const override { return "CPGlobalTimer"; }
  // Restarts the counts and picks the clock; never refuses, and leaves the
  // running flag alone, so the timer can be listed twice.
  bool Start() override;
  void Update() override;
  // Takes a fresh reading, so the time spent suspended is not counted.
  void OnResume() override;
  void Stop() override {}
  int32_t GetTaskType() const override { return TASK_SYSTEM; }

  bool HasCounter() const { return m_bHasCounter; }
  // Reads another clock from now on and starts over as Start does (a run of
  // the whole game with a fixed frame time hands in its own clock before the
  // first pass).
  void SetClock(const SPTimerClock& clock);

 private:
  int64_t ReadClock() const;

  SPTimerClock m_clock;
  bool m_bHasCounter = true;
  int64_t m_nFrequency = 0;
  int64_t m_nLast = 0;
};
