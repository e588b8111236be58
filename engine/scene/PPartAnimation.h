// The part animation: a kernel task that moves one game object along a list
// of key placements. Key i is a full placement matrix and duration i the time
// from key i to key i + 1. Each frame the time advances by the frame time and
// the target's local matrix becomes the element-wise blend of the two keys of
// the current segment. An animation of D durations plays the segments 0 to
// D - 3 and ends when it reaches segment D - 2: a looping one starts over, any
// other stops; both tell the target (OnAnimationEnd).
//
// Animations whose keys cannot be played (fewer than three durations, fewer
// keys than durations, a negative or non-finite duration, or segments that
// add up to no time at all) do nothing.
#pragma once

#include <vector>

#include "engine/core/PSmartPtr.h"
#include "engine/kernel/PTask.h"
#include "platform/gfx/D3DX9Math.h"

class CPGameObject;

class CPPartAnimation : public CPTask {
 public:
  CPPartAnimation() = default;

  int GetSize() const override;
  std::string GetDescription() const override { return "CPPartAnimation"; }
  void Update() override;
  int32_t GetTaskType() const override { return TASK_LEVEL; }

  void SetKeys(const std::vector<gfx::D3DXMATRIX>& keys, const std::vector<float>& durations);
  // Keys, durations and the loop flag of the source; target, time and index
  // stay.
  void CopyFrom(CPSmartPtr<CPPartAnimation> source);
  // Places the animation at the time t from its beginning (an end passed on
  // the way is reported unless looping; a looping one lands where t falls in
  // its cycle, and a t that is not finite counts as 0). No placement is
  // made; the next Update places the target.
  void Restart(float t);

  bool IsPlayable() const;
  const std::vector<gfx::D3DXMATRIX>& GetKeys() const { return m_Keys; }
  const std::vector<float>& GetDurations() const { return m_Durations; }
  float GetTime() const { return m_fTime; }
  int32_t GetIndex() const { return m_nIndex; }

  // The object that is moved, not owned; written by the owner object.
  CPGameObject* target = nullptr;
  // Start over at the end instead of stopping.
  bool loop = false;

 private:
  // Moves over every segment the time has passed. False when the animation
  // ended and stopped.
  bool Advance(bool notifyOnLoop);

  std::vector<gfx::D3DXMATRIX> m_Keys;
  std::vector<float> m_Durations;
  float m_fTime = 0.0f;
  int32_t m_nIndex = 0;
  bool m_bPlayable = false;
};
