// The race level's segment and sphere queries: aiming, picking and the
// weapons' hits. Each combines the level's spatial tree with the level's
// own object lists and the racers.
#include <cmath>
#include <utility>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelBranch.h"

using gfx::D3DXVECTOR3;

namespace {

// The queries look at the level's object lists only within this many units
// of the player (in the ground plane), where aiming and hits matter.
constexpr float kNearPlayer = 10.0f;

// Whether the segment meets the 2 kNearPlayer square around the point in
// the ground plane: a separating-axis test of the segment (its midpoint and
// half extent) against the square's two axes and the segment's normal.
bool PassesNear(const CPRayQuery& query, const D3DXVECTOR3& point) {
  const float half = query.distance * 0.5f;
  const D3DXVECTOR3 middle = query.origin + query.direction * half;
  const D3DXVECTOR3 d = point - middle;
  const D3DXVECTOR3& dir = query.direction;
  return std::fabs(d.x) <= std::fabs(dir.x) * half + kNearPlayer &&
         std::fabs(d.y) <= std::fabs(dir.y) * half + kNearPlayer &&
         std::fabs(d.x * dir.y - d.y * dir.x) <= kNearPlayer * (std::fabs(dir.x) + std::fabs(dir.y));
}

// The cell index of a coordinate, clamped into [0, cells - 1].
int32_t CellOf(float coordinate, float levelSize, int32_t cells) {
  const float at = (coordinate + levelSize * 0.5f) * CPLevel::kCellScale;
  if (!(at > 0.0f)) return 0;  // also a coordinate that is not a number
  if (at >= static_cast<float>(cells - 1)) return cells - 1;
  return static_cast<int32_t>(at);
}

}  // namespace

bool CPLevel::CrossRay(CPRayQuery& query, D3DXVECTOR3& point, bool withPlayer) {
  bool hit = false;
  if (cfg::quadlevels == 0 && branchTree) hit = branchTree->IntersectSegment(query);
  if (player && PassesNear(query, player->GetPosition())) {
    if (withPlayer && player->IntersectSegment(query)) hit = true;
    // Every object is tested, so the nearest hit ends in the query.
    for (const auto& object : objects)
      if (object && object->IntersectSegment(query)) hit = true;
    for (const auto& object : nitroPads)
      if (object && object->IntersectSegment(query)) hit = true;
  }
  point = query.origin + query.direction * query.distance;
  return hit;
}

bool CPLevel::CrossPlayerRay(CPRayQuery& query, D3DXVECTOR3& point) {
  return CrossRay(query, point, false);
}

bool CPLevel::CrossInterfaceRay(CPRayQuery& query, D3DXVECTOR3& point) {
  return CrossRay(query, point, true);
}

bool CPLevel::HitsRacer(CPRayQuery& query) {
  for (const auto& racer : racers)
    if (racer && racer->IntersectSegment(query)) return true;
  return viewedRacer && viewedRacer->IntersectSegment(query);
}

void CPLevel::SetWeaponPos(const D3DXVECTOR3& aim, CPSmartPtr<CPGameObject> target) {
  if (player) player->UpdateWeapon(aim, std::move(target));
}

void CPLevel::CollectObjectsNear(const D3DXVECTOR3& centre, float radius, std::vector<CPGameObject*>& out) {
  if (cfg::quadlevels == 0 && branchTree) branchTree->CollectNear(centre, radius, out);
  if (!player) {
    for (const auto& object : nitroPads)
      if (object && object->GetCollisionBox().IntersectsSphere(centre, radius)) out.push_back(object.Get());
    return;
  }
  const D3DXVECTOR3 at = player->GetPosition();
  if (player->GetCollisionBox().IntersectsSphere(centre, radius)) out.push_back(player.Get());
  if (std::fabs(at.x - centre.x) < radius + kNearPlayer &&
      std::fabs(at.y - centre.y) < radius + kNearPlayer) {
    for (const auto& object : objects)
      if (object && object->GetCollisionBox().IntersectsSphere(centre, radius)) out.push_back(object.Get());
  }
  if (gridWidth > 0 && gridHeight > 0 &&
      grid.size() >= static_cast<size_t>(gridWidth) * static_cast<size_t>(gridHeight)) {
    const int32_t x0 = CellOf(at.x - kNearPlayer, levelWidth, gridWidth);
    const int32_t x1 = CellOf(at.x + kNearPlayer, levelWidth, gridWidth);
    const int32_t y0 = CellOf(at.y - kNearPlayer, levelHeight, gridHeight);
    const int32_t y1 = CellOf(at.y + kNearPlayer, levelHeight, gridHeight);
    for (int32_t x = x0; x <= x1; ++x)
      for (int32_t y = y0; y <= y1; ++y)
        for (const auto& object : grid[static_cast<size_t>(gridHeight) * x + y])
          if (object && object->GetCollisionBox().IntersectsSphere(centre, radius))
            out.push_back(object.Get());
  }
  for (const auto& object : nitroPads)
    if (object && object->GetCollisionBox().IntersectsSphere(centre, radius)) out.push_back(object.Get());
}
