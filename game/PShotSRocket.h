// The homing rocket of the weapons file's kind "srocket": a rocket (see
// game/PShotRocket.h) that flies straight for 0.3 seconds, then turns
// towards its target by at most 3 radians a second, and that fires its
// impact weapon one step beyond the point where it has flown 20 units.
// A rocket against the enemies picks a random flying enemy and keeps it,
// also into its next flight, while that enemy flies; with none in flight
// it heads for (0, -1000, 0). A rocket against the player heads for the
// player. Parameter tokens as for the rocket.
#pragma once

#include <string>

#include "engine/core/PSmartPtr.h"
#include "game/PShotRocket.h"

class CPShotSRocket : public CPShotRocket {
 public:
  static constexpr float kStraightTime = 0.3f;  // seconds
  static constexpr float kTurnRate = 3.0f;      // radians per second
  static constexpr float kHomingRange = 20.0f;

  explicit CPShotSRocket(const std::string& weaponName) : CPShotRocket(weaponName) {}

  void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction) override;

  float GetHomingTime() const { return m_fHomingTime; }
  const CPSmartPtr<CPGameObject>& GetTarget() const { return m_pTarget; }

 protected:
  CPSmartPtr<CPShotSimple> NewOfKind() const override;
  void BeforeTest(float dt, float step) override;
  bool WithinRange(float step) override;

 private:
  // Where the rocket steers this frame.
  gfx::D3DXVECTOR3 TargetPoint();

  float m_fHomingTime = 0.0f;
  CPSmartPtr<CPGameObject> m_pTarget;
};
