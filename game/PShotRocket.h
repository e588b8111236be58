// The rocket of the weapons file's kind "rocket": a straight shot (see
// game/PShotSimple.h) that leaves a particle whenever it has covered more
// than 0.1 units since the previous one. Its "shot" command carries no
// target word.
//
// Parameter tokens: 0 to 4 as for the simple shot, 5 the trail's particle
// kind, 6 the particles' half-size, 7 their lifetime in seconds, final the
// sound.
#pragma once

#include <string>
#include <vector>

#include "game/PShotSimple.h"

class CPShotRocket : public CPShotSimple {
 public:
  // A trail particle follows once more than this distance has gathered.
  static constexpr float kTrailSpacing = 0.1f;

  explicit CPShotRocket(const std::string& weaponName) : CPShotSimple(weaponName) {}

  bool SetParams(const std::vector<std::string>& tokens) override;
  void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction) override;

  const std::string& GetTrailName() const { return m_TrailName; }
  float GetTrailSize() const { return m_fTrailSize; }
  float GetTrailLifetime() const { return m_fTrailLifetime; }
  float GetTrailDistance() const { return m_fTrailDistance; }

 protected:
  CPSmartPtr<CPShotSimple> NewOfKind() const override;
  void CopyParams(CPShotSimple& clone) const override;
  void BeforeTest(float dt, float step) override;
  void BeforeMove() override;
  std::string ShotParameters(const CPGameObject* root, const CPGameObject* hit) const override;

  std::string m_TrailName;
  float m_fTrailSize = 0.0f;
  float m_fTrailLifetime = 0.0f;
  float m_fTrailDistance = 0.0f;
};
