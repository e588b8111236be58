/*
 * Publishes frame time from the clock Start picks: the performance counter when it reports a
 * positive rate and a reading, else the millisecond clock; m_nLast keeps the previous reading in
 * that clock's units.
 */
#include "engine/kernel/PGlobalTimer.h"

#include "platform/win/Clock.h"

float g_FrameDelta = 0.0f;
int32_t g_FrameCounter = 0;
double g_TotalTime = 0.0;
CPGlobalTimer* g_pGlobalTimer = nullptr;

SPTimerClock SPTimerClock::System() {
  return SPTimerClock{&win::QueryPerformanceFrequency, &win::QueryPerformanceCounter, &win::timeGetTime};
}

CPGlobalTimer::CPGlobalTimer(const SPTimerClock& clock) : m_clock(clock) {
  g_pGlobalTimer = this;
}

CPGlobalTimer::~CPGlobalTimer() {
  // Clears the global only if it still names this timer.
  if (g_pGlobalTimer == this) g_pGlobalTimer = nullptr;
}

int64_t CPGlobalTimer::ReadClock() const {
  if (m_bHasCounter) {
    int64_t now = m_nLast;
    // A failed reading repeats the last one, so the frame counts as 0 seconds.
    return m_clock.queryCounter(&now) ? now : m_nLast;
  }
  return m_clock.milliseconds();
}

bool CPGlobalTimer::Start() {
  g_FrameCounter = 0;
  g_TotalTime = 0.0;
  int64_t frequency = 0;
  int64_t now = 0;
  m_bHasCounter = m_clock.queryFrequency(&frequency) && frequency > 0 && m_clock.queryCounter(&now);
  if (m_bHasCounter) {
    m_nFrequency = frequency;
    m_nLast = now;
  } else {
    m_nLast = m_clock.milliseconds();
  }
  g_FrameDelta = 0.0f;
  return true;
}

void CPGlobalTimer::Update() {
  // Counted in unsigned arithmetic: the counter wraps instead of overflowing.
  g_FrameCounter = static_cast<int32_t>(static_cast<uint32_t>(g_FrameCounter) + 1u);
  const int64_t now = ReadClock();
  if (m_bHasCounter && m_nFrequency > 0) {
    // 16,667 counts at 1,000,000 counts per second give about 0.0167 s.
    g_FrameDelta = static_cast<float>(static_cast<double>(now - m_nLast) / static_cast<double>(m_nFrequency));
  } else {
    // Unsigned subtraction survives the wrap: a last reading of 0xFFFFFF00 and a new one of 0x100
    // give 256 + 256 = 512 ms.
    const uint32_t elapsed = static_cast<uint32_t>(now) - static_cast<uint32_t>(m_nLast);
    g_FrameDelta = static_cast<float>(elapsed * 0.001);
  }
  m_nLast = now;
  g_TotalTime += g_FrameDelta;
}

void CPGlobalTimer::SetClock(const SPTimerClock& clock) {
  m_clock = clock;
  Start();
}

void CPGlobalTimer::OnResume() {
  m_nLast = ReadClock();
}
