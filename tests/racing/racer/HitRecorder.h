// Creature hooks that keep the hits an object takes, for the tests of what
// strikes scene objects (weapons, creatures).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/PCreatureHooks.h"
#include "platform/gfx/D3DX9Math.h"

namespace racingtest {

class HitRecorder : public CPCreatureHooks {
 public:
  void Animate() override {}
  void Update() override {}
  void Die(const gfx::D3DXVECTOR3& point, const gfx::D3DXVECTOR3& direction, float amount, int32_t,
           bool quiet) override {
    hits.push_back(Hit{point, direction, amount, quiet});
  }
  struct Hit {
    gfx::D3DXVECTOR3 point, direction;
    float amount;
    bool quiet;
  };
  std::vector<Hit> hits;
};

}  // namespace racingtest
