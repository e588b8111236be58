/*
 * Keeps one AI_Vehicle record per computer racer, reached through a racer index: opponents first,
 * then traffic. UpdateDriver copies a racer's frame state (mass, position, flat heading, speed,
 * target) into its record, and SetTrackLines stores guide lines. The pool's constructor publishes
 * it through g_pAIDriverPool, and ReleaseAll empties both lists.
 */
#include "racing/world/PAIDriver.h"

#include <cmath>
#include <utility>

#include "engine/core/PGameObject.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PSpline.h"
#include "platform/win/Clock.h"
#include "racing/world/PLevel.h"

CPAIDriverPool* g_pAIDriverPool = nullptr;

// Milliseconds times 0.001, so the creation time is in seconds.
AI_Vehicle::AI_Vehicle() : creationTime(static_cast<float>(win::timeGetTime()) * 0.001f) {}

AI_Vehicle::~AI_Vehicle() = default;

void AI_Vehicle::SetPath(int32_t kind, CPSmartPtr<CPSpline> spline) {
  switch (kind) {
    case PATH_CENTRE:
      path = spline;
      break;
    case PATH_LEFT:
      leftPath = spline;
      break;
    case PATH_RIGHT:
      rightPath = spline;
      break;
    default:
      break;
  }
  // The level's three splines are fetched again on every call, even when the kind matched no case.
  CPLevel* level = GetLevel();
  levelPath = level ? level->GetPathSpline() : nullptr;
  levelLeftPath = level ? level->GetLeftSpline() : nullptr;
  levelRightPath = level ? level->GetRightSpline() : nullptr;
}

void AI_Vehicle::SetTrackLine(int32_t kind, CPLine* line) {
  // A kind outside 0 to 2 is ignored.
  if (kind >= 0 && kind < 3) lines[kind] = line;
}

void AI_Vehicle::Update(CPSmartPtr<CPGameObject> racer, const gfx::D3DXVECTOR3& forward, float signedSpeed,
                        CPSmartPtr<CPGameObject> newTarget, int32_t first, int32_t second) {
  value1 = first;
  value2 = second;
  // Without a racer, the mass and position from the last update stay.
  if (racer) {
    if (racer->physicData) mass = racer->physicData->GetMassShape().mass;
    position = racer->GetPosition();
  }
  // The heading drops its z part before normalizing, so direction lies in the x-y plane.
  gfx::D3DXVECTOR3 flat(forward.x, forward.y, 0.0f);
  gfx::D3DXVec3Normalize(&direction, &flat);
  speed = std::fabs(signedSpeed);
  target = newTarget;
  // Only ever set here, never cleared: once the level is reversed, the record stays reversed.
  if (CPLevel* level = GetLevel(); level && level->reversed) reversed = true;
}

void AI_Vehicle::ReleaseTarget() {
  target = nullptr;
}

void AI_Vehicle::ReleasePaths() {
  ReleaseTarget();
  path = leftPath = rightPath = nullptr;
  levelPath = levelLeftPath = levelRightPath = nullptr;
  lines[0] = lines[1] = lines[2] = nullptr;
}

CPAIDriverPool::CPAIDriverPool() {
  g_pAIDriverPool = this;
}

CPAIDriverPool::~CPAIDriverPool() {
  // Clears the global only if it still points at this pool.
  if (g_pAIDriverPool == this) g_pAIDriverPool = nullptr;
}

AI_Vehicle* CPAIDriverPool::GetDriver(int32_t racerIndex) const {
  if (racerIndex < 0) return nullptr;
  if (racerIndex < kOpponentCount)
    return static_cast<size_t>(racerIndex) < opponents.size()
               ? opponents[static_cast<size_t>(racerIndex)].Get()
               : nullptr;
  // Indices past the opponents go to traffic: kOpponentCount + 2 reads traffic[2], and one past
  // the end gives nullptr.
  const auto i = static_cast<size_t>(racerIndex - kOpponentCount);
  return i < traffic.size() ? traffic[i].Get() : nullptr;
}

void CPAIDriverPool::SetTrackLines(int32_t racerIndex, int32_t kind, CPLine* line) {
  if (AI_Vehicle* driver = GetDriver(racerIndex)) driver->SetTrackLine(kind, line);
}

void CPAIDriverPool::UpdateDriver(int32_t racerIndex, CPSmartPtr<CPGameObject> racer,
                                  const gfx::D3DXVECTOR3& forward, float signedSpeed,
                                  CPSmartPtr<CPGameObject> target, int32_t minimum, int32_t maximum) {
  if (AI_Vehicle* driver = GetDriver(racerIndex))
    driver->Update(std::move(racer), forward, signedSpeed, std::move(target), minimum, maximum);
}

void CPAIDriverPool::ReleaseAll() {
  for (auto* list : {&opponents, &traffic}) {
    // Each driver drops its target, paths and lines before the list is cleared.
    for (const auto& driver : *list) driver->ReleasePaths();
    list->clear();
  }
}
