// The racer's frame: the wreck and the defeat, the local player's drift
// score and bend arrows, the automatic respawn, the countdowns, the velmor,
// the brake flares, the engine heat, the car's controls, the bonuses, the
// end of a timed lock and the collision sound.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/config/PConfig.h"
#include "engine/core/PUtils.h"
#include "engine/interface/PStringTable.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PRender.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PSpline.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayer.h"
#include "racing/racer/PPlayerSupport.h"
#include "racing/world/PLevel.h"
#include "racing/world/PPhysicWorld.h"

using gfx::D3DXVECTOR3;

namespace {

// While a wreck is not neutral, one smoke puff leaves each time this clock reaches 0.5 seconds;
// the clock then restarts at zero.
constexpr float kSmokePeriod = 0.5f;
// The defeat is reported once, inside this window after the wreck.
constexpr float kDefeatFrom = 3.0f;
// With kDefeatFrom this bounds the clock at which "defeat" goes to the main script; a single step
// that carries the clock from below 3 straight past 20 sends nothing.
constexpr float kDefeatUntil = 20.0f;
// Past the window: the report is not sent again.
constexpr float kDefeatReported = 666.0f;
// A bend further than 30 degrees ahead turns the arrows on.
constexpr float kBendAngle = 0.523599f;
// How many track lines past the level's hint line the bend is read from.
constexpr int kBendLookAhead = 4;
// Drifts of this length or shorter score nothing.
constexpr float kDriftScoreTime = 0.5f;
// The velmor and its screen effect both end after this many seconds, each on its own clock.
constexpr float kVelmorTime = 15.0f;
// The velmor sparks at the default "psystems" of 25.
constexpr float kVelmorSparks = 60.0f;
constexpr float kDefaultParticleSystems = 25.0f;
constexpr float kBrakeFlareTime = 4.0f;
constexpr float kBrakeFlareSpeed = 10.0f;
// A squared speed below this counts as standing still, so no square root is taken of it.
constexpr float kStandstill = 0.000001f;
constexpr float kTemperatureWarning = 0.8f;
constexpr float kSlamPeriod = 0.5f;
constexpr float kMotionBlurOff = 0.0f;
constexpr uint8_t kMotionBlurOpaque = 255;

void Emit(const SPEffectDesc& desc) {
  if (g_pParticles) g_pParticles->Emit(desc);
}

// The line `steps` lines ahead along the driving direction (previous lines
// on a reversed track); stops at a broken ring.
const CPLine* LineAhead(const CPLine* line, int steps, bool reversed) {
  // Started on a non-null line it never returns null, because a missing neighbour ends the walk on
  // the last line reached; the bend test reads that line's angle.
  for (int i = 0; i < steps && line; ++i) {
    const CPLine* ahead = reversed ? line->previous : line->next;
    if (!ahead) break;
    line = ahead;
  }
  return line;
}

D3DXVECTOR3 Corner(const CPObb& box, int i) {
  const gfx::D3DXVECTOR4& c = box.GetCorner(i);
  return D3DXVECTOR3(c.x, c.y, c.z);
}

}  // namespace

// Wreck and defeat run first on every frame; once the wreck has set wrecked, the rest of the
// frame, the controls included, is skipped.
void CPPlayer::Update(float dt) {
  UpdateWreck(dt);
  UpdateDefeat(dt);
  if (wrecked) return;
  if (localPlayer) UpdateLocalPlayer();

  Respawn(false);

  // Both count down only while positive, so they can end a little below zero.
  if (bonusTimer > 0.0f) bonusTimer -= dt;
  if (respawnCooldown > 0.0f) respawnCooldown -= dt;

  UpdateVelmor(dt);
  UpdateBrakeFlares(dt);
  UpdateEngineTemperature(dt);

  // With a race physics world the controls go through it; only without one are they set on the car
  // directly.
  if (CPPhysicWorld* world = GetRacePhysicWorld())
    world->SetCarControl(CPSmartPtr<CPGameObject>(this), throttle, steering);
  else if (CPCar* car = GetCar())
    car->SetThrottleSteer(throttle, steering);

  PickUpBonuses();
  UpdateTimedRelease(dt);

  // Only the local player resets this clock, stopping and rewinding the slam sound every 0.5
  // seconds; for other racers it only grows.
  slamTime += dt;
  if (localPlayer && slamTime > kSlamPeriod) {
    if (CNAudio* audio = GetAudio())
      if (CPSmartPtr<CNSound> slam = audio->GetSound("slam")) {
        slam->Stop();
        slam->Rewind();
      }
    slamTime = 0.0f;
  }
}

void CPPlayer::UpdateWreck(float dt) {
  // A wreck needs both full damage and a locked racer; it holds the hand brake, hides both rear
  // flares and keeps the car shown.
  if (damage < kWreckDamage || !locked) return;
  if (CPCar* car = GetCar()) car->SetHandBrake(true);
  for (const char* flare : {racer::kLeftRearFlare, racer::kRightRearFlare})
    if (CPSmartPtr<CPGameObject> child = GetChild(flare)) child->visible = false;
  visible = true;
  if (!IsNeutral()) {
    smokeTime += dt;
    if (smokeTime >= kSmokePeriod) {
      SPEffectDesc smoke;
      smoke.name = "smoke3car";
      smoke.position = GetPosition();
      const float r1 = racer::Random(), r2 = racer::Random(), r3 = racer::Random();
      // Each puff drifts up to 1.7 along x and y and rises at 3 to 3.4, slowed by the downward
      // acceleration of 1.
      smoke.velocity = D3DXVECTOR3(1.7f * r3, 1.7f * r2, 3.0f + 0.4f * r1);
      smoke.acceleration = D3DXVECTOR3(0.0f, 0.0f, -1.0f);
      smoke.param1 = 1000.0f;
      smoke.param2 = 1.0f;
      smoke.param3 = 2.5f;
      smoke.flag1 = true;
      Emit(smoke);
      smokeTime = 0.0f;
    }
  }
  wrecked = true;
}

void CPPlayer::UpdateDefeat(float dt) {
  // Runs for player-flagged racers whether locked or not; the message and game over go out once,
  // guarded by defeatAnnounced.
  if (damage < kWreckDamage || !HasFlag(RACER_PLAYER)) return;
  if (!defeatAnnounced) {
    racer::Send(racer::kInterfaceScript, "show_message", "proigrish!");
    racer::Send(racer::kJeepScript, "game_over", "");
    defeatAnnounced = true;
  }
  defeatTime += dt;
  if (defeatTime >= kDefeatFrom && defeatTime <= kDefeatUntil) {
    racer::Send(racer::kMainScript, "defeat", "");
    // Setting the clock to 666 takes it out of the window, so the report goes only once.
    defeatTime = kDefeatReported;
  }
}

void CPPlayer::UpdateLocalPlayer() {
  const CPLevel* level = GetLevel();
  int hint = 0;
  if (level && level->pathLineHint) {
    // For example, a track direction of 0 and a bend of 1 radian give acos(0.54) = 1.0, which is
    // above 0.52; the cross term sin(1) = 0.84 is positive, so the hint is 1.
    const D3DXVECTOR3 here(std::cos(level->trackDirection), std::sin(level->trackDirection), 0.0f);
    const float bend = LineAhead(level->pathLineHint, kBendLookAhead, level->reversed)->angle;
    const D3DXVECTOR3 ahead(std::cos(bend), std::sin(bend), 0.0f);
    if (std::fabs(SafeAcos(here.x * ahead.x + here.y * ahead.y)) > kBendAngle)
      hint = here.x * ahead.y - ahead.x * here.y > 0.0f ? 1 : -1;
  }

  // The drift clock runs on the frame's time, not the step's: the fixed
  // steps of one frame each add the whole frame.
  const CPCar* car = GetCar();
  if (car && car->drift > 0.0f && car->steering != 0.0f) {
    driftTime += g_FrameDelta;
  } else {
    // Drifts longer than half a second are reported with their time cut down to tenths: 1.37
    // seconds becomes 13 tenths and is sent as 1.3.
    if (driftTime > kDriftScoreTime) {
      char params[256];
      std::snprintf(params, sizeof(params), "time,%s,%f", GetStringText("drift_time").c_str(),
                    static_cast<float>(static_cast<int>(driftTime * 10.0f)) * 0.1f);
      racer::Send(racer::kInterfaceScript, "bonus_points2", params);
    }
    driftTime = 0.0f;
  }

  // The arrows get 0, 1 or -1 on every frame, 0 when no bend is found.
  racer::Send(racer::kInterfaceScript, "update_arrows", std::to_string(hint));
}

void CPPlayer::UpdateVelmor(float dt) {
  CPLevel* level = GetLevel();
  // When the effect's own clock passes 15 seconds, the motion blur is switched off with an opaque
  // alpha and the level's traffic is started again.
  if (velmorEffectOn) {
    velmorEffectTime += dt;
    if (velmorEffectTime >= kVelmorTime) {
      velmorEffectOn = false;
      if (CPRender* render = GetRender()) {
        render->SetMotionBlur(kMotionBlurOff);
        render->SetMotionBlurAlpha(kMotionBlurOpaque);
      }
      if (level) level->ActivateTraffic();
    }
  }

  if (!inVelmor) return;
  const CPPlayer* viewer = level ? level->viewedRacer : nullptr;
  // A racer in the velmor is shown only while the viewed racer is in it too; otherwise it is
  // hidden.
  if (viewer && viewer->inVelmor) {
    visible = true;
    const bool ownView = viewer == this && level->cameraMode != 0;
    // With psystems at 0 no sparks are made, nor on the viewed racer itself when the camera mode
    // is not 0; otherwise 10 particle systems give 60 / 2.5 = 24 sparks and 50 give 120.
    if (!ownView && cfg::psystems > 0) {
      // Fewer particle systems, fewer sparks; worked in floats, so that a
      // setting above 25 cannot divide by a truncated 0.
      const int sparks =
          static_cast<int>(kVelmorSparks / (kDefaultParticleSystems / static_cast<float>(cfg::psystems)));
      const CPObb& box = GetMainBox();
      for (int i = 0; i < sparks; ++i) {
        const float r1 = racer::Random(), r2 = racer::Random(), r3 = racer::Random(), r4 = racer::Random();
        const D3DXVECTOR3 c0 = Corner(box, 0), c1 = Corner(box, 1), c2 = Corner(box, 2), c3 = Corner(box, 3),
                          c4 = Corner(box, 4);
        // Each spark lies between a random point of the c0-c1 edge and one of the c3-c2 edge, then
        // is lifted by a random share of the c0-c4 edge.
        const D3DXVECTOR3 front = c0 + (c1 - c0) * r1;
        const D3DXVECTOR3 back = c3 + (c2 - c3) * r2;
        SPEffectDesc spark;
        spark.name = "iskra3blue";
        spark.position = front + (back - front) * r3 + (c4 - c0) * r4;
        spark.param1 = 0.2f;
        spark.param2 = 0.5f;
        spark.param3 = 0.1f + 0.5f * racer::Random();
        spark.flag1 = true;
        Emit(spark);
      }
    }
  } else {
    visible = false;
  }
  velmorTime += dt;
  // After 15 seconds the velmor ends; other racers are shown again, while a player-flagged racer
  // keeps the visibility it last had.
  if (velmorTime >= kVelmorTime) {
    inVelmor = false;
    if (!HasFlag(RACER_PLAYER)) visible = true;
  }
}

void CPPlayer::UpdateBrakeFlares(float dt) {
  // While the flares are on, the hand brake is held on every frame; if the left flare is not
  // shown, both flares are set hidden.
  if (!brakeFlaresOn) return;
  CPCar* car = GetCar();
  {
    CPSmartPtr<CPGameObject> left = GetChild(racer::kLeftRearFlare);
    CPSmartPtr<CPGameObject> right = GetChild(racer::kRightRearFlare);
    const bool leftShown = left && left->visible;
    if (car) car->SetHandBrake(true);
    if (!leftShown) {
      if (left) left->visible = false;
      if (right) right->visible = false;
    }
  }
  brakeFlareTime += dt;
  const gfx::D3DXVECTOR4 v = GetCarVector();
  const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
  const float speed = squared < kStandstill ? 0.0f : std::sqrt(squared);
  // The flares stay on until 4 seconds have passed or the speed falls below 10: at 12 they last
  // the full time, at 8 they end in the same frame.
  if (brakeFlareTime < kBrakeFlareTime && speed >= kBrakeFlareSpeed) return;

  CPSmartPtr<CPGameObject> left = GetChild(racer::kLeftRearFlare);
  // The hand brake is let go only while the left flare is not shown.
  if (!(left && left->visible) && car) car->SetHandBrake(false);
  brakeFlaresOn = false;
}

void CPPlayer::UpdateEngineTemperature(float dt) {
  // Any throttle heats the engine at heatingRate a second up to 1; none cools it at coolingRate
  // down to 0.
  const float before = engineTemperature;
  if (std::fabs(throttle) > 0.0f)
    engineTemperature = std::min(engineTemperature + dt * heatingRate, 1.0f);
  else
    engineTemperature = std::max(engineTemperature - dt * coolingRate, 0.0f);
  // The menu hears only crossings of 0.8: at a heating rate of 0.1, 0.79 plus a 0.2-second step
  // gives 0.81 and sends 1 once.
  if (before < kTemperatureWarning && engineTemperature >= kTemperatureWarning)
    racer::Send(racer::kMenuScript, "engine_temp", "1");
  else if (before >= kTemperatureWarning && engineTemperature < kTemperatureWarning)
    racer::Send(racer::kMenuScript, "engine_temp", "0");
}

void CPPlayer::UpdateTimedRelease(float dt) {
  // Once the clock passes kReleaseTime the racer is unlocked and un-halted, and the clock and flag
  // are reset so this runs once per timed lock.
  if (!timedRelease) return;
  releaseTime += dt;
  if (releaseTime <= kReleaseTime) return;
  Lock(false);
  halted = false;
  releaseTime = 0.0f;
  timedRelease = false;
  if (CPCar* car = GetCar()) {
    // Setting and then clearing the hand brake leaves it released, whatever it was before.
    car->SetHandBrake(true);
    car->SetHandBrake(false);
  }
}
