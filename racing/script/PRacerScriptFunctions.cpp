// Script functions that drive and query the racers: controls, nitro,
// impulses, locks, brake lights, respawn, position, direction, speed and
// mass, names, the engine display, and the tuning aid that steps the car's
// handling while the game runs.
//
// Functions that take the racer as their first argument work on that racer
// whether or not a level exists; the others work on the racer the camera
// follows and do nothing (or give the zeros their rows name) without a level
// or without such a racer.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/PGameObject.h"
#include "engine/core/PUtils.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PWindow.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PSpline.h"
#include "racing/data/PGameDataManager.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayer.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "racing/world/PCamera.h"
#include "racing/world/PKitBody.h"
#include "racing/world/PLevel.h"

using gfx::D3DXVECTOR3;

namespace racingscript {

namespace {

constexpr const char* kRacer = "racer";
constexpr const char* kObject = "object";
constexpr const char* kInterface = "interface";

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
// StopPlayerCar's impulse against the car's velocity.
constexpr float kBrakeImpulse = -4.0f;
// ThrowPlayer: an upward push behind the centre tips the car forward; the
// truck gets half the push twice as far back.
constexpr const char* kTruckName = "zil_130_";
constexpr float kThrowPush = 62.5f;
constexpr float kTruckThrowPush = 31.25f;
// GetPlayerSplineAngle's search around the racer.
constexpr float kPathSearch = 20.0f;
// Below this squared length an object stands still.
constexpr float kStillSquared = 0.000001f;

// ---- The tuning aid -----------------------------------------------------------

struct SPTuningRow {
  float CPCar::*field;
  float step;
};

// The car's handling values as the tuner steps them, by tuning index.
constexpr SPTuningRow kTuning[] = {
    {&CPCar::sensorSideOffset, 0.01f},  // wheels "x"
    {&CPCar::sensorHeight, 0.01f},      // wheels "y"
    {&CPCar::sensorLength, 0.01f},      // wheels "length"
    {&CPCar::radius, 0.01f},            // wheels "radius"
    {&CPCar::frontUpperLimit, 0.01f},   // "front_min_radius"
    {&CPCar::rearUpperLimit, 0.01f},    // "back_min_radius"
    {&CPCar::springFront, 1.0f},        // "spring1"
    {&CPCar::springRear, 1.0f},         // "spring2"
    {&CPCar::damping, 10.0f},           // "damping"
    {&CPCar::maxForwardSpeed, 1.0f},    // "max_front_speed"
    {&CPCar::maxReverseSpeed, 1.0f},    // "max_rear_speed"
    {&CPCar::gripFront, 1.0f},          // friction "front"
    {&CPCar::gripRear, 1.0f},           // friction "back"
    {&CPCar::slide, 0.05f},             // friction "slide"
    {&CPCar::driveForward, 1.0f},       // acceleration "front"
    {&CPCar::driveReverse, 1.0f},       // acceleration "back"
    {&CPCar::brake, 0.1f},              // acceleration "brake"
    {&CPCar::yaw, 0.05f},               // inertion "yaw"
    {&CPCar::pitch, 0.05f},             // inertion "pitch"
};
constexpr int32_t kLastTuningIndex = static_cast<int32_t>(sizeof kTuning / sizeof kTuning[0]) - 1;

// Shared by every racer; kept here rather than in the renderer, which the
// launcher does not make.
int32_t g_TuningIndex = 0;

// ---- The racer --------------------------------------------------------------------

// The racer the camera follows, or null without a level or such a racer.
CPPlayer* ViewedRacer() {
  CPLevel* level = GetLevel();
  return level ? level->viewedRacer : nullptr;
}

CPPlayer* RacerArg(lua_State* L, int index) {
  return ObjectArg<CPPlayer>(L, index, kRacer);
}

// The direction the racer drives in: its local -y turned by its rotation.
D3DXVECTOR3 Forward(const CPPlayer& racer) {
  const gfx::D3DXQUATERNION rotation = racer.GetRotation();
  gfx::D3DXMATRIX turn;
  gfx::D3DXMatrixRotationQuaternion(&turn, &rotation);
  const D3DXVECTOR3 back(0.0f, -1.0f, 0.0f);
  D3DXVECTOR3 forward;
  gfx::D3DXVec3TransformCoord(&forward, &back, &turn);
  gfx::D3DXVec3Normalize(&forward, &forward);
  return forward;
}

// The mass of the object's mass shape; 0 without a physics holder.
float MassOf(const CPGameObject& object) {
  return object.physicData ? object.physicData->GetMassShape().mass : 0.0f;
}

D3DXVECTOR3 Velocity(const CPPlayer& racer) {
  const gfx::D3DXVECTOR4 v = racer.GetCarVector();
  return D3DXVECTOR3(v.x, v.y, v.z);
}

int PushVector(lua_State* L, const D3DXVECTOR3& v) {
  PushNumber(L, v.x);
  PushNumber(L, v.y);
  PushNumber(L, v.z);
  return 3;
}

D3DXVECTOR3 VectorArgs(lua_State* L, int first) {
  return D3DXVECTOR3(FloatArg(L, first), FloatArg(L, first + 1), FloatArg(L, first + 2));
}

// Into [0, 2 pi] by whole turns; a value that is no number has no angle.
float ToOneTurn(float angle) {
  if (!std::isfinite(angle)) return 0.0f;
  // A far value would take many steps; fmod lands in the same turn.
  if (std::fabs(angle) > 1000.0f) angle = std::fmod(angle, kTwoPi);
  while (angle > kTwoPi) angle -= kTwoPi;
  while (angle < 0.0f) angle += kTwoPi;
  return angle;
}

// GetPlayerSplineAngle's search starts where the last one ended. The line
// belongs to the path it was found on: once that path has gone (the level
// stopped or changed), the search starts again at the path's first line.
CPLine* g_PathCursor = nullptr;

bool IsLineOf(const CPSpline& path, const CPLine* line) {
  if (line == nullptr) return false;
  for (const auto& own : path.GetLines())
    if (own.get() == line) return true;
  return false;
}

}  // namespace

// ---- Names and the camera tempo -----------------------------------------------------

int SetPlayerName(lua_State* L) {
  const std::string name = StringArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->playerCar = name;
  return 0;
}

// The racer's name, or without an argument the player's car.
int GetPlayerName(lua_State* L) {
  if (ArgCount(L) >= 1) {
    CPSmartPtr<CPPlayer> racer(RacerArg(L, 1));
    PushString(L, racer ? racer->name : std::string());
    return 1;
  }
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  PushString(L, data->playerCar);
  return 1;
}

int SetTemp(lua_State* L) {
  g_fCameraTempo = FloatArg(L, 1);
  return 0;
}

int GetTemp(lua_State* L) {
  PushNumber(L, g_fCameraTempo);
  return 1;
}

// ---- Controls, locks and lights ---------------------------------------------------------

int SetCarParams(lua_State* L) {
  CPPlayer* racer = RacerArg(L, 1);
  const float throttle = FloatArg(L, 2);
  const float steering = FloatArg(L, 3);
  if (racer) racer->SetControls(throttle, steering);
  return 0;
}

int SetBrake(lua_State* L) {
  CPPlayer* racer = RacerArg(L, 1);
  const bool on = BoolArg(L, 2);
  if (racer) racer->SetBrakeLights(on);
  return 0;
}

// Put back on the track, wherever it is.
int Spawn(lua_State* L) {
  if (CPPlayer* racer = RacerArg(L, 1)) racer->Respawn(true);
  return 0;
}

int LockPlayer(lua_State* L) {
  const bool locked = BoolArg(L, 1);
  if (CPPlayer* racer = ViewedRacer()) racer->Lock(locked);
  return 0;
}

// The followed racer, then every racer of the level in order.
int LockPlayers(lua_State* L) {
  const bool locked = BoolArg(L, 1);
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  if (level->viewedRacer) level->viewedRacer->Lock(locked);
  for (const auto& racer : level->racers)
    if (racer) racer->Lock(locked);
  return 0;
}

int SetTimeBonus(lua_State* L) {
  if (CPPlayer* racer = RacerArg(L, 1)) racer->SetBonusTimer(CPPlayer::kBonusTime);
  return 0;
}

// ---- Nitro ----------------------------------------------------------------------------

// Nothing once the game is over.
int PlayerNitro(lua_State* L) {
  const float nitro = FloatArg(L, 1);
  CPLevel* level = GetLevel();
  if (level == nullptr || level->gameOver || level->viewedRacer == nullptr) return 0;
  level->viewedRacer->SetNitro(nitro);
  return 0;
}

// Nitro for that racer; given a third argument it halts the racer instead.
int PlayerNitroAI(lua_State* L) {
  CPPlayer* racer = RacerArg(L, 1);
  const float nitro = FloatArg(L, 2);
  if (racer == nullptr) return 0;
  if (ArgCount(L) <= 2)
    racer->SetNitro(nitro);
  else
    racer->Halt();
  return 0;
}

int GetNitro(lua_State* L) {
  const CPPlayer* racer = ViewedRacer();
  if (racer == nullptr) return 0;
  const CPCar* car = racer->GetCar();
  PushNumber(L, car ? car->nitroReserve : 0.0f);
  return 1;
}

int IsNitro(lua_State* L) {
  const CPPlayer* racer = ViewedRacer();
  if (racer == nullptr) return 0;
  const CPCar* car = racer->GetCar();
  PushBool(L, car && car->nitroReserve > 0.0f && car->nitro > 0.0f);
  return 1;
}

// ---- Impulses -----------------------------------------------------------------------------

// (x, y, z) at the racer's centre, or (x, y, z) at the point (px, py, pz)
// with six numbers.
int PlayerApplyImpulse(lua_State* L) {
  CPPlayer* racer = ViewedRacer();
  if (racer == nullptr) return 0;
  if (ArgCount(L) < 4)
    racer->ApplyImpulse(racer->GetPosition(), VectorArgs(L, 1));
  else
    racer->ApplyImpulse(VectorArgs(L, 1), VectorArgs(L, 4));
  return 0;
}

int ApplyImpulse(lua_State* L) {
  CPPlayer* racer = RacerArg(L, 1);
  if (racer) racer->ApplyImpulse(racer->GetPosition(), VectorArgs(L, 2));
  return 0;
}

// Any object with a rigid body, pushed at its position.
int Jump(lua_State* L) {
  CPGameObject* object = ObjectArg<CPGameObject>(L, 1, kObject);
  const D3DXVECTOR3 impulse = VectorArgs(L, 2);
  phys::RigidBody* body = object ? CPKitBody::RigidBodyOf(object->physicData.Get()) : nullptr;
  if (body == nullptr) return 0;
  const D3DXVECTOR3 at = object->GetPosition();
  body->ApplyImpulse(phys::Vec3{impulse.x, impulse.y, impulse.z, 0.0f}, phys::Vec3{at.x, at.y, at.z, 0.0f});
  return 0;
}

// An impulse against the car's velocity, four times its size.
int StopPlayerCar(lua_State*) {
  CPPlayer* racer = ViewedRacer();
  if (racer) racer->ApplyImpulse(racer->GetPosition(), Velocity(*racer) * kBrakeImpulse);
  return 0;
}

// Tips a Lumvard car forward: an upward push behind its centre.
int ThrowPlayer(lua_State* L) {
  CPPlayer* racer = RacerArg(L, 1);
  if (racer == nullptr || !racer->HasFlag(RACER_LUMVARD)) return 0;
  const D3DXVECTOR3 forward = Forward(*racer);
  const D3DXVECTOR3 at = racer->GetPosition();
  const float mass = MassOf(*racer);
  if (racer->name == kTruckName)
    racer->ApplyImpulse(at - forward * 2.0f, D3DXVECTOR3(0.0f, 0.0f, kTruckThrowPush * mass));
  else
    racer->ApplyImpulse(at - forward, D3DXVECTOR3(0.0f, 0.0f, kThrowPush * mass));
  return 0;
}

// ---- Position, direction, speed and mass ---------------------------------------------------

// Zeros without a level.
int GetPlayerPosition(lua_State* L) {
  const CPPlayer* racer = ViewedRacer();
  return PushVector(L, racer ? racer->GetPosition() : D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

int GetPlayerDirection(lua_State* L) {
  const CPPlayer* racer = ViewedRacer();
  if (racer == nullptr) return 0;
  return PushVector(L, Forward(*racer));
}

int GetPlayerDirectionAI(lua_State* L) {
  const CPPlayer* racer = RacerArg(L, 1);
  if (racer == nullptr) return 0;
  return PushVector(L, Forward(*racer));
}

// What the race rules last read off the followed racer's car; 0 without a
// level.
int GetPlayerSpeed(lua_State* L) {
  const CPLevel* level = GetLevel();
  PushNumber(L, level ? level->viewedSpeed : 0.0f);
  return 1;
}

int GetPlayerSpeedAI(lua_State* L) {
  const CPPlayer* racer = RacerArg(L, 1);
  if (racer == nullptr) return 0;
  const CPCar* car = racer->GetCar();
  PushNumber(L, car ? car->speed : 0.0f);
  return 1;
}

// The speed of any object's rigid body; 0 for one standing (nearly) still,
// without a body or not given.
int GetObjectSpeed(lua_State* L) {
  const CPGameObject* object = ObjectArg<CPGameObject>(L, 1, kObject);
  const phys::RigidBody* body = object ? CPKitBody::RigidBodyOf(object->physicData.Get()) : nullptr;
  float speed = 0.0f;
  if (body) {
    const phys::Vec3 v = body->GetVelocity();
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared >= kStillSquared) speed = std::sqrt(squared);
  }
  PushNumber(L, speed);
  return 1;
}

// Kept for the scripts that ask: every car slides alike.
int GetPlayerSlide(lua_State* L) {
  PushNumber(L, 1);
  return 1;
}

// That racer's mass (0 when the argument is no racer), or without an
// argument the followed racer's.
int GetPlayerMass(lua_State* L) {
  if (ArgCount(L) >= 1) {
    const CPPlayer* racer = RacerArg(L, 1);
    PushNumber(L, racer ? MassOf(*racer) : 0.0f);
    return 1;
  }
  const CPPlayer* racer = ViewedRacer();
  if (racer == nullptr) return 0;
  PushNumber(L, MassOf(*racer));
  return 1;
}

// ---- Direction of travel ---------------------------------------------------------------------

// Whether the followed car moves at most at a right angle to the way the
// camera looks.
int IsPlayerMoveForward(lua_State* L) {
  CPLevel* level = GetLevel();
  const CPPlayer* racer = ViewedRacer();
  const CPSmartPtr<CPCamera> camera = level ? level->GetCamera() : nullptr;
  if (racer == nullptr || !camera) return 0;
  const D3DXVECTOR3 eye = camera->GetView()->m_vEye;
  const D3DXVECTOR3 target = camera->IsFixedViewMode() ? camera->GetFixedLookAt() : camera->GetFollowPoint();
  D3DXVECTOR3 look = target - eye;
  gfx::D3DXVec3Normalize(&look, &look);
  D3DXVECTOR3 moving = Velocity(*racer);
  gfx::D3DXVec3Normalize(&moving, &moving);
  PushBool(L, SafeAcos(gfx::D3DXVec3Dot(&look, &moving)) + kHalfPi <= kPi);
  return 1;
}

int IsPlayerMovingBackwards(lua_State* L) {
  const CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  PushBool(L, level->IsPlayerMovingBackwards());
  return 1;
}

// The followed racer's heading and the direction of the path line nearest
// it, within one turn. A true argument starts the search at the path's
// first line again.
int GetPlayerSplineAngle(lua_State* L) {
  const bool refresh = BoolArg(L, 1);
  CPLevel* level = GetLevel();
  const CPPlayer* racer = ViewedRacer();
  const CPSmartPtr<CPSpline> path = level ? level->GetPathSpline() : nullptr;
  if (racer == nullptr || !path || path->GetFirstLine() == nullptr) return 0;
  if (refresh || !IsLineOf(*path, g_PathCursor)) g_PathCursor = path->GetFirstLine();
  float search = kPathSearch;
  const float angle = ToOneTurn(path->FindClosestLine(racer->GetPosition(), search, 0, g_PathCursor));
  PushNumber(L, level->viewedHeading);
  PushNumber(L, angle);
  return 2;
}

int IsInGloom(lua_State* L) {
  const CPPlayer* racer = RacerArg(L, 1);
  PushBool(L, racer && racer->inVelmor);
  return 1;
}

// ---- The engine display -----------------------------------------------------------------------

// Shows or hides the screen's window named after the active car's engine.
int EngineState(lua_State* L) {
  CPInterface* screen = ObjectArg<CPInterface>(L, 1, kInterface);
  const bool shown = BoolArg(L, 2);
  const CPGameDataManager* data = GetGameDataManager();
  if (screen == nullptr || data == nullptr || data->activeCar.engine.empty()) return 0;
  if (CPWindow* window = screen->FindWindow(data->activeCar.engine)) window->SetVisible(shown);
  return 0;
}

// ---- The tuning aid -------------------------------------------------------------------------

int Pup(lua_State*) {
  if (g_TuningIndex > 0) --g_TuningIndex;
  return 0;
}

int Pdown(lua_State*) {
  if (g_TuningIndex < kLastTuningIndex) ++g_TuningIndex;
  return 0;
}

namespace {

// The followed racer's car's value at the tuning index, moved by `steps`
// of its step.
void Tune(float steps) {
  const CPPlayer* racer = ViewedRacer();
  CPCar* car = racer ? racer->GetCar() : nullptr;
  if (car == nullptr) return;
  const SPTuningRow& row = kTuning[g_TuningIndex];
  car->*row.field += steps * row.step;
}

}  // namespace

int Pleft(lua_State*) {
  Tune(-1.0f);
  return 0;
}

int Pright(lua_State*) {
  Tune(1.0f);
  return 0;
}

}  // namespace racingscript
