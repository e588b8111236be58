// The explosion of the weapons file's kind "g_explosion": an explosion (see
// game/PShotSExplosion.h) that also throws debris. Its pieces are meshes,
// the explosion's children in the order of its debris list; each flies out
// from the centre in a straight line at a random speed of 2.5 to 5.5 units
// a second, tumbles, and leaves a "gib1" particle behind it whenever more
// than 0.04 seconds have gathered since the previous ones.
//
// Parameter tokens: 0 the debris list (mesh names without ".rdf",
// separated by ","), then the explosion's tokens from its texture on.
#pragma once

#include <string>
#include <vector>

#include "game/PShotSExplosion.h"

class CPShotGExplosion : public CPShotSExplosion {
 public:
  static constexpr const char* kTrailKind = "gib1";
  static constexpr float kTrailInterval = 0.04f;  // seconds
  static constexpr float kTrailSize = 0.15f;
  static constexpr float kTrailLifetime = 0.3f;
  static constexpr float kMinSpeed = 2.5f, kSpeedRange = 3.0f;
  static constexpr float kSpinRange = 10.0f;  // radians per second, centred on 0
  static constexpr int32_t kMeshLayer = 10;

  explicit CPShotGExplosion(const std::string& weaponName) : CPShotSExplosion(weaponName) {}

  bool Update() override;
  bool SetParams(const std::vector<std::string>& tokens) override;
  void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction) override;

  const std::vector<gfx::D3DXVECTOR3>& GetOffsets() const { return m_Offsets; }
  const std::vector<gfx::D3DXVECTOR3>& GetVelocities() const { return m_Velocities; }

 protected:
  CPSmartPtr<CPShotSExplosion> NewOfKind() const override;
  void CopyParams(CPShotSExplosion& clone) const override;

 private:
  void SizeDebris();

  std::vector<gfx::D3DXVECTOR3> m_Angles;  // yaw, pitch, roll
  std::vector<gfx::D3DXVECTOR3> m_Spins;
  std::vector<gfx::D3DXVECTOR3> m_Offsets;
  std::vector<gfx::D3DXVECTOR3> m_Velocities;
  float m_fTrailTimer = 0.0f;
};
