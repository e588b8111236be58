// CPWeaponsSystem: the shooter's weapons. When the kernel starts it, it
// reads the weapon definitions of "Data\weapons.dat" and makes one
// prototype shot per line; from then on it keeps, per weapon name, a pool of
// shot objects: the prototype first, then the shots of that weapon that
// have finished and wait to be launched again. Fire takes the pool's final
// shot (or clones the prototype when the pool holds nothing else), launches
// it and puts it on the list of live shots. Each frame the task updates
// every live shot, queues the survivors into the renderer's frame block and
// returns the finished ones to their pools. Shot objects are never freed
// before the weapons system itself.
//
// weapons.dat: one weapon per line,
//   name kind parameters
// split at blanks (quoted fields allowed); every token after the kind is
// part of the parameter list, so blanks inside it do not count. The
// parameters are separated by ";" and their meaning depends on the kind;
// the final one is always the launch sound's file name or "none". The
// kinds are "simple", "s_explosion", "g_explosion", "rocket" and "srocket"
// (exact case). A name on several lines gets one prototype per line; the
// first is the one cloned, the others are launched as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/kernel/PTask.h"
#include "game/PShot.h"
#include "platform/gfx/D3DX9Math.h"

class CPWeaponsSystem;
extern CPWeaponsSystem* g_pWeapons;

class CPWeaponsSystem : public CPTask {
 public:
  using ShotList = std::vector<CPSmartPtr<CPShot>>;
  using PoolMap = CPNameHashMap<ShotList>;

  static constexpr int32_t kPriority = 150;
  static constexpr const char* kFileName = "Data\\weapons.dat";

  explicit CPWeaponsSystem(const std::string& fileName = kFileName);
  ~CPWeaponsSystem() override;

  int GetSize() const override { return 64; }
  std::string GetDescription() const override { return "CPWeaponsSystem"; }
  // Reads the weapons file into the pools; false (reported) when the file
  // cannot be loaded, and the kernel then does not run the task.
  bool Start() override;
  // One frame of every live shot, in the order they were fired; shots
  // fired during the walk (impacts) are updated in the same pass, and the
  // shots those fire in turn join the live list at its end.
  void Update() override;
  int32_t GetTaskType() const override { return TASK_LEVEL; }

  // Launches a shot of the named weapon; nothing when the weapon has no
  // shot (an unknown name then gets an empty pool).
  void Fire(const std::string& weaponName, const gfx::D3DXVECTOR3& position,
            const gfx::D3DXVECTOR3& direction);
  // Every live shot back to its pool at once, without updating it.
  void ClearShots();
  // A prototype of the kind named by the weapon's line with its
  // parameters, or empty when the kind is unknown.
  CPSmartPtr<CPShot> CreateShot(const std::string& weaponName, const std::string& kind,
                                const std::string& parameters);

  const ShotList& GetLiveShots() const { return m_LiveShots; }
  const PoolMap& GetPools() const { return m_Pools; }
  // The pool of a weapon, or null when the name was never seen.
  const ShotList* FindPool(const std::string& weaponName) const { return m_Pools.Find(weaponName); }

  // The parameter list split at ";" (quoted fields allowed).
  static std::vector<std::string> SplitParameters(const std::string& parameters);

 protected:
  // The new, empty shot object of a kind, or empty for a kind not known.
  virtual CPSmartPtr<CPShot> NewShot(const std::string& kind, const std::string& weaponName);

 private:
  void ReturnToPool(const CPSmartPtr<CPShot>& shot);

  std::string m_FileName;
  ShotList m_LiveShots;
  // Shots fired by shots that were fired in the same pass, live from the
  // end of the pass.
  ShotList m_Deferred;
  bool m_bDeferring = false;
  PoolMap m_Pools{100};
};
