// The creature controller as the engine sees it: the three calls a launcher
// game object makes into the racing world's creature AI, which implements
// them. The object keeps the controller without owning it.
#pragma once

#include <cstdint>

#include "platform/gfx/D3DX9Math.h"

class CPCreatureHooks {
 public:
  virtual ~CPCreatureHooks() = default;
  // The animation step: the animated part's animation stopped.
  virtual void Animate() = 0;
  // The update step: the animated part reached its report frame.
  virtual void Update() = 0;
  // A hit, with the arguments of CPGameObject::Damage unchanged.
  virtual void Die(const gfx::D3DXVECTOR3& hitPoint, const gfx::D3DXVECTOR3& hitDirection, float amount,
                   int32_t extra, bool quiet) = 0;
};
