// A creature enemy's controller: a walking, animated scene object that
// attacks the car the camera follows. In melee it strikes and knocks the
// car away, from a distance it fires tracers, rockets or plasma, and the
// self-destructing kind explodes at the end of its melee move.
//
// The controller hangs in its game object's creature slot and reacts to
// the three events of the object: an animation that stopped (Animate), the
// report frame of an animation (Update) and damage (Die). What the creature
// does between those events belongs to its state objects, kept by number;
// the reactions here select state 1 (after "fire_out") and state 4 (death
// and self-destruct).
//
// Every animation the controller starts plays once and reports its end, so
// that the attacks can chain: a finished melee starts another, "fire_in"
// leads into "fire", which repeats while the creature is firing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/core/PTransform.h"
#include "engine/scene/PCreatureHooks.h"
#include "platform/gfx/D3DX9Math.h"

class CPCreatureAI;
class CPGameObject;
class CPObject;

// What a creature does while it is in one state; the empty state does
// nothing.
class CPCreatureState {
 public:
  virtual ~CPCreatureState() = default;
  virtual void Update(CPCreatureAI& creature, float frameTime);
};

// Told whenever the controller has started a melee or fire animation.
class CPCreatureHook {
 public:
  virtual ~CPCreatureHook() = default;
  virtual void OnAttackStarted(CPCreatureAI& creature);
};

// One attack: the frame of its animation that strikes or fires, the point
// it strikes from (the muzzle for "fire") and for melee the push and the
// damage dealt.
struct SPCreatureAttack {
  int32_t reportFrame = -1;
  gfx::D3DXVECTOR3 offset{0, 0, 0};
  gfx::D3DXVECTOR3 pushDirection{0, 0, 0};
  float pushStrength = 0.0f;
  float damage = 0.0f;
};

// The animation the controller started most recently.
struct SPCreatureAnimation {
  std::string name;
  float speed = 1.0f;
  bool report = false;
  CPSmartPtr<CPObject> attachment;
  int32_t reportFrame = -1;
  int32_t spare = 0;
};

class CPCreatureAI : public CPCreatureHooks {
 public:
  // The state after "fire_out" and the state of a dead creature.
  static constexpr int32_t kStateIdle = 1;
  static constexpr int32_t kStateDead = 4;
  // Record 1 strikes with "melee1", record 2 with "melee2", record 3 fires
  // (and gives "melee3" and later melee names their report frame).
  static constexpr int kMelee1 = 0, kMelee2 = 1, kFire = 2;
  static constexpr int kAttackRecords = 3;
  // A strike starts this high above the ground.
  static constexpr float kStrikeHeight = 1.5f;
  // Ranged shots aim this far above the target's origin.
  static constexpr float kAimHeight = 0.3f;

  // Keeps the game object without a reference (the object owns the slot)
  // and enters itself in its creature slot.
  explicit CPCreatureAI(CPGameObject* object);
  // Leaves the object's creature slot.
  ~CPCreatureAI() override;
  CPCreatureAI(const CPCreatureAI&) = delete;
  CPCreatureAI& operator=(const CPCreatureAI&) = delete;

  // Starts the animation on the game object (playing once, reporting the
  // frame when asked); the name of the last request again only with
  // restart. The object's part is never asked to start over an animation it
  // is still playing.
  void PlayAnimation(const std::string& name, bool withReport, bool restart, int32_t reportFrame);
  // Chains attacks, loops fire, ends fire and death by the name of the
  // animation that stopped; the creature is no longer busy.
  void OnAnimationStopped();
  // The strike, self-destruct or shot of the attack animation playing.
  void OnAnimationReport();
  // Health, hit effect, and once per creature the reward, gibs and the
  // death report; nothing while invulnerable.
  void TakeDamage(const gfx::D3DXVECTOR3& point, const gfx::D3DXVECTOR3& direction, float amount,
                  bool noEffect, bool noMessage);

  // The state of that number, or none when the table has none.
  void SelectState(int32_t number);
  // Runs the current state for a frame and counts its time.
  void UpdateState(float frameTime);

  // CPCreatureHooks: the game object's events.
  void Animate() override { OnAnimationStopped(); }
  void Update() override { OnAnimationReport(); }
  void Die(const gfx::D3DXVECTOR3& hitPoint, const gfx::D3DXVECTOR3& hitDirection, float amount,
           int32_t extra, bool quiet) override {
    TakeDamage(hitPoint, hitDirection, amount, extra != 0, quiet);
  }

  CPGameObject* GetGameObject() const { return m_pObject; }
  const SPCreatureAnimation& GetAnimation() const { return m_Animation; }
  CPCreatureState* GetState() const { return m_pState; }
  float GetStateTime() const { return m_fStateTime; }
  bool IsDead() const { return m_bDead; }
  bool IsDeathReported() const { return m_bDeathReported; }
  bool IsHit() const { return m_bHit; }
  bool IsFiring() const { return m_bFiring; }
  bool IsBusy() const { return m_bBusy; }
  // For the states: a firing creature repeats "fire"; a busy one is in
  // the middle of an attack.
  void SetFiring(bool on) { m_bFiring = on; }
  void SetBusy(bool on) { m_bBusy = on; }
  int32_t GetRocketCounter() const { return m_nRocketCounter; }
  // The facing angle about z: the placement's up axis against the
  // reference forward, in the ground plane.
  float FacingAngle() const;

  // Set up by whoever makes the creature.
  CPTransform placement;
  gfx::D3DXVECTOR3 referenceForward{0, -1, 0};
  std::map<int32_t, std::shared_ptr<CPCreatureState>> states;
  CPCreatureHook* hook = nullptr;
  std::string weaponKind;
  int32_t meleeCount = 1;
  float gibHeight = 0.0f;
  std::string hitEffect;
  SPCreatureAttack attacks[kAttackRecords];
  float health = 100.0f;
  int32_t reward = 0;
  // Cleared when a death animation stops; nothing else uses it.
  int32_t deathEnd = 0;
  bool invulnerable = false;
  bool gibsAllowed = true;
  std::string name;
  // Event ("hit1", "hit2") to sound name.
  CPNameHashMap<std::string> sounds{100};

 private:
  void Strike(int record);
  void Fire();
  void ThrowGibs();
  // "enemy_death" with the name and the position, once per creature.
  void ReportDeath();
  void CallHook();

  CPGameObject* m_pObject;
  CPCreatureState* m_pState = nullptr;
  float m_fStateTime = 0.0f;
  SPCreatureAnimation m_Animation;
  std::string m_MeleeName;
  bool m_bHit = false;
  bool m_bFiring = false;
  bool m_bBusy = false;
  int32_t m_nRocketCounter = 0;
  bool m_bDead = false;
  bool m_bDeathReported = false;
  // Blocks the death report as well; nothing sets it yet.
  bool m_bDeathBlocked = false;
};
