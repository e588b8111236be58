/*
 * Passes a player's controls and effects on to its car when one exists. Locked beats halted: a
 * locked player ignores new controls altogether, while a halted one still steers. EjectShellCase
 * throws a shell casing particle from a model's world position.
 */
#include "racing/racer/PPlayer.h"

#include "engine/scene/PParticlesManager.h"
#include "engine/sound/NSound.h"
#include "platform/win/Random.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayerSupport.h"

using gfx::D3DXVECTOR3;
using gfx::D3DXVECTOR4;

namespace {

// A shell casing flies out to the side and up, and falls hard.
const D3DXVECTOR3 kShellDirection(-1.0f, 0.0f, 2.0f);
const D3DXVECTOR3 kShellGravity(0.0f, 0.0f, -24.8f);
constexpr float kShellSize = 0.2f;
constexpr float kShellSpeed = 4.0f;

}  // namespace

void CPPlayer::SetControls(float newThrottle, float newSteering) {
  if (locked) return;
  steering = newSteering;
  throttle = halted ? 0.0f : newThrottle;
}

void CPPlayer::Lock(bool on) {
  locked = on;
  CPCar* car = GetCar();
  if (!car) return;
  if (on) {
    // Locking zeroes the car's throttle but keeps its last steering.
    car->SetThrottleSteer(0.0f, steering);
    car->locked = true;
  } else {
    car->locked = false;
  }
}

void CPPlayer::Halt() {
  halted = true;
  // A locked player's throttle stays as it was until unlocked.
  if (!locked) throttle = 0.0f;
}

void CPPlayer::SetNitro(float value) {
  CPCar* car = GetCar();
  if (!car) return;
  car->nitro = locked ? 0.0f : value;
  // An empty reserve forces nitro off, and the nitro sound stops whenever nitro ends up 0.
  if (car->nitroReserve == 0.0f) car->nitro = 0.0f;
  if (car->nitro == 0.0f && car->soundsOn && car->nitroSound) car->nitroSound->Stop();
}

void CPPlayer::SetBrakeLights(bool on) {
  if (locked) return;
  // With brake flares the call only shows or hides the two rear flares and leaves the hand brake
  // alone.
  if (brakeFlaresOn) {
    for (const char* flare : {racer::kLeftRearFlare, racer::kRightRearFlare})
      if (CPSmartPtr<CPGameObject> child = GetChild(flare)) child->visible = on;
    return;
  }
  if (CPCar* car = GetCar()) car->SetHandBrake(on);
}

void CPPlayer::SetCarSoundVolume(float volume) {
  CPCar* car = GetCar();
  if (!car || !car->soundsOn) return;
  for (CNSound* sound : {car->engineSound.Get(), car->skidSound.Get(), car->nitroSound.Get()})
    if (sound) sound->SetVolume(volume);
}

void CPPlayer::ApplyImpulse(const D3DXVECTOR3& point, const D3DXVECTOR3& impulse) {
  if (CPCar* car = GetCar()) car->ApplyImpulse(point, impulse);
}

D3DXVECTOR4 CPPlayer::GetCarVector() const {
  const CPCar* car = GetCar();
  return car ? D3DXVECTOR4(car->velocity.x, car->velocity.y, car->velocity.z, 0.0f)
             : D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
}

void CPPlayer::EjectShellCase(const CPGameObject& model) {
  SPEffectDesc shell;
  shell.name = "gilze";
  const gfx::D3DXMATRIX& world = model.worldMatrix;
  // The translation row of the world matrix; the direction below is turned without it.
  shell.position = D3DXVECTOR3(world._41, world._42, world._43);
  const float size = racer::Random();
  const float speed = kShellSpeed + racer::Random();
  D3DXVECTOR3 direction;
  gfx::D3DXVec3TransformNormal(&direction, &kShellDirection, &world);
  shell.velocity = direction * speed;
  shell.acceleration = kShellGravity;
  shell.param1 = kShellSize;
  shell.param2 = 0.0f;
  shell.param3 = 1.0f + size;
  if (g_pParticles) g_pParticles->Emit(shell);
}
