// The racer's weapons: equipping the weapon of the current slot, aiming its
// model at the aim point every frame, and firing at its rate while the
// trigger is held. Most kinds launch a named shot template, the shotgun a
// spread of pellets, and the flame thrower emits flames whose touches are
// gathered by their hit test and burnt in ticks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/core/PUtils.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PEffectDesc.h"
#include "engine/scene/PParticleEmitter.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PPhysicData.h"
#include "engine/script/PScriptManager.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/racer/PPlayerSupport.h"
#include "racing/racer/PShot.h"
#include "racing/racer/PShotSpread.h"
#include "racing/world/PLevel.h"

using gfx::D3DXMATRIX;
using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

namespace {

constexpr float kPi = 3.1415927f;
// The heavy gun's barrel turns this fast (radians a second) while firing.
constexpr float kBarrelSpin = 10.5f;
// Rockets leave at this speed; with the gravity below the launcher takes the
// steeper of the two elevations that reach the aim point.
constexpr float kRocketSpeed = 17.0f;
constexpr float kGravity = 9.8f;
constexpr float kHeavyGunSpread = 0.1f;
constexpr float kShotgunSpread = 0.4f;
// Pellets leave a little below the aim.
constexpr float kShotgunDip = -0.2f;
constexpr float kFlameSpeed = 14.0f;
constexpr float kFlameJitter = 0.2f;
// A spent flame particle: far past any emitter's life.
constexpr float kSpentAge = 1000.0f;

// Every shot carries the address of a zero word as its extra pointer.
int32_t g_ShotExtra = 0;

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
  D3DXVECTOR3 out;
  gfx::D3DXVec3Normalize(&out, &v);
  return out;
}

// The x-y part of a vector, of unit length (zero stays zero).
void Normalize2(float& x, float& y) {
  const float length = std::sqrt(x * x + y * y);
  if (length > 0.0f) {
    x /= length;
    y /= length;
  }
}

}  // namespace

int32_t CPPlayer::WeaponKindOf(const std::string& weapon) {
  struct Entry {
    const char* name;
    int32_t kind;
  };
  static constexpr Entry kKinds[] = {
      {"lgun", WEAPON_GUN},          {"mgun", WEAPON_GUN},
      {"mgun2x", WEAPON_GUN},        {"lgun2x", WEAPON_TWIN_GUN},
      {"hmgun", WEAPON_HEAVY_GUN},   {"ssrlauncher", WEAPON_HOMING_ROCKETS},
      {"rlauncher", WEAPON_ROCKETS}, {"plasma", WEAPON_PLASMA},
      {"shotgun", WEAPON_SHOTGUN},   {"autoshotgun", WEAPON_SHOTGUN},
      {"gauss", WEAPON_GAUSS},       {"firethrower", WEAPON_FLAME},
  };
  for (const Entry& entry : kKinds)
    if (weapon == entry.name) return entry.kind;
  return WEAPON_NONE;
}

void CPPlayer::SwitchWeapon() {
  if (wrecked) return;
  if (weaponModel) weaponModel->visible = false;
  const CPGameDataManager* data = g_pGameDataManager;
  const SPWeaponInfo* record = nullptr;
  if (currentSlot >= 0 && currentSlot < kWeaponSlots && data) {
    weaponName = data->activeCar.weapons[currentSlot];
    record = data->weapons.Find(weaponName);
  }
  if (!record) {
    // No slot, or a weapon the table does not know: unarmed.
    weaponModel = nullptr;
    weaponKind = WEAPON_NONE;
    weaponRecord = SPWeaponInfo();
  } else {
    weaponModel = FindChild(weaponName);
    if (weaponModel) weaponModel->visible = true;
    weaponRecord = *record;
    char flare[160];
    std::snprintf(flare, sizeof flare, "flare_%s", weaponName.c_str());
    const std::string base = flare;
    const std::string names[kFlareCount] = {base, base + "_01", base + "_02", base + "_03"};
    for (int32_t i = 0; i < kFlareCount; ++i) {
      flareModels[i] = FindChild(names[i]);
      if (flareModels[i]) flareModels[i]->visible = false;
    }
    flareIndex = kFlareCount - 1;
    weaponKind = WeaponKindOf(weaponName);
    if (weaponModel && ammunition[currentSlot] < 0.0f) weaponEmpty = true;
  }
  UpdateWeapon(aimPoint, nullptr);
}

bool CPPlayer::SetTrigger(bool held) {
  if (held && (!weaponModel || currentSlot < 0 || weaponEmpty)) return false;
  trigger = held;
  if (held && weaponKind == WEAPON_FLAME) flameTickTimer = 0.0f;
  return true;
}

void CPPlayer::AddToBurnSet(CPGameObject* object) {
  if (!object) return;
  for (const auto& burning : burnSet)
    if (burning.Get() == object) return;
  burnSet.emplace_back(object);
}

void CPPlayer::UpdateWeapon(const D3DXVECTOR3& aim, CPSmartPtr<CPGameObject> target) {
  if (wrecked) return;
  aimPoint = aim;
  if (!weaponModel) return;
  const float frameTime = g_FrameDelta;

  if (weaponKind == WEAPON_FLAME) {
    // A timer that is no number would never tick, an endless one never stop.
    if (!std::isfinite(flameTickTimer)) flameTickTimer = 0.0f;
    flameTickTimer -= frameTime;
    while (flameTickTimer <= 0.0f) {
      for (const auto& burning : burnSet) {
        const D3DXVECTOR3 at = burning->GetPosition();
        burning->Damage(at, at - GetPosition(), weaponRecord.damage, 0, false);
        burning->StartFlame(true);
      }
      flameTickTimer += kFlameTick;
    }
    burnSet.clear();
  }

  if (weaponKind == WEAPON_HEAVY_GUN && trigger) {
    barrelAngle += frameTime * kBarrelSpin;
    if (CPSmartPtr<CPGameObject> barrel = weaponModel->GetChild("stvol")) {
      const D3DXVECTOR3 axis(0.0f, 1.0f, 0.0f);
      D3DXQUATERNION spin;
      gfx::D3DXQuaternionRotationAxis(&spin, &axis, barrelAngle);
      barrel->SetRotation(spin);
    }
  }

  // Aim: the model turns about z towards the aim point; a rocket launcher
  // also tilts up to its elevation.
  const D3DXVECTOR3 local = weaponModel->GetPosition();
  D3DXVECTOR3 p, forward;
  gfx::D3DXVec3TransformCoord(&p, &local, &worldMatrix);
  const D3DXVECTOR3 ahead(0.0f, -1.0f, 0.0f);
  gfx::D3DXVec3TransformNormal(&forward, &ahead, &worldMatrix);
  const bool physical =
      target && target->physicData && (target->physicData->rigidBody || target->physicData->animatedBody);
  D3DXVECTOR3 d = aim - p;
  d.z = physical ? target->GetCollisionBox().centre.z - p.z : 0.0f;
  float ux = d.x, uy = d.y, fx = forward.x, fy = forward.y;
  Normalize2(ux, uy);
  Normalize2(fx, fy);
  float turn = SafeAcos(ux * fx + uy * fy);
  if (ux * fy - uy * fx > 0.0f) turn = -turn;
  float elevation = 0.0f;
  D3DXQUATERNION rotation;
  if (weaponKind == WEAPON_ROCKETS) {
    const float reach = std::sqrt(d.x * d.x + d.y * d.y);
    const float s = std::min(kGravity * reach / (kRocketSpeed * kRocketSpeed), 1.0f);
    elevation = kPi * 0.5f - std::asin(s) * 0.5f;
    D3DXMATRIX tilt, heading, both;
    gfx::D3DXMatrixRotationX(&tilt, -elevation);
    gfx::D3DXMatrixRotationZ(&heading, turn);
    gfx::D3DXMatrixMultiply(&both, &tilt, &heading);
    gfx::D3DXQuaternionRotationMatrix(&rotation, &both);
  } else {
    gfx::D3DXQuaternionRotationYawPitchRoll(&rotation, 0.0f, 0.0f, turn);
  }
  weaponModel->SetRotation(rotation);
  weaponModel->UpdateTransform();

  shotTimer -= frameTime;
  if (weaponEmpty || !trigger || !(shotTimer < 0.0f)) return;

  const float magazine = static_cast<float>(weaponRecord.magazineSize) * magazineFactor;
  const float cost = static_cast<float>(weaponRecord.bulletsPerShot) / magazine;
  float& slotAmmunition = ammunition[currentSlot];
  const float remaining = slotAmmunition - cost;
  if (!(slotAmmunition < cost)) {
    if (flareModels[flareIndex]) flareModels[flareIndex]->visible = false;
    flareIndex = (flareIndex + 1) % kFlareCount;
    CPGameObject* flare = flareModels[flareIndex].Get();
    D3DXVECTOR3 muzzle = p;
    if (flare) {
      flare->visible = true;
      muzzle = D3DXVECTOR3(flare->worldMatrix._41, flare->worldMatrix._42, flare->worldMatrix._43);
    }
    FireWeapon(muzzle, Normalized(d), elevation);
    if (weaponKind != WEAPON_NONE) {
      shotTimer = 1.0f / (weaponRecord.fireRate * fireRateFactor);
      slotAmmunition = remaining;
    }
  }
  if (remaining < cost) weaponEmpty = true;
  racer::Send(racer::kMenuScript, "update_game_interface", "");
}

void CPPlayer::FireWeapon(const D3DXVECTOR3& muzzle, D3DXVECTOR3 a, float elevation) {
  CPShotFactory* factory = GetShotFactory();
  const float damage = weaponRecord.damage;
  const auto spawn = [&](const char* name, const D3DXVECTOR3& from, const D3DXVECTOR3& direction,
                         CPSmartPtr<CPGameObject> owner) {
    if (factory) factory->Spawn(name, from, direction, damage, std::move(owner), &g_ShotExtra);
  };
  switch (weaponKind) {
    case WEAPON_GUN:
    case WEAPON_TWIN_GUN:
      spawn("trasser11", muzzle, a, weaponModel);
      EjectShellCase(*weaponModel);
      break;
    case WEAPON_HEAVY_GUN:
      spawn("trasser12", muzzle, ConeDirection(TurnOntoAim(a), kHeavyGunSpread), weaponModel);
      EjectShellCase(*weaponModel);
      break;
    case WEAPON_HOMING_ROCKETS:
      spawn("srocket1", muzzle, a, weaponModel);
      break;
    case WEAPON_ROCKETS:
      // The third component carries the elevation angle itself, which the
      // rocket reads as such.
      spawn("rocket1", muzzle, D3DXVECTOR3(a.x, a.y, elevation), weaponModel);
      break;
    case WEAPON_PLASMA:
      spawn("plazma", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0), flareModels[flareIndex]);
      break;
    case WEAPON_SHOTGUN: {
      a.z = kShotgunDip;
      const D3DXMATRIX onto = TurnOntoAim(a);
      for (int32_t i = 0; i < weaponRecord.bulletsPerShot; ++i) {
        spawn("trasser13", muzzle, ConeDirection(onto, kShotgunSpread), weaponModel);
        EjectShellCase(*weaponModel);
      }
      break;
    }
    case WEAPON_GAUSS:
      spawn("gauss1", muzzle, a, weaponModel);
      break;
    case WEAPON_FLAME:
      EmitFlame(muzzle, a);
      break;
    default:
      break;
  }
}

void CPPlayer::EmitFlame(const D3DXVECTOR3& muzzle, const D3DXVECTOR3& a) {
  const float r = racer::Random();
  const float roll = kFlameJitter * racer::Random() - kFlameJitter * 0.5f;
  const float pitch = kFlameJitter * racer::Random() - kFlameJitter * 0.5f;
  const float yaw = kFlameJitter * racer::Random() - kFlameJitter * 0.5f;
  D3DXMATRIX jitter;
  gfx::D3DXMatrixRotationYawPitchRoll(&jitter, yaw, pitch, roll);
  D3DXVECTOR3 along;
  gfx::D3DXVec3TransformCoord(&along, &a, &jitter);
  CPParticlesManager* particles = g_pParticles;
  if (!particles) return;
  SPEffectDesc desc;
  desc.name = "firethrower";
  desc.position = muzzle;
  desc.velocity = along * kFlameSpeed;
  desc.param3 = 0.8f + 0.3f * r;
  desc.attached = this;
  desc.hitCallback.function = FlameHitCallback;
  desc.hitCallback.owner = this;
  particles->Emit(desc);
}

void CPPlayer::FlameHitCallback(CPObject& owner, SPEmitterParticle& particle) {
  CPPlayer* racer = dynamic_cast<CPPlayer*>(&owner);
  CPLevel* level = GetLevel();
  if (!racer || !level) return;
  std::vector<CPGameObject*> near;
  level->CollectObjectsNear(particle.position, particle.size, near);

  const D3DXVECTOR3 step = particle.position - particle.previous;
  const float length = gfx::D3DXVec3Length(&step);
  if (length > 0.0f) {
    CPRayQuery query;
    query.ignored = racer;
    query.origin = particle.previous;
    query.direction = step / length;
    query.distance = length;
    D3DXVECTOR3 end;
    if (level->CrossInterfaceRay(query, end) && query.hitRoot) {
      racer->AddToBurnSet(query.hitRoot.Get());
      particle.age = kSpentAge;
    }
  }
  // The sphere query may name an object more than once; the burn set keeps
  // it once, so a tick burns it once.
  bool touched = false;
  for (CPGameObject* object : near) {
    if (object == racer) continue;
    racer->AddToBurnSet(object);
    touched = true;
  }
  if (touched) particle.age = kSpentAge;
}
