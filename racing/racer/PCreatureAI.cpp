/*
 * Drives a creature enemy from three game-object events: a stopped animation chains the next
 * attack or ends fire and death, a report frame strikes or fires at the racer the level views, and
 * damage lowers health and handles death. PlayAnimation records each request in m_Animation, and
 * OnAnimationStopped and OnAnimationReport branch on that recorded name, so attack animations must
 * be started through it. Strikes and shots share the facing from FacingAngle and the placement's
 * position. Every effect and projectile goes through the shot factory with no damage of its own.
 */
#include "racing/racer/PCreatureAI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/PGameObject.h"
#include "engine/core/PUtils.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PPhysicData.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/racer/PPlayerSupport.h"
#include "racing/racer/PShot.h"
#include "racing/racer/PShotSpread.h"
#include "racing/world/PKitBody.h"
#include "racing/world/PLevel.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace {

constexpr float kTwoPi = 6.2831855f;
// Below this the up axis counts as facing straight along the reference.
constexpr float kFacingEpsilon = 0.0001f;
constexpr int kMinGibs = 5, kGibRange = 5;
// The rocket kind fires a rocket (or a coin's plasma) every third report.
constexpr int32_t kRocketEvery = 3;
constexpr int kShotgunPellets = 8;
constexpr float kMachineGunSpread = 0.1f;
constexpr float kShotgunSpread = 0.4f;

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
  D3DXVECTOR3 out;
  gfx::D3DXVec3Normalize(&out, &v);
  return out;
}

D3DXVECTOR3 Turned(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 out;
  gfx::D3DXVec3TransformCoord(&out, &v, &m);
  return out;
}

// Does nothing when no shot factory exists.
void Spawn(const char* name, const D3DXVECTOR3& at, const D3DXVECTOR3& direction) {
  if (CPShotFactory* factory = GetShotFactory())
    factory->Spawn(name, at, direction, CPShot::kNoDamage, nullptr, nullptr);
}

}  // namespace

void CPCreatureState::Update(CPCreatureAI& /*creature*/, float /*frameTime*/) {}

void CPCreatureHook::OnAttackStarted(CPCreatureAI& /*creature*/) {}

CPCreatureAI::CPCreatureAI(CPGameObject* object) : m_pObject(object) {
  if (m_pObject) m_pObject->creatureAI = this;
}

// Clears the slot only while it still points here, so a controller that has since taken the slot
// keeps it.
CPCreatureAI::~CPCreatureAI() {
  if (m_pObject && m_pObject->creatureAI == this) m_pObject->creatureAI = nullptr;
}

// An unknown number leaves the creature with no state rather than the previous one; the state time
// restarts either way.
void CPCreatureAI::SelectState(int32_t number) {
  const auto found = states.find(number);
  m_pState = found != states.end() ? found->second.get() : nullptr;
  m_fStateTime = 0.0f;
}

void CPCreatureAI::UpdateState(float frameTime) {
  m_fStateTime += frameTime;
  if (m_pState) m_pState->Update(*this, frameTime);
}

void CPCreatureAI::CallHook() {
  if (hook) hook->OnAttackStarted(*this);
}

void CPCreatureAI::PlayAnimation(const std::string& animationName, bool withReport, bool restart,
                                 int32_t reportFrame) {
  // The same name without restart keeps the current record, including its report frame.
  if (animationName == m_Animation.name && !restart) return;
  m_Animation.name = animationName;
  m_Animation.speed = 1.0f;
  m_Animation.report = withReport;
  // -1 when no report is wanted.
  m_Animation.reportFrame = withReport ? reportFrame : -1;
  m_Animation.attachment = nullptr;
  m_Animation.spare = 0;
  if (!m_pObject) return;
  SPAnimationRequest request;
  request.name = animationName;
  request.speed = m_Animation.speed;
  // Once, so that its end reaches OnAnimationStopped.
  request.loopLimit = 1;
  request.reportFrame = m_Animation.reportFrame;
  // An animation the part plays already goes on; one that has ended has
  // left the part without a name, so a finished melee or fire still starts
  // over.
  m_pObject->SetAnimation(request, false);
}

void CPCreatureAI::OnAnimationStopped() {
  // A copy, because the PlayAnimation calls below overwrite m_Animation.name.
  const std::string stopped = m_Animation.name;
  if (stopped == "melee1" || stopped == "melee2") {
    // A count of 0 or below is treated as 1; rand() % count + 1 then picks 1 to count, so a count
    // of 2 gives "melee1" or "melee2".
    const int32_t count = meleeCount > 0 ? meleeCount : 1;
    const int32_t i = win::rand() % count + 1;
    char text[32];
    std::snprintf(text, sizeof text, "melee%d", static_cast<int>(i));
    m_MeleeName = text;
    // "melee3" takes the third record's frame; no record exists beyond it,
    // so a larger count plays its further names with that one's too.
    const int record = static_cast<int>(std::min<int32_t>(i, kAttackRecords)) - 1;
    PlayAnimation(m_MeleeName, true, true, attacks[record].reportFrame);
    CallHook();
  } else if (stopped == "fire") {
    // Only a creature still marked firing loops; once a state clears firing, "fire" simply ends
    // here.
    if (m_bFiring) {
      PlayAnimation("fire", true, true, attacks[kFire].reportFrame);
      CallHook();
    }
  } else if (stopped == "fire_in") {
    PlayAnimation("fire", true, true, attacks[kFire].reportFrame);
    m_bFiring = true;
  } else if (stopped == "fire_out") {
    SelectState(kStateIdle);
    m_bFiring = false;
  } else if (stopped == "death1" || stopped == "death2") {
    // The dead body stops colliding once its death animation has played.
    if (m_pObject) m_pObject->collision = false;
    deathEnd = 0;
  }
  // Every stopped animation clears busy, whichever branch ran.
  m_bBusy = false;
}

float CPCreatureAI::FacingAngle() const {
  D3DXVECTOR3 up;
  placement.GetUp(up);
  D3DXVECTOR3 h(up.x, up.y, 0.0f);
  if (gfx::D3DXVec3Length(&h) > 0.0f) h = Normalized(h);
  const float dot = gfx::D3DXVec3Dot(&h, &referenceForward);
  if (std::fabs(dot) < kFacingEpsilon) return 0.0f;
  // Clamped: rounding can push a unit dot product just past 1.
  float angle = SafeAcos(dot);
  D3DXVECTOR3 cross;
  gfx::D3DXVec3Cross(&cross, &referenceForward, &h);
  // acos gives only 0 to pi; the sign of the cross product's z makes it a signed angle about z.
  if (cross.z < 0.0f) angle = -angle;
  return angle;
}

void CPCreatureAI::OnAnimationReport() {
  const std::string& playing = m_Animation.name;
  if (playing == "melee1")
    Strike(kMelee1);
  else if (playing == "melee2")
    Strike(kMelee2);
  else if (playing == "fire")
    Fire();
}

void CPCreatureAI::Strike(int record) {
  CPLevel* level = GetLevel();
  // Strikes and shots aim only at the racer the level views; with no level or no such racer
  // nothing happens.
  CPPlayer* target = level ? level->viewedRacer : nullptr;
  if (!target) return;
  const SPCreatureAttack& attack = attacks[record];
  D3DXMATRIX facing;
  gfx::D3DXMatrixRotationZ(&facing, FacingAngle());
  D3DXVECTOR3 p;
  placement.GetPosition(p);
  const D3DXVECTOR3 d = Normalized(target->GetPosition() - p);

  CPRayQuery query;
  query.ignored = m_pObject;
  // The ray runs level at kStrikeHeight toward the target's ground position, as far as the attack
  // offset reaches; the strike lands only if the root it hits is the target itself.
  query.origin = D3DXVECTOR3(p.x, p.y, kStrikeHeight);
  query.direction = Normalized(D3DXVECTOR3(d.x, d.y, 0.0f));
  query.distance = gfx::D3DXVec3Length(&attack.offset);
  D3DXVECTOR3 end;
  level->CrossInterfaceRay(query, end);
  const bool landed = query.hitRoot && query.hitRoot.Get() == static_cast<CPGameObject*>(target);

  const D3DXVECTOR3 strikePoint = Turned(attack.offset, facing) + p;
  const D3DXVECTOR3 push = Turned(attack.pushDirection, facing);

  // The self-destructing kind explodes at its first melee's report whether or not the strike
  // landed, then enters the dead state and reports its death without any reward.
  if (record == kMelee1 && weaponKind == "explosion") {
    Spawn("rocket_exp2", strikePoint, d);
    SelectState(kStateDead);
    ReportDeath();
    return;
  }
  if (!landed) return;
  // Sound, push and damage follow only a landed strike; a sound already playing is stopped and
  // rewound so it restarts.
  const std::string* soundName = sounds.Find(record == kMelee1 ? "hit1" : "hit2");
  CNAudio* audio = GetAudio();
  if (soundName && !soundName->empty() && audio) {
    if (CPSmartPtr<CNSound> sound = audio->GetSound(*soundName)) {
      if (sound->IsPlaying()) {
        sound->Stop();
        sound->Rewind();
      }
      sound->Play(0, 0);
    }
  }
  if (phys::RigidBody* body = CPKitBody::RigidBodyOf(target->physicData.Get())) {
    // Example: a pushDirection of (0, 1, 0) turned by the facing and scaled by a pushStrength of 5
    // gives an impulse of length 5, applied at the strike point.
    const D3DXVECTOR3 impulse = push * attack.pushStrength;
    body->ApplyImpulse(phys::Vec3{impulse.x, impulse.y, impulse.z, 0.0f},
                       phys::Vec3{strikePoint.x, strikePoint.y, strikePoint.z, 0.0f});
  }
  // The direction is the strike point itself, as the strike has always
  // passed it.
  target->Damage(strikePoint, strikePoint, attack.damage, 0, false);
}

void CPCreatureAI::Fire() {
  CPLevel* level = GetLevel();
  CPPlayer* target = level ? level->viewedRacer : nullptr;
  if (!target) return;
  D3DXMATRIX facing;
  gfx::D3DXMatrixRotationZ(&facing, FacingAngle());
  D3DXVECTOR3 p;
  placement.GetPosition(p);
  const D3DXVECTOR3 t = target->GetPosition();
  // The muzzle is the fire record's offset turned by the facing, plus the creature's position; the
  // aim runs from it to kAimHeight above the target's origin.
  const D3DXVECTOR3 q = Turned(attacks[kFire].offset, facing) + p;
  const D3DXVECTOR3 aim = Normalized(D3DXVECTOR3(t.x - q.x, t.y - q.y, t.z + kAimHeight - q.z));

  if (weaponKind == "hmgun") {
    Spawn("trasser22", q, ConeDirection(TurnOntoAim(aim), kMachineGunSpread));
  } else if (weaponKind == "rocket") {
    // With the counter at 0 the first two reports fire plasma; the third resets it and fires
    // "srocket2" or plasma at even odds.
    if (++m_nRocketCounter >= kRocketEvery) {
      m_nRocketCounter = 0;
      Spawn(win::rand() % 2 == 0 ? "srocket2" : "plazma_shot2", q, aim);
    } else {
      Spawn("plazma_shot2", q, aim);
    }
  } else if (weaponKind == "plasma") {
    Spawn("plazma_shot2", q, aim);
  } else if (weaponKind == "mgun" || weaponKind == "lgun") {
    Spawn("trasser21", q, aim);
  } else if (weaponKind == "shotgun") {
    // Computed once and reused for all eight pellets, each given its own spread of 0.4.
    const D3DXMATRIX onto = TurnOntoAim(aim);
    for (int i = 0; i < kShotgunPellets; ++i) Spawn("trasser23", q, ConeDirection(onto, kShotgunSpread));
  }
}

void CPCreatureAI::TakeDamage(const D3DXVECTOR3& point, const D3DXVECTOR3& direction, float amount,
                              bool noEffect, bool noMessage) {
  if (invulnerable) return;
  // A hit ends any motion imposed on the body: the creature reels freely.
  if (m_pObject && m_pObject->physicData) m_pObject->physicData->overrideOn = false;
  m_bHit = true;
  // A quiet hit leaves health untouched unless the hit effect is "oil1".
  if (!noMessage || hitEffect == "oil1") {
    health -= amount;
    // The effect points back against the hit direction and scales with the amount.
    if (!noEffect) Spawn(hitEffect.c_str(), point, -direction * amount);
  }
  if (health > 0.0f) return;
  // Reward, kill count, money message and gibs come only with the first lethal hit; later hits
  // only select the dead state again.
  if (!m_bDead) {
    if (CPGameDataManager* data = g_pGameDataManager) {
      data->money += static_cast<float>(reward);
      char text[64];
      // Money is sent as text with two decimals, so 12.5 becomes "12.50".
      std::snprintf(text, sizeof text, "%.2f", static_cast<double>(data->money));
      if (CPScriptManager* scripts = GetScriptManager())
        scripts->SendCommandByName("gamemenu", "change_money", text);
      ++data->kills;
    }
    if (gibsAllowed && hitEffect == "blood1") ThrowGibs();
    ReportDeath();
  }
  m_bDead = true;
  SelectState(kStateDead);
}

void CPCreatureAI::ThrowGibs() {
  if (!m_pObject) return;
  m_pObject->visible = false;
  const D3DXVECTOR3 from = m_pObject->GetPosition() + D3DXVECTOR3(0.0f, 0.0f, gibHeight);
  // rand() % 5 adds 0 to 4 to kMinGibs, giving 5 to 9 gibs.
  const int count = win::rand() % kGibRange + kMinGibs;
  D3DXVECTOR3 direction(0.0f, 0.0f, 1.0f);
  for (int i = 0; i < count; ++i) {
    const float roll = kTwoPi * racer::Random();
    const float pitch = kTwoPi * racer::Random();
    const float yaw = kTwoPi * racer::Random();
    D3DXMATRIX turn;
    gfx::D3DXMatrixRotationYawPitchRoll(&turn, yaw, pitch, roll);
    // Each turn is applied to the previous gib's direction, not to straight up, so the directions
    // chain from one gib to the next.
    direction = Turned(direction, turn);
    Spawn(win::rand() % 2 == 1 ? "gib1" : "gib2", from, direction);
  }
}

void CPCreatureAI::ReportDeath() {
  // Sent once per creature, and not at all while m_bDeathBlocked is set.
  if (m_bDeathReported || m_bDeathBlocked) return;
  const D3DXVECTOR3 at = m_pObject ? m_pObject->GetPosition() : D3DXVECTOR3(0, 0, 0);
  char position[96];
  // For a position of (1, 2.5, 0) the message is the name followed by ",1.00,2.50,0.00".
  std::snprintf(position, sizeof position, "%.2f,%.2f,%.2f", static_cast<double>(at.x),
                static_cast<double>(at.y), static_cast<double>(at.z));
  if (CPScriptManager* scripts = GetScriptManager())
    scripts->SendCommandByCategory("level", "enemy_death", name + "," + position);
  m_bDeathReported = true;
}
