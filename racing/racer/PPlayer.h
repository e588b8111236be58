// The racer: the scene object of one car in a race (the player's, an
// opponent's or a neutral car's). It owns its car through the object's car
// slot, hands it throttle and steering, and carries the racer's race state:
// faction flags, damage and health, abilities, bonus and hazard effects with
// their clocks, the defeat sequence, the velmor phase, the respawn fade and
// the shadow. The race rules run its frame (Update: PPlayerUpdate.cpp),
// which picks up bonuses (PPlayerBonus.cpp) and respawns a car that left
// the track (PPlayerRespawn.cpp, with the shadow and the drawing).
//
// The race state is read and written directly by the race rules and the
// racing script functions, as the level's is; the operations below keep the
// rules that tie several members together (locks, halts, the car's
// controls).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PSmartPtr.h"
#include "platform/gfx/D3DX9Math.h"
#include "racing/physics/PCar.h"
// For the weapons.
#include "racing/data/PGameDataRecords.h"

class CPCamera;
class CPLine;
class CPRenderBlock;
struct SPEmitterParticle;

// Faction flags of a racer.
enum ERacerFlag : int32_t {
  RACER_LUMVARD = 1,
  RACER_GRENVARD = 2,
  // Takes no pick-up bonus and has no place in the race order.
  RACER_NEUTRAL = 4,
  // The player's racer: interface messages are sent for it.
  RACER_PLAYER = 8,
};

class CPPlayer : public CPGameObject {
 public:
  static constexpr const char* kTypeName = "PLAYER";
  static constexpr float kStartHealth = 100000.0f;
  // Damage at which a car is wrecked, in percent.
  static constexpr float kWreckDamage = 100.0f;
  // Nothing in the racing world sets the engine's heating and cooling, so
  // every racer starts with these: ten seconds of open throttle take a cold
  // engine to full heat (the interface's warning comes at 0.8, after eight),
  // and it cools down in five.
  static constexpr float kDefaultHeatingRate = 0.1f;
  static constexpr float kDefaultCoolingRate = 0.2f;
  // A timed lock or halt ends when its clock passes this.
  static constexpr float kReleaseTime = 4.0f;
  // Hazards and the script function SetTimeBonus set the bonus timer to this.
  static constexpr float kBonusTime = 4.0f;

  // The object is named after its type until the level loader names it.
  explicit CPPlayer(const std::string& objectName = kTypeName) : CPGameObject(objectName) {}
  // The racer's only operation of its own among the game object's virtual
  // ones: its size and description are the game object's.
  ~CPPlayer() override = default;

  bool IsNeutral() const { return (flags & RACER_NEUTRAL) != 0; }
  bool HasFlag(int32_t flag) const { return (flags & flag) != 0; }

  // ---- driving ----
  // Nothing while locked; a halted racer keeps a throttle of 0.
  void SetControls(float throttle, float steering);
  // Locking closes the car's throttle (keeping the steering) and locks the
  // car; unlocking frees the car.
  void Lock(bool on);
  // The throttle stays 0 (steering still works) until the halt is lifted.
  void Halt();
  // The car's nitro: 0 while locked or with an empty reserve; a nitro that
  // ends so stops the nitro sound.
  void SetNitro(float value);
  // During the brake-flare phase the rear flares show the brake lights;
  // otherwise the car's hand brake. Nothing while locked.
  void SetBrakeLights(bool on);
  // The engine, skid and nitro sounds of the car, when its sounds are on.
  void SetCarSoundVolume(float volume);

  // ---- physics and queries ----
  // The impulse at the world point on the car's kit body; nothing without
  // one.
  void ApplyImpulse(const gfx::D3DXVECTOR3& point, const gfx::D3DXVECTOR3& impulse);
  // The car's velocity (z up; the fourth float 0); zeros without a car.
  gfx::D3DXVECTOR4 GetCarVector() const;
  // The car in the object's car slot, without a reference; null without one.
  CPCar* GetCar() const {
    // The slot keeps its own reference; the copy's is dropped at once.
    return dynamic_cast<CPCar*>(CPGameObject::GetCar().Get());
  }
  void SetBonusTimer(float seconds) { bonusTimer = seconds; }
  // One shell casing ("gilze") thrown out of a weapon model that fired.
  void EjectShellCase(const CPGameObject& model);

  // ---- the larger operations ----
  // One frame of dt seconds (the player's racer in fixed steps of 1/60 s).
  void Update(float dt);
  // Tests the racer against the level's bonus objects and applies what it
  // touches.
  void PickUpBonuses();
  // Puts a car that is off the track, rolled over or falling back onto the
  // track path (always, with force, unless the racer is locked).
  void Respawn(bool force);
  // The shadow object and its material; also clears the wreck and the
  // reported death for a new race. Always true.
  bool CreateShadow();
  // Submits the racer (when the camera sees it) and its shadow decal (when
  // near), and runs the respawn fade of the viewed racer.
  void Draw(CPSmartPtr<CPRenderBlock> block, CPSmartPtr<CPCamera> camera);

 private:
  void UpdateWreck(float dt);
  void UpdateDefeat(float dt);
  void UpdateLocalPlayer();
  void UpdateVelmor(float dt);
  void UpdateBrakeFlares(float dt);
  void UpdateEngineTemperature(float dt);
  void UpdateTimedRelease(float dt);
  void RunFade();

 public:
  // ---- race state, in the order of the racer's record ----
  CPSmartPtr<CPGameObject> shadowObject;
  // While above 0 no automatic respawn happens.
  float respawnCooldown = 0.0f;
  bool fadeIn = false;
  bool fadeOut = false;
  float fadeTime = 0.0f;
  float steering = 0.0f;
  float throttle = 0.0f;
  // 0..1.
  float engineTemperature = 0.0f;
  float driftTime = 0.0f;
  float heatingRate = kDefaultHeatingRate;
  float coolingRate = kDefaultCoolingRate;
  // Lowered by the damage script functions; the wreck reads `damage`.
  float health = kStartHealth;
  bool deathReported = false;
  bool locked = false;
  bool halted = false;
  bool timedRelease = false;
  float releaseTime = 0.0f;
  int32_t abilities = 0;
  float defeatTime = 0.0f;
  bool defeatAnnounced = false;
  int32_t bumpCount = 0;
  // Full game time of the last bumper impulse and halo push.
  double bumpTime = 0.0;
  gfx::D3DXVECTOR3 bumpDirection{0, 0, 0};
  double haloTime = 0.0;
  float velmorEffectTime = 0.0f;
  bool velmorEffectOn = false;
  // ERacerFlag bits.
  int32_t flags = 0;
  // Percent; 100 and above is a wreck.
  float damage = 0.0f;
  float smokeTime = 0.0f;
  bool inVelmor = false;
  float velmorTime = 0.0f;
  bool brakeFlaresOn = false;
  float brakeFlareTime = 0.0f;
  float bonusTimer = 0.0f;
  float slamTime = 0.0f;
  // The racer the player drives: drift score, bend arrows, collision sound.
  bool localPlayer = false;
  // Set by the level loader; nothing here reads it.
  CPLine* currentTrackLine = nullptr;
  // "min" and "max" of the racer's entry in the level description.
  int32_t minimum = 0;
  int32_t maximum = 0;
  // Stopped for good; CreateShadow clears it for the next race.
  bool wrecked = false;

  // ==== Weapons (racing/racer/PPlayerWeapon.cpp) ==========================
  // The weapon of the current slot among the three of the game data's
  // active car, aimed once a frame and fired at its rate while the trigger
  // is held.
 public:
  // Firing behaviours, from the weapon's name.
  enum EWeaponKind : int32_t {
    WEAPON_GUN = 0,
    WEAPON_TWIN_GUN = 1,
    WEAPON_HEAVY_GUN = 2,
    WEAPON_HOMING_ROCKETS = 3,
    WEAPON_ROCKETS = 4,
    WEAPON_PLASMA = 5,
    WEAPON_SHOTGUN = 6,
    WEAPON_GAUSS = 7,
    WEAPON_FLAME = 8,
    WEAPON_NONE = 9,
  };
  static constexpr int32_t kWeaponSlots = 3;
  static constexpr int32_t kFlareCount = 4;
  // Flame damage is dealt in ticks of this many seconds.
  static constexpr float kFlameTick = 0.2f;

  static int32_t WeaponKindOf(const std::string& weaponName);
  // The ammunition of the current slot (a fraction of a magazine, 1 full);
  // 0 when no slot is in use.
  float GetCurrentAmmo() const {
    return currentSlot >= 0 && currentSlot < kWeaponSlots ? ammunition[currentSlot] : 0.0f;
  }
  // Equips the weapon of the current slot (none for a negative slot, or a
  // name the weapon table lacks) and aims it once.
  void SwitchWeapon();
  // The frame's weapon step: flame ticks, barrel spin, aim, and while the
  // trigger is held a shot when the rate and the ammunition allow.
  void UpdateWeapon(const gfx::D3DXVECTOR3& aim, CPSmartPtr<CPGameObject> target);
  // Holds or lets go of the trigger; refused (false) while unarmed or
  // empty. Pressing it with the flame thrower makes the next update tick.
  bool SetTrigger(bool held);
  // The flame particles' hit test: what a particle touched since the last
  // update joins the owner's burn set, and the particle is spent.
  static void FlameHitCallback(CPObject& owner, SPEmitterParticle& particle);
  // Adds the object to the burn set once.
  void AddToBurnSet(CPGameObject* object);

  int32_t currentSlot = 0;
  std::string weaponName;
  CPSmartPtr<CPGameObject> weaponModel;
  CPSmartPtr<CPGameObject> flareModels[kFlareCount];
  int32_t flareIndex = kFlareCount - 1;
  SPWeaponInfo weaponRecord;
  int32_t weaponKind = WEAPON_NONE;
  float ammunition[kWeaponSlots] = {1.0f, 1.0f, 1.0f};
  bool trigger = false;
  bool weaponEmpty = false;
  float shotTimer = 0.0f;
  float flameTickTimer = 0.0f;
  float barrelAngle = 0.0f;
  gfx::D3DXVECTOR3 aimPoint{0, 0, 0};
  // Objects flame particles touched since the last update, each once.
  std::vector<CPSmartPtr<CPGameObject>> burnSet;
  float magazineFactor = 1.0f;
  float fireRateFactor = 1.0f;
  // A mine weapon's state: nothing lays mines yet; the race display reads
  // these.
  std::string mineName;
  SPMineInfo mineRecord;
  float mineFraction = 0.0f;
  bool mineInstalled = false;
  bool mineEmpty = false;
  bool mineTrigger = false;

 private:
  // One shot of the weapon's kind from the muzzle along the aim direction.
  void FireWeapon(const gfx::D3DXVECTOR3& muzzle, gfx::D3DXVECTOR3 aim, float elevation);
  void EmitFlame(const gfx::D3DXVECTOR3& muzzle, const gfx::D3DXVECTOR3& aim);
  // ==== end of weapons ====================================================

  // ==== Damage (racing/racer/PPlayerDamage.cpp) ===========================
 public:
  // The amount, scaled by the game data's damage factor, comes off the
  // health. A fall from above 20 to 20 or below is announced to "main"
  // ("say_critical"); every hit refreshes the race display ("gamemenu",
  // "update_game_interface"). Health that falls below zero stays at zero,
  // the death goes once to the scripts of the category "main"
  // ("player_dead"), and the result is false; otherwise true.
  static constexpr float kCriticalHealth = 20.0f;
  bool TakeDamage(float amount);
  // Takes the racer out of the race world: hidden, no longer colliding, its
  // body parked and the racer out of the collision world.
  void Kill();
  // ==== end of damage =====================================================
};
