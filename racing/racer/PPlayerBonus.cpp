// The racer against the level's bonus objects: pick-up bonuses (repair,
// axel, brake, one ability less or more, the velmor portal) disappear when
// taken; track hazards (bumper spheres, spinners, lights, halos) stay and
// act on the racers of the sides they are made for.
#include <cmath>
#include <string>

#include "engine/core/PUtils.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PRender.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PPhysicData.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "racing/data/PGameDataManager.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayer.h"
#include "racing/racer/PPlayerSupport.h"
#include "racing/racer/PShot.h"
#include "racing/world/PKitBody.h"
#include "racing/world/PLevel.h"

using gfx::D3DXVECTOR3;

namespace {

// The pick-up bonuses, then the hazards (from kBumper on).
enum class EBonusKind {
  kNone,
  kRepair,
  kAxel,
  kBrake,
  kAbilityMinus,
  kAbilityPlus,
  kVelmorPortal,
  kBumper,
  kSpinner,
  kLight,
  kHalo,
};

// What a pick-up bonus shows, plays and reports.
struct SPPickUp {
  const char* sparks;
  const char* sound;
  const char* message;
  const char* word;
};

SPPickUp PickUpOf(EBonusKind kind) {
  switch (kind) {
    case EBonusKind::kRepair:
      return {"sparks4_remont", "chik", "remont!", "repair"};
    case EBonusKind::kAxel:
      return {"sparks4", "bonus_fast", "uskorenie!", "axel"};
    case EBonusKind::kBrake:
      return {"sparks4red", "bonus_slow", "zamedlenie!", "brake"};
    case EBonusKind::kAbilityMinus:
      return {"sparks4red", "bonus_minus", "sposobnost-1!", "minus"};
    case EBonusKind::kAbilityPlus:
      return {"sparks4", "bonus_plus", "sposobnost+1!", "plus"};
    default:
      return {"sparks4_gloom", "enter_velmor", "uron_x2!", "gloom"};
  }
}

constexpr float kContactDivisor = 3.3f;
constexpr float kSpinnerContactDivisor = 0.8f;
constexpr float kLightContactDivisor = 2.0f;
constexpr float kSphereHalfWidth = 3.5f;
constexpr float kRepair = 20.0f;
constexpr float kAxelReleaseStart = 2.0f;
constexpr float kSoundFar = 200.0f;
constexpr double kBumpPause = 1.0;
constexpr int32_t kBumpBurst = 10;
constexpr float kBumpStrengthLimit = 300.0f;
constexpr float kSpinnerLift = 1.5f;
constexpr float kSpinnerSpin = 30.0f;
constexpr double kHaloPause = 0.2;
constexpr float kHaloPushLimit = 400.0f;
constexpr float kVelmorBlur = 0.3f;
constexpr uint8_t kVelmorBlurAlpha = 150;
constexpr float kPi = 3.1415927f;

void RebuildBounds(CPBoundingBox& box) {
  box.minimum = box.centre - box.halfExtents;
  box.maximum = box.centre + box.halfExtents;
}

bool HasDescendant(const CPGameObject& object, const char* name) {
  return static_cast<bool>(object.FindChild(name));
}

float MassOf(const CPGameObject& object) {
  return object.physicData ? object.physicData->GetMassShape().mass : 0.0f;
}

// The bonus's 3D sound at its place, from the start.
void PlayAt(const char* name, const D3DXVECTOR3& where) {
  CNAudio* audio = GetAudio();
  if (!audio) return;
  CPSmartPtr<CNSound> sound = audio->GetSound(name);
  if (!sound) return;
  audio->SetSoundPosition(sound, snd::D3DVECTOR{where.x, where.y, where.z}, snd::D3DVECTOR{0, 0, 0});
  audio->SetSoundDistances(sound, 0.0f, kSoundFar);
  if (sound->IsPlaying()) {
    sound->Stop();
    sound->Rewind();
  }
  sound->Play(0, 0);
}

// The box the racer must touch (the spinner's own for "empty", the
// bumper's widened, the halo's narrowed) and whether it does; "empty"
// without a spinner is never touched.
bool Touches(const CPGameObject& bonus, const CPBoundingBox& racerBox, CPBoundingBox& box) {
  box = bonus.GetRenderBox();
  float k = kContactDivisor;
  if (bonus.name == "empty") {
    CPSmartPtr<CPGameObject> spinner = bonus.FindChild("v_bii");
    if (!spinner) return false;
    box = spinner->GetRenderBox();
    k = kSpinnerContactDivisor;
  }
  if (HasDescendant(bonus, "sphera")) {
    box.halfExtents.x = box.halfExtents.y = kSphereHalfWidth;
    RebuildBounds(box);
  }
  if (bonus.name == "fake") k = 1.0f;
  if (bonus.name == "light") k = kLightContactDivisor;
  if (bonus.name == "halo") {
    k = 1.0f;
    box.halfExtents.x /= 3.0f;
    box.halfExtents.y /= 3.0f;
    RebuildBounds(box);
  }
  return std::fabs(box.centre.x - racerBox.centre.x) <= (racerBox.halfExtents.x + box.halfExtents.x) / k &&
         std::fabs(box.centre.y - racerBox.centre.y) <= (racerBox.halfExtents.y + box.halfExtents.y) / k &&
         std::fabs(box.centre.z - racerBox.centre.z) <= (racerBox.halfExtents.z + box.halfExtents.z) / k;
}

// What the bonus does to a racer of these flags: the first rule that
// matches decides; a bumper or a spinner of the wrong side ends the search.
EBonusKind KindOf(const CPGameObject& bonus, const CPPlayer& racer) {
  const bool neutral = racer.IsNeutral();
  const bool hitBySpheres = racer.HasFlag(RACER_GRENVARD) || neutral;
  const bool hitBySpinners = racer.HasFlag(RACER_LUMVARD) || neutral;
  if (bonus.name == "bonus_remont" && !neutral) return EBonusKind::kRepair;
  if (!neutral && HasDescendant(bonus, "glow3")) return EBonusKind::kAxel;
  if (!neutral && HasDescendant(bonus, "glow2")) return EBonusKind::kBrake;
  if (!neutral && HasDescendant(bonus, "glow6")) return EBonusKind::kAbilityMinus;
  if (!neutral && HasDescendant(bonus, "glow4")) return EBonusKind::kAbilityPlus;
  if (HasDescendant(bonus, "sphera")) return hitBySpheres ? EBonusKind::kBumper : EBonusKind::kNone;
  if (!neutral && HasDescendant(bonus, "portal_a")) return EBonusKind::kVelmorPortal;
  if (HasDescendant(bonus, "v_bii")) return hitBySpinners ? EBonusKind::kSpinner : EBonusKind::kNone;
  if (bonus.name == "light") return hitBySpheres ? EBonusKind::kLight : EBonusKind::kNone;
  if (bonus.name == "halo") return hitBySpinners ? EBonusKind::kHalo : EBonusKind::kNone;
  return EBonusKind::kNone;
}

void HitByHazard(CPPlayer& racer, EBonusKind kind, const CPGameObject& bonus, const CPBoundingBox& box) {
  const D3DXVECTOR3 here = racer.GetPosition();
  const D3DXVECTOR3 where = bonus.GetPosition();
  CPCar* car = racer.GetCar();
  const float mass = MassOf(racer);
  switch (kind) {
    case EBonusKind::kBumper: {
      if (g_TotalTime - racer.bumpTime >= kBumpPause) racer.bumpCount = 0;
      if (racer.bumpCount >= kBumpBurst) return;
      const float strength = std::min(car ? car->speed * 2.4f * mass * 0.1f : 0.0f, kBumpStrengthLimit);
      // A burst keeps the direction of its first push.
      if (racer.bumpCount == 0) racer.bumpDirection = D3DXVECTOR3(here.x - where.x, here.y - where.y, 0.0f);
      if (car)
        car->ApplyImpulse(here, D3DXVECTOR3(strength * racer.bumpDirection.x,
                                            strength * racer.bumpDirection.y, 2.0f * mass));
      racer.bonusTimer = CPPlayer::kBonusTime;
      ++racer.bumpCount;
      racer.bumpTime = g_TotalTime;
      return;
    }
    case EBonusKind::kSpinner:
      if (car) car->ApplyImpulse(here, D3DXVECTOR3(0.0f, 0.0f, kSpinnerLift * mass));
      // A car without a kit body only gets the lift.
      if (phys::RigidBody* body = CPKitBody::RigidBodyOf(racer.physicData.Get()))
        body->SetAngularMomentum(phys::Vec3{0.0f, 0.0f, kSpinnerSpin * mass, 0.0f});
      racer.bonusTimer = CPPlayer::kBonusTime;
      return;
    case EBonusKind::kLight:
      racer.locked = true;
      // Made twice, as the light has always done.
      for (int twice = 0; twice < 2; ++twice)
        if (car) {
          car->SetThrottleSteer(0.0f, racer.steering);
          car->locked = true;
        }
      racer.timedRelease = true;
      racer.releaseTime = 0.0f;
      return;
    case EBonusKind::kHalo: {
      if (g_TotalTime - racer.haloTime < kHaloPause) return;
      D3DXVECTOR3 d = where - here;
      gfx::D3DXVec3Normalize(&d, &d);
      const float turn = SafeAcos(-d.y) + kPi / 2.0f;
      SPEffectDesc wall;
      wall.name = "wall";
      wall.position = here + d;
      // (0, -1, 0) turned about z.
      wall.velocity = D3DXVECTOR3(std::sin(turn), -std::cos(turn), 0.0f);
      wall.param1 = 4.0f;
      wall.param2 = 0.4f + 1.8f * racer::Random();
      wall.param3 = 0.5f;
      wall.flag1 = true;
      if (g_pParticles) g_pParticles->Emit(wall);
      D3DXVECTOR3 push = (here - box.centre) * 100.0f;
      const float squared = push.x * push.x + push.y * push.y + push.z * push.z;
      if (squared > kHaloPushLimit * kHaloPushLimit) push *= kHaloPushLimit / std::sqrt(squared);
      racer.ApplyImpulse(here, push);
      racer.bonusTimer = CPPlayer::kBonusTime;
      racer.haloTime = g_TotalTime;
      return;
    }
    default:
      return;
  }
}

// The effect of a pick-up bonus on the racer (the portal's viewer step
// comes after its entry left the list).
void TakePickUp(CPPlayer& racer, EBonusKind kind, int32_t maxAbilities) {
  switch (kind) {
    case EBonusKind::kRepair:
      racer.damage = std::max(racer.damage - kRepair, 0.0f);
      return;
    case EBonusKind::kAxel:
      racer.halted = true;
      racer.SetControls(0.0f, racer.steering);
      racer.timedRelease = true;
      racer.releaseTime = kAxelReleaseStart;
      return;
    case EBonusKind::kBrake: {
      CPSmartPtr<CPGameObject> left = racer.GetChild(racer::kLeftRearFlare);
      CPSmartPtr<CPGameObject> right = racer.GetChild(racer::kRightRearFlare);
      if (CPCar* car = racer.GetCar()) car->SetHandBrake(true);
      if (!(left && left->visible)) {
        if (left) left->visible = false;
        if (right) right->visible = false;
      }
      racer.brakeFlaresOn = true;
      racer.brakeFlareTime = 0.0f;
      return;
    }
    case EBonusKind::kAbilityMinus:
      if (racer.abilities > 0) {
        --racer.abilities;
        racer::Send(racer::kInterfaceScript, "redraw_abilities", "");
      }
      return;
    case EBonusKind::kAbilityPlus:
      if (racer.abilities < maxAbilities) {
        ++racer.abilities;
        racer::Send(racer::kInterfaceScript, "redraw_abilities", "");
      }
      return;
    default:
      racer.inVelmor = true;
      racer.velmorTime = 0.0f;
      return;
  }
}

// The viewed racer enters the velmor with the screen blurred and the
// traffic stopped; anyone else but the player's racer vanishes from view.
void EnterVelmorView(CPPlayer& racer, CPLevel& level) {
  if (level.viewedRacer == &racer) {
    if (CPRender* render = GetRender()) {
      render->SetMotionBlur(kVelmorBlur);
      render->SetMotionBlurAlpha(kVelmorBlurAlpha);
    }
    racer.velmorEffectOn = true;
    racer.velmorEffectTime = 0.0f;
    level.DeactivateTraffic();
  } else if (!racer.HasFlag(RACER_PLAYER)) {
    racer.visible = false;
  }
}

}  // namespace

void CPPlayer::PickUpBonuses() {
  CPLevel* level = GetLevel();
  CPGameDataManager* data = GetGameDataManager();
  if (!level || !level->timeRunning || !data) return;
  // The racer's name is its object's name, which the level gives it; "uaz"
  // is tested against bonuses with its first box.
  const CPBoundingBox& racerBox = name == "uaz" ? GetCollisionBox() : GetRenderBox();

  // Indexed, so that taking an entry out leaves the walk on the one after.
  std::vector<SPBonusEntry>& bonuses = data->bonusObjects;
  for (size_t i = 0; i < bonuses.size();) {
    CPSmartPtr<CPGameObject> bonus(dynamic_cast<CPGameObject*>(bonuses[i].Get()));
    CPBoundingBox box;
    const EBonusKind kind =
        bonus && Touches(*bonus, racerBox, box) ? KindOf(*bonus, *this) : EBonusKind::kNone;
    if (kind == EBonusKind::kNone) {
      ++i;
      continue;
    }
    if (kind >= EBonusKind::kBumper) {
      HitByHazard(*this, kind, *bonus, box);
      ++i;
      continue;
    }

    const SPPickUp pickUp = PickUpOf(kind);
    const D3DXVECTOR3 where = bonus->GetPosition();
    if (CPShotFactory* shots = GetShotFactory())
      shots->Spawn(pickUp.sparks, where, D3DXVECTOR3(0.0f, 0.0f, 1.0f), -1.0f, nullptr, nullptr);
    PlayAt(pickUp.sound, where);
    TakePickUp(*this, kind, data->maxAbilityCount);
    if (HasFlag(RACER_PLAYER)) racer::Send(racer::kInterfaceScript, "show_message", pickUp.message);
    if (kind == EBonusKind::kVelmorPortal) {
      bonuses.erase(bonuses.begin() + static_cast<std::ptrdiff_t>(i));
      EnterVelmorView(*this, *level);
      racer::Send(racer::kMainScript, "update_bonus_list", pickUp.word);
    } else {
      racer::Send(racer::kMainScript, "update_bonus_list", pickUp.word);
      bonuses.erase(bonuses.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}
