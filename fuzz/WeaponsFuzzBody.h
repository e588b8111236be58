// The body of the fuzz target for the weapons file, shared with the
// regression test that replays its kept inputs. Works in the current folder
// and stops the program (abort) when a promise of the weapons system is
// broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "fuzz/FuzzBodies.h"
#include "game/PShot.h"
#include "game/PWeaponsSystem.h"
#include "platform/win/Files.h"

namespace fuzzbody {

// A shot of the kind "fuzz": it flies for one or two frames and fires the
// weapon named by its first parameter as it ends.
class CPFuzzShot : public CPShot {
 public:
  explicit CPFuzzShot(const std::string& weaponName) : CPShot(weaponName) {}
  CPSmartPtr<CPShot> Clone() override {
    CPSmartPtr<CPFuzzShot> shot = new CPFuzzShot(GetWeaponName());
    CopySound(shot.Get());
    shot->CloneFrom(CPSmartPtr<CPGameObject>(this));
    shot->m_Impact = m_Impact;
    return CPSmartPtr<CPShot>(shot.Get());
  }
  bool Update() override {
    if (++m_nFrames < 2) return true;
    if (g_pWeapons != nullptr) g_pWeapons->Fire(m_Impact, GetPosition(), GetDirection());
    return false;
  }
  bool SetParams(const std::vector<std::string>& tokens) override {
    m_Impact = tokens.empty() ? std::string() : tokens.front();
    return CPShot::SetParams(tokens);
  }
  void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction) override {
    m_nFrames = 0;
    CPShot::Launch(position, direction);
  }

 private:
  std::string m_Impact;
  int m_nFrames = 0;
};

class CPFuzzWeapons : public CPWeaponsSystem {
 protected:
  CPSmartPtr<CPShot> NewShot(const std::string& kind, const std::string& weaponName) override {
    if (kind == "fuzz") return CPSmartPtr<CPShot>(new CPFuzzShot(weaponName));
    return CPWeaponsSystem::NewShot(kind, weaponName);
  }
};

// The input is "Data\weapons.dat" as a loose file. Every weapon it defines
// is fired twice and the shots run for a few frames (their impacts with
// them); no shot object is lost, every pool holds only shots of its own
// weapon, and ClearShots leaves every object in its pool.
inline void WeaponsFile(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Game);
  if (!win::CreateDirectories("Data")) return;
  if (!WriteScratch("Data/weapons.dat", data, size)) return;
  win::ClearPathCache();
  {
    CPFuzzWeapons weapons;
    if (!weapons.Start()) std::abort();
    std::vector<std::string> names;
    size_t objects = 0;
    for (const auto& [name, pool] : weapons.GetPools()) {
      if (pool.empty()) std::abort();
      for (const CPSmartPtr<CPShot>& shot : pool)
        if (!shot || shot->GetWeaponName() != name) std::abort();
      names.push_back(name);
      objects += pool.size();
    }
    for (int round = 0; round < 2; ++round)
      for (const std::string& name : names)
        weapons.Fire(name, gfx::D3DXVECTOR3(0, 0, 0), gfx::D3DXVECTOR3(0, -1, 0));
    for (int frame = 0; frame < 4; ++frame) weapons.Update();
    weapons.ClearShots();
    if (!weapons.GetLiveShots().empty()) std::abort();
    size_t after = 0;
    for (const auto& [name, pool] : weapons.GetPools()) {
      for (const CPSmartPtr<CPShot>& shot : pool)
        if (!shot || shot->GetWeaponName() != name) std::abort();
      after += pool.size();
    }
    // No shot object is ever freed.
    if (after < objects) std::abort();
  }
  for (int i = 0; i < 4; ++i) CollectGarbage();
}

}  // namespace fuzzbody
