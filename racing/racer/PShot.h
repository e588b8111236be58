// Shots: every projectile, spark and explosion of the car-combat game is a
// CPShot, a scene object that knows its launch point, direction, damage and
// launch sound. Users never make shots: they ask the shot factory for one
// by template name (Spawn), and the factory launches an idle instance of
// that template, or a clone of the template when it is the only one.
//
// The factory is made with the first race level and kept until the
// launcher exits. It reads its templates from "Data\shots.dat" (the format
// is in docs/racing-shots.md) when it starts as a task (priority 150); each
// frame it updates the flying shots, draws the live ones and hands the
// finished ones back to their template's list.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/kernel/PTask.h"
#include "platform/gfx/D3DX9Math.h"

class CNSound;
class CPRenderObject;

class CPShot : public CPGameObject {
 public:
  static constexpr float kNoDamage = -1.0f;

  explicit CPShot(const std::string& shotName);
  ~CPShot() override;

  int GetSize() const override { return 1132; }

  // A new launchable shot of the same class and set-up, or null when the
  // class cannot be copied.
  virtual CPSmartPtr<CPShot> Clone() = 0;
  // One step; true while the shot lives on.
  virtual bool Update() = 0;
  virtual const std::string& GetWeaponName() const { return m_Name; }
  // The base reads the final parameter, the launch sound: "none" for none,
  // "<file>,2d" for a plain sound, "<file>" or "<file>,<other>" for a
  // positional one. False only for an empty list.
  virtual bool Setup(const std::vector<std::string>& parameters);
  // Keeps the damage, position and direction, turns the shot so that its
  // (0, -1, 0) points along the direction and restarts its sound there.
  // The owner and the extra pointer are not kept.
  virtual void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction, float damage,
                      CPSmartPtr<CPGameObject> owner, void* extra);

  const gfx::D3DXVECTOR3& GetLaunchPosition() const { return m_LaunchPosition; }
  const gfx::D3DXVECTOR3& GetLaunchDirection() const { return m_LaunchDirection; }
  float GetDamage() const { return m_fDamage; }
  const CPSmartPtr<CNSound>& GetSound() const { return m_pSound; }
  const std::string& GetSoundSpec() const { return m_SoundSpec; }
  bool IsSound2D() const { return m_b2DSound; }
  CPRenderObject* GetShotRenderObject() const { return m_pRenderObject.Get(); }

  // The rotation that turns (0, -1, 0) onto the direction (normalised
  // here); straight along +y it turns half way round the z axis.
  static gfx::D3DXQUATERNION RotationOnto(const gfx::D3DXVECTOR3& direction);

 protected:
  gfx::D3DXVECTOR3 m_LaunchPosition{0, 0, 0};
  gfx::D3DXVECTOR3 m_LaunchDirection{0, 0, 0};
  std::string m_Name;
  CPSmartPtr<CNSound> m_pSound;
  std::string m_SoundSpec;
  float m_fDamage = kNoDamage;
  bool m_b2DSound = false;
  CPSmartPtr<CPRenderObject> m_pRenderObject;
};

// A shot that throws a named particle effect at its launch point along its
// direction, plays its sound and is done after one frame. Parameters: the
// emitter's name, the particle count (0 to kMaxParticles), the particles'
// speed, then the sound.
class CPEffectShot : public CPShot {
 public:
  static constexpr int32_t kMaxParticles = 64;

  explicit CPEffectShot(const std::string& shotName);

  std::string GetDescription() const override { return "CPEffectShot"; }
  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  bool Setup(const std::vector<std::string>& parameters) override;
  void Launch(const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction, float damage,
              CPSmartPtr<CPGameObject> owner, void* extra) override;

  const std::string& GetEffectName() const { return m_Effect; }
  int32_t GetParticleCount() const { return m_nParticles; }
  float GetParticleSpeed() const { return m_fSpeed; }

 private:
  std::vector<std::string> m_Parameters;
  std::string m_Effect;
  int32_t m_nParticles = 1;
  float m_fSpeed = 0.0f;
};

class CPShotFactory;
extern CPShotFactory* g_pShotFactory;
inline CPShotFactory* GetShotFactory() {
  return g_pShotFactory;
}

class CPShotFactory : public CPTask {
 public:
  using ShotList = std::vector<CPSmartPtr<CPShot>>;
  // Makes an unconfigured shot of a class for a template name.
  using Creator = std::function<CPSmartPtr<CPShot>(const std::string& name)>;

  static constexpr int32_t kPriority = 150;
  static constexpr const char* kTemplatesFile = "Data\\shots.dat";
  // More instances of one template than this are not made.
  static constexpr int32_t kMaxInstances = 64;

  // Sets g_pShotFactory; priority 150; the classes "effect" and
  // "lightning" are known.
  CPShotFactory();
  // Clears g_pShotFactory.
  ~CPShotFactory() override;

  int GetSize() const override { return 84; }
  std::string GetDescription() const override { return "CPShotFactory"; }
  int32_t GetTaskType() const override { return TASK_LEVEL; }
  // Reads the templates the first time it starts.
  bool Start() override;
  // Updates every flying shot, draws the live ones and returns the finished
  // ones to their template's list.
  void Update() override;

  // Teaches the factory a shot class for the templates file.
  void RegisterClass(const std::string& className, Creator creator);
  // Reads the templates file; a missing file leaves the factory without
  // templates (logged).
  void LoadTemplates(const char* fileName = kTemplatesFile);
  // Adds the templates of a text (the templates file's format); bad records
  // are logged and skipped. `source` names the text in the log.
  void ParseTemplates(const char* text, size_t size, const char* source);
  // Adds one instance to a template's list.
  void AddTemplate(const std::string& name, CPSmartPtr<CPShot> shot);

  // Launches an idle instance of the template (a clone of it when it is
  // alone in its list) and flies it. A name without templates spawns
  // nothing (logged once per name); a clone that comes back empty is not
  // launched.
  void Spawn(const std::string& name, const gfx::D3DXVECTOR3& position, const gfx::D3DXVECTOR3& direction,
             float damage, CPSmartPtr<CPGameObject> owner, void* extra);
  // Every flying shot back to its list.
  void ReturnAll();

  const std::list<CPSmartPtr<CPShot>>& GetLiveShots() const { return m_LiveShots; }
  // The idle instances of a template, or null for a name never asked for.
  const ShotList* FindTemplates(const std::string& name) const { return m_Templates.Find(name); }

 private:
  std::list<CPSmartPtr<CPShot>> m_LiveShots;
  CPNameHashMap<ShotList> m_Templates{100};
  std::map<std::string, Creator> m_Classes;
  std::set<std::string> m_Reported;
  bool m_bLoaded = false;
};
