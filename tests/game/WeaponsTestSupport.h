// A shot kind of the tests' own for the weapons system: it flies for a
// number of frames, may fire an impact weapon in its final frame, and
// records what happened to it. Its parameter tokens:
//   0 frames of flight; 1 impact weapon ("-" for none); final sound.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "game/PShot.h"
#include "game/PWeaponsSystem.h"

namespace weaponstest {

class CPTestShot : public CPShot {
 public:
  explicit CPTestShot(const std::string& weaponName) : CPShot(weaponName) {}

  CPSmartPtr<CPShot> Clone() override {
    CPSmartPtr<CPTestShot> shot = new CPTestShot(GetWeaponName());
    CopySound(shot.Get());
    shot->CloneFrom(CPSmartPtr<CPGameObject>(this));
    shot->frames = frames;
    shot->impact = impact;
    shot->clonedFrom = this;
    return CPSmartPtr<CPShot>(shot.Get());
  }

  // Stands at its position, the nose turned by the launch.
  bool Update() override {
    ++updates;
    updateLog->push_back(name);
    localMatrix._41 = GetPosition().x, localMatrix._42 = GetPosition().y, localMatrix._43 = GetPosition().z;
    UpdateTransform();
    if (++flown < frames) return true;
    if (impact != "-" && g_pWeapons != nullptr) g_pWeapons->Fire(impact, GetPosition(), GetDirection());
    return false;
  }

  bool SetParams(const std::vector<std::string>& tokens) override {
    params = tokens;
    frames = tokens.size() > 0 ? std::atoi(tokens[0].c_str()) : 1;
    impact = tokens.size() > 1 ? tokens[1] : "-";
    return CPShot::SetParams(tokens);
  }

  void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction) override {
    flown = 0;
    ++launches;
    CPShot::Launch(position, direction);
  }

  static inline std::vector<std::string> sharedLog;
  std::vector<std::string>* updateLog = &sharedLog;
  std::vector<std::string> params;
  int frames = 1;
  std::string impact = "-";
  int flown = 0;
  int launches = 0;
  int updates = 0;
  CPTestShot* clonedFrom = nullptr;
};

// The weapons system with the kind "test" in place of the game's kinds.
class CPTestWeapons : public CPWeaponsSystem {
 public:
  using CPWeaponsSystem::CPWeaponsSystem;

 protected:
  CPSmartPtr<CPShot> NewShot(const std::string& kind, const std::string& weaponName) override {
    if (kind != "test") return CPWeaponsSystem::NewShot(kind, weaponName);
    return CPSmartPtr<CPShot>(new CPTestShot(weaponName));
  }
};

inline CPTestShot* AsTest(const CPSmartPtr<CPShot>& shot) {
  return static_cast<CPTestShot*>(shot.Get());
}

}  // namespace weaponstest
