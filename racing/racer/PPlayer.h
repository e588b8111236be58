// The racer: the scene object of one car (the player's, an opponent's or a
// neutral car's). Only what the race level reads of it is here so far; the
// racer's frame, bonuses, respawn and drawing complete it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/PGameObject.h"

// Faction flags of a racer.
enum ERacerFlag : int32_t {
  RACER_LUMVARD = 1,
  RACER_GRENVARD = 2,
  RACER_NEUTRAL = 4,
  RACER_PLAYER = 8,
};

class CPPlayer : public CPGameObject {
 public:
  explicit CPPlayer(const std::string& racerName = "CPPlayer") : CPGameObject(racerName) {}

  int GetSize() const override { return 2900; }
  std::string GetDescription() const override { return "CPPlayer"; }

  bool IsNeutral() const { return (flags & RACER_NEUTRAL) != 0; }

  // ERacerFlag bits.
  int32_t flags = 0;
};
