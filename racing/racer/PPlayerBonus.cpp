// The racer against the level's bonus objects: pick-up bonuses (repair,
// axel, brake, one ability less or more, the velmor portal) disappear when
// taken; track hazards (bumper spheres, spinners, lights, halos) stay and
// act on the racers of the sides they are made for.
#include <cmath>
#include <string>

#include "Render/PRender.h"
#include "Sound/NAudio.h"
#include "Sound/NSound.h"
#include "engine/core/PUtils.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PPhysicData.h"
#include "racing/data/PGameDataManager.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayer.h"
#include "racing/racer/PPlayerSupport.h"
#include "racing/racer/PShot.h"
#include "racing/world/PKitBody.h"
#include "racing/world/PLevel.h"

using gfx::D3DXVECTOR3;

namespace {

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

}  // namespace

void CPPlayer::PickUpBonuses() {
  CPLevel* level = GetLevel();
  CPGameDataManager* data = GetGameDataManager();
  if (!level || !level->timeRunning || !data) return;

  const bool neutral = IsNeutral();
  const bool hitBySpheres = HasFlag(RACER_GRENVARD) || neutral;
  const bool hitBySpinners = HasFlag(RACER_LUMVARD) || neutral;
  const CPBoundingBox& racerBox = racerName == "uaz" ? GetCollisionBox() : GetRenderBox();
  const D3DXVECTOR3 here = GetPosition();

  // Indexed, so that taking an entry out leaves the walk on the one after.
  std::vector<CPSmartPtr<CPObject>>& bonuses = data->bonusObjects;
  for (size_t i = 0; i < bonuses.size();) {
    CPSmartPtr<CPGameObject> bonus(dynamic_cast<CPGameObject*>(bonuses[i].Get()));
    if (!bonus) {
      ++i;
      continue;
    }

    CPBoundingBox box = bonus->GetRenderBox();
    float k = kContactDivisor;
    if (bonus->name == "empty") {
      // Its spinner is a descendant; without one there is nothing to touch.
      CPSmartPtr<CPGameObject> spinner = bonus->FindChild("v_bii");
      if (!spinner) {
        ++i;
        continue;
      }
      box = spinner->GetRenderBox();
      k = kSpinnerContactDivisor;
    }
    const bool sphere = HasDescendant(*bonus, "sphera");
    if (sphere) {
      box.halfExtents.x = box.halfExtents.y = kSphereHalfWidth;
      RebuildBounds(box);
    }
    if (bonus->name == "fake") k = 1.0f;
    if (bonus->name == "light") k = kLightContactDivisor;
    if (bonus->name == "halo") {
      k = 1.0f;
      box.halfExtents.x /= 3.0f;
      box.halfExtents.y /= 3.0f;
      RebuildBounds(box);
    }
    const bool touched =
        std::fabs(box.centre.x - racerBox.centre.x) <= (racerBox.halfExtents.x + box.halfExtents.x) / k &&
        std::fabs(box.centre.y - racerBox.centre.y) <= (racerBox.halfExtents.y + box.halfExtents.y) / k &&
        std::fabs(box.centre.z - racerBox.centre.z) <= (racerBox.halfExtents.z + box.halfExtents.z) / k;
    if (!touched) {
      ++i;
      continue;
    }

    EBonusKind kind = EBonusKind::kNone;
    if (bonus->name == "bonus_remont" && !neutral)
      kind = EBonusKind::kRepair;
    else if (!neutral && HasDescendant(*bonus, "glow3"))
      kind = EBonusKind::kAxel;
    else if (!neutral && HasDescendant(*bonus, "glow2"))
      kind = EBonusKind::kBrake;
    else if (!neutral && HasDescendant(*bonus, "glow6"))
      kind = EBonusKind::kAbilityMinus;
    else if (!neutral && HasDescendant(*bonus, "glow4"))
      kind = EBonusKind::kAbilityPlus;
    else if (sphere)
      kind = hitBySpheres ? EBonusKind::kBumper : EBonusKind::kNone;
    else if (!neutral && HasDescendant(*bonus, "portal_a"))
      kind = EBonusKind::kVelmorPortal;
    else if (HasDescendant(*bonus, "v_bii"))
      kind = hitBySpinners ? EBonusKind::kSpinner : EBonusKind::kNone;
    else if (bonus->name == "light")
      kind = hitBySpheres ? EBonusKind::kLight : EBonusKind::kNone;
    else if (bonus->name == "halo")
      kind = hitBySpinners ? EBonusKind::kHalo : EBonusKind::kNone;

    const D3DXVECTOR3 where = bonus->GetPosition();
    CPCar* car = GetCar();
    const float mass = MassOf(*this);
    switch (kind) {
      case EBonusKind::kNone:
        ++i;
        continue;
      case EBonusKind::kBumper: {
        if (g_TotalTime - bumpTime >= kBumpPause) bumpCount = 0;
        if (bumpCount < kBumpBurst) {
          const float strength = std::min(car ? car->speed * 2.4f * mass * 0.1f : 0.0f, kBumpStrengthLimit);
          if (bumpCount == 0) bumpDirection = D3DXVECTOR3(here.x - where.x, here.y - where.y, 0.0f);
          if (car)
            car->ApplyImpulse(
                here, D3DXVECTOR3(strength * bumpDirection.x, strength * bumpDirection.y, 2.0f * mass));
          bonusTimer = kBonusTime;
          ++bumpCount;
          bumpTime = g_TotalTime;
        }
        ++i;
        continue;
      }
      case EBonusKind::kSpinner:
        if (car) car->ApplyImpulse(here, D3DXVECTOR3(0.0f, 0.0f, kSpinnerLift * mass));
        // A car without a kit body only gets the lift.
        if (phys::RigidBody* body = CPKitBody::RigidBodyOf(physicData.Get()))
          body->SetAngularMomentum(phys::Vec3{0.0f, 0.0f, kSpinnerSpin * mass, 0.0f});
        bonusTimer = kBonusTime;
        ++i;
        continue;
      case EBonusKind::kLight:
        locked = true;
        // Made twice, as the light has always done.
        for (int twice = 0; twice < 2; ++twice)
          if (car) {
            car->SetThrottleSteer(0.0f, steering);
            car->locked = true;
          }
        timedRelease = true;
        releaseTime = 0.0f;
        ++i;
        continue;
      case EBonusKind::kHalo: {
        if (g_TotalTime - haloTime >= kHaloPause) {
          D3DXVECTOR3 d = where - here;
          gfx::D3DXVec3Normalize(&d, &d);
          const float a = SafeAcos(-d.y);
          const float turn = a + kPi / 2.0f;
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
          ApplyImpulse(here, push);
          bonusTimer = kBonusTime;
          haloTime = g_TotalTime;
        }
        ++i;
        continue;
      }
      default:
        break;
    }

    // A pick-up bonus.
    const SPPickUp pickUp = PickUpOf(kind);
    if (CPShotFactory* shots = GetShotFactory())
      shots->Spawn(pickUp.sparks, where, D3DXVECTOR3(0.0f, 0.0f, 1.0f), -1.0f, nullptr, nullptr);
    PlayAt(pickUp.sound, where);
    switch (kind) {
      case EBonusKind::kRepair:
        damage = std::max(damage - kRepair, 0.0f);
        break;
      case EBonusKind::kAxel:
        halted = true;
        SetControls(0.0f, steering);
        timedRelease = true;
        releaseTime = kAxelReleaseStart;
        break;
      case EBonusKind::kBrake: {
        CPSmartPtr<CPGameObject> left = GetChild(racer::kLeftRearFlare);
        CPSmartPtr<CPGameObject> right = GetChild(racer::kRightRearFlare);
        if (car) car->SetHandBrake(true);
        if (!(left && left->visible)) {
          if (left) left->visible = false;
          if (right) right->visible = false;
        }
        brakeFlaresOn = true;
        brakeFlareTime = 0.0f;
        break;
      }
      case EBonusKind::kAbilityMinus:
        if (abilities > 0) {
          --abilities;
          racer::Send(racer::kInterfaceScript, "redraw_abilities", "");
        }
        break;
      case EBonusKind::kAbilityPlus:
        if (abilities < data->maxAbilityCount) {
          ++abilities;
          racer::Send(racer::kInterfaceScript, "redraw_abilities", "");
        }
        break;
      default:
        inVelmor = true;
        velmorTime = 0.0f;
        break;
    }
    if (HasFlag(RACER_PLAYER)) racer::Send(racer::kInterfaceScript, "show_message", pickUp.message);
    if (kind != EBonusKind::kVelmorPortal) {
      racer::Send(racer::kMainScript, "update_bonus_list", pickUp.word);
      bonuses.erase(bonuses.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }

    // The portal leaves the list before the viewer's screen changes.
    bonuses.erase(bonuses.begin() + static_cast<std::ptrdiff_t>(i));
    if (level->viewedRacer == this) {
      if (CPRender* render = GetRender()) {
        render->SetMotionBlur(kVelmorBlur);
        render->SetMotionBlurAlpha(kVelmorBlurAlpha);
      }
      velmorEffectOn = true;
      velmorEffectTime = 0.0f;
      level->DeactivateTraffic();
    } else if (!HasFlag(RACER_PLAYER)) {
      visible = false;
    }
    racer::Send(racer::kMainScript, "update_bonus_list", pickUp.word);
  }
}
