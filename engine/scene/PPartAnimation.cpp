#include "engine/scene/PPartAnimation.h"

#include <cmath>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGlobalTimer.h"

using gfx::D3DXMATRIX;

int CPPartAnimation::GetSize() const {
  return IsLauncher() ? 56 : 64;
}

void CPPartAnimation::SetKeys(const std::vector<D3DXMATRIX>& keys, const std::vector<float>& durations) {
  m_Keys = keys;
  m_Durations = durations;
  m_bPlayable = IsPlayable();
}

void CPPartAnimation::CopyFrom(CPSmartPtr<CPPartAnimation> source) {
  if (!source || source.Get() == this) return;
  m_Keys = source->m_Keys;
  m_Durations = source->m_Durations;
  loop = source->loop;
  m_bPlayable = IsPlayable();
}

bool CPPartAnimation::IsPlayable() const {
  const size_t d = m_Durations.size();
  if (d < 3 || m_Keys.size() < d) return false;
  for (float duration : m_Durations)
    if (!std::isfinite(duration) || duration < 0.0f) return false;
  // The played segments must take some time, or a looping animation would
  // go round for ever within one frame.
  float cycle = 0.0f;
  for (size_t i = 0; i + 2 < d; ++i) cycle += m_Durations[i];
  return cycle > 0.0f;
}

bool CPPartAnimation::Advance(bool notifyOnLoop) {
  const int32_t end = static_cast<int32_t>(m_Durations.size()) - 2;
  while (m_fTime > m_Durations[m_nIndex]) {
    m_fTime -= m_Durations[m_nIndex];
    ++m_nIndex;
    if (m_nIndex < end) continue;
    if (loop) {
      m_nIndex = 0;
      if (notifyOnLoop && target) target->OnAnimationEnd();
      continue;
    }
    // An ended animation that is run again without a Restart stays on its
    // last segment.
    m_nIndex = end;
    if (target) target->OnAnimationEnd();
    Stop();
    return false;
  }
  return true;
}

void CPPartAnimation::Update() {
  if (!m_bPlayable) return;
  m_fTime += g_FrameDelta;
  Advance(true);

  const float duration = m_Durations[m_nIndex];
  const float s = duration > 0.0f ? m_fTime / duration : 0.0f;
  const D3DXMATRIX& a = m_Keys[m_nIndex];
  const D3DXMATRIX& b = m_Keys[m_nIndex + 1];
  D3DXMATRIX blend;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) blend.m[r][c] = a.m[r][c] + (b.m[r][c] - a.m[r][c]) * s;
  if (target) target->Place(blend);
}

void CPPartAnimation::Restart(float t) {
  m_fTime = std::isfinite(t) ? t : 0.0f;
  m_nIndex = 0;
  if (!m_bPlayable) return;
  if (loop) {
    // A looping animation started far into its play goes round by whole
    // cycles at once: step by step, a time far beyond the cycle would never
    // shrink in floats.
    float cycle = 0.0f;
    for (size_t i = 0; i + 2 < m_Durations.size(); ++i) cycle += m_Durations[i];
    if (m_fTime > cycle) m_fTime = std::fmod(m_fTime, cycle);
  }
  Advance(false);
}
