// The straight shot of the weapons file's kind "simple". Each frame it
// moves by its speed times the frame time and tests the segment it covers
// against its target group (the flying enemies or the player, and the level
// scenery in both cases). A hit tells the script of the object that was hit
// with the command "shot", fires the impact weapon one full step ahead and
// ends the shot; leaving the play field or flying more than 50 units ends it
// silently.
//
// Parameter tokens: 0 mesh (".rdf" file), 1 target group ("enemy" hits the
// enemies, anything else the player), 2 speed, 3 damage, 4 impact weapon,
// final the sound.
//
// The rockets (game/PShotRocket.h, game/PShotSRocket.h) fly the same frame
// with a trail and homing added through the hooks below.
#pragma once

#include <string>
#include <vector>

#include "engine/core/PSmartPtr.h"
#include "game/PShot.h"

class CPShotSimple : public CPShot {
 public:
  // A simple shot or rocket ends silently beyond this many units.
  static constexpr float kRange = 50.0f;
  static constexpr const char* kEnemyGroup = "enemy";
  static constexpr const char* kShotCommand = "shot";
  static constexpr int32_t kMeshLayer = 10;

  explicit CPShotSimple(const std::string& weaponName) : CPShot(weaponName) {}

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  bool SetParams(const std::vector<std::string>& tokens) override;
  void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction) override;

  float GetSpeed() const { return m_fSpeed; }
  float GetDamage() const { return m_fDamage; }
  float GetTravelled() const { return m_fTravelled; }
  const std::string& GetImpactWeapon() const { return m_ImpactWeapon; }
  bool TargetsPlayer() const { return m_bTargetsPlayer; }

  // An object's address as the decimal text scripts hold it by.
  static std::string AddressText(const CPGameObject* object);

 protected:
  // A new, empty shot of this object's kind.
  virtual CPSmartPtr<CPShotSimple> NewOfKind() const;
  // Copies this kind's parameters (not the flight) into a clone.
  virtual void CopyParams(CPShotSimple& clone) const;
  // Before the segment test, with this frame's step (rockets: trail and
  // homing).
  virtual void BeforeTest(float /*dt*/, float /*step*/) {}
  // Flying on, before the move (rockets: the trail particle).
  virtual void BeforeMove() {}
  // After the move: false once the shot has flown its range.
  virtual bool WithinRange(float step);
  // The parameters of "shot" for a hit.
  virtual std::string ShotParameters(const CPGameObject* root, const CPGameObject* hit) const;

  // "root,hit,damage": the root and the hit object by address, the damage
  // with six decimals.
  std::string HitText(const CPGameObject* root, const CPGameObject* hit) const;
  // Fires the impact weapon at the position.
  void FireImpact();

  float m_fSpeed = 0.0f;
  float m_fDamage = 0.0f;
  float m_fTravelled = 0.0f;
  std::string m_ImpactWeapon;
  bool m_bTargetsPlayer = false;
};

// The token at the index, or an empty text for a line that has fewer.
const std::string& ShotToken(const std::vector<std::string>& tokens, size_t index);
