// Putting a car that left the track back on it, the racer's shadow, and
// its drawing with the shadow decal and the respawn fade.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PResourceManager.h"
#include "engine/scene/PSpline.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PCamera.h"
#include "racing/world/PKitBody.h"
#include "racing/world/PLevel.h"
#include "racing/world/PPhysicWorld.h"

using gfx::D3DXMATRIX;
using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kFallingSpeed = -5.0f;
constexpr float kFallingRatio = 1.5f;
constexpr float kUpright = 0.0001f;
// Rolled further than 70 degrees.
constexpr float kRolledOver = 1.2217305f;
constexpr float kRespawnCooldown = 1.0f;
constexpr float kLineSearch = 20.0f;
// Another car this near a candidate point takes it.
constexpr float kTakenRadius = 5.0f;
constexpr float kDropHeight = 2.0f;
constexpr const char* kShadowMesh = "shadow.rdf";
constexpr const char* kShadowEffect = "shadow.fx";
constexpr int32_t kShadowLayer = 120;
// The decal is cut only for cars within 100 units of what the camera looks at.
constexpr float kDecalDistanceSquared = 10000.0f;
// The screen goes black in 0.1 s and comes back in 0.4 s.
constexpr float kFadeOutTime = 0.1f;
constexpr float kFadeOutRate = 10.0f;
constexpr float kFadeInTime = 0.4f;
constexpr float kFadeInRate = 2.5f;

bool BoxesOverlap(const CPBoundingBox& a, const CPBoundingBox& b) {
  return std::fabs(a.centre.x - b.centre.x) <= a.halfExtents.x + b.halfExtents.x &&
         std::fabs(a.centre.y - b.centre.y) <= a.halfExtents.y + b.halfExtents.y &&
         std::fabs(a.centre.z - b.centre.z) <= a.halfExtents.z + b.halfExtents.z;
}

// The track's heading at the point (reversed tracks run the other way);
// the cursor becomes the line found.
float TrackHeading(CPLevel& level, const D3DXVECTOR3& point, CPLine*& line) {
  float size = kLineSearch;
  const float angle = level.pathSpline->FindClosestLine(point, size, 0, line);
  return angle + (level.reversed ? kPi : 0.0f);
}

D3DXQUATERNION FacingAlong(float heading) {
  D3DXQUATERNION q;
  const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
  gfx::D3DXQuaternionRotationAxis(&q, &up, heading + kPi / 2.0f);
  return q;
}

// The level triangles under the car, with their corners copied out of the
// collision world so the decal needs only what the car touches.
struct SPGroundCopy {
  SPGroundQuery query;
  std::vector<D3DXVECTOR3> vertices;
  std::vector<int32_t> indices;
};

void CopyGround(const CPPhysicData& holder, SPGroundCopy& out) {
  const CPPhysicWorld* world = GetRacePhysicWorld();
  if (!world) return;
  const int32_t count = std::min(holder.GetContactCount(), SPGroundQuery::kMaxTriangles);
  const int32_t* contacts = holder.GetContactTriangles();
  for (int32_t k = 0; k < count; ++k) {
    const int32_t triangle = contacts[k];
    if (triangle < 0 || triangle >= world->GetTriangleCount()) continue;
    const phys::Triangle& t = world->GetTriangles()[triangle];
    bool inside = true;
    for (int32_t corner : t.indices) inside = inside && corner >= 0 && corner < world->GetVertexCount();
    if (!inside) continue;
    out.query.triangles[out.query.count++] = static_cast<int32_t>(out.indices.size() / 3);
    for (int32_t corner : t.indices) {
      const phys::Vec3& v = world->GetVertices()[corner];
      out.indices.push_back(static_cast<int32_t>(out.vertices.size()));
      out.vertices.emplace_back(v.x, v.y, v.z);
    }
  }
  out.query.vertices = out.vertices.data();
  out.query.vertexCount = static_cast<int32_t>(out.vertices.size());
  out.query.indices = out.indices.data();
  out.query.indexCount = static_cast<int32_t>(out.indices.size());
}

// The flag the level loader sets on what it places: on the object and on
// every level of detail after the object itself, and on theirs in turn.
// The children keep the flags they were loaded with.
void SetFlagRecursive(CPGameObject& object) {
  object.staticGeometry = true;
  for (size_t i = 1; i < object.GetLodCount(); ++i) {
    CPGameObject* lod = object.GetLodObject(i);
    if (lod && lod != &object) SetFlagRecursive(*lod);
  }
}

}  // namespace

void CPPlayer::Respawn(bool force) {
  const gfx::D3DXVECTOR4 v = GetCarVector();
  const bool falling = (v.x * v.x + v.y * v.y) * kFallingRatio < v.z * v.z && v.z < kFallingSpeed;

  D3DXMATRIX rotation;
  gfx::D3DXMatrixRotationQuaternion(&rotation, &GetRotation());
  const D3DXVECTOR3 down(0.0f, 0.0f, -1.0f);
  D3DXVECTOR3 turned;
  gfx::D3DXVec3TransformNormal(&turned, &down, &rotation);
  gfx::D3DXVec3Normalize(&turned, &turned);
  const float c = -turned.z;
  const float tilt = std::fabs(c) < kUpright ? 0.0f : std::acos(std::min(c, 1.0f));

  if (locked || respawnCooldown > 0.0f) return;
  // A car that touches no level triangle is off the road.
  const bool offRoad = !physicData || physicData->GetContactCount() == 0;
  if (!offRoad && !force && !falling && !(std::fabs(tilt) > kRolledOver)) return;
  CPLevel* level = GetLevel();
  if (!level || !level->pathSpline || !level->pathSpline->GetFirstLine()) return;

  respawnCooldown = kRespawnCooldown;
  const bool viewed = level->viewedRacer == this;
  if (viewed) {
    fadeTime = 0.0f;
    fadeOut = true;
    fadeIn = false;
  }

  CPLine* line = level->pathSpline->GetFirstLine();
  float heading = TrackHeading(*level, GetPosition(), line);
  if (viewed && level->camera) level->camera->SetHeading(heading);

  if (phys::RigidBody* body = CPKitBody::RigidBodyOf(physicData.Get())) {
    const D3DXVECTOR3& at = GetPosition();
    body->SetForce(phys::Vec3{}, phys::Vec3{at.x, at.y, at.z, 0.0f});
    body->SetTorque(phys::Vec3{});
    body->SetAngularMomentum(phys::Vec3{});
    body->SetVelocity(phys::Vec3{});
  }

  // The first of the line's start, centre and end that no other car takes;
  // the end when all are taken.
  const CPBoundingBox& mine = GetRenderBox();
  auto taken = [&](const D3DXVECTOR3& point) {
    auto takes = [&](const CPPlayer* other) {
      if (!other || other == this) return false;
      const CPBoundingBox& theirs = other->GetRenderBox();
      return BoxesOverlap(theirs, mine) || theirs.IntersectsSphere(point, kTakenRadius);
    };
    for (const auto& racer : level->racers)
      if (takes(racer.Get())) return true;
    return takes(level->viewedRacer);
  };
  D3DXVECTOR3 place = line->b;
  for (const D3DXVECTOR3& candidate : {line->a, line->centre, line->b})
    if (!taken(candidate)) {
      place = candidate;
      break;
    }

  SetPosition(place + D3DXVECTOR3(0.0f, 0.0f, kDropHeight));
  heading = TrackHeading(*level, GetPosition(), line);
  if (viewed && level->camera) level->camera->SetHeading(heading);
  SetRotation(FacingAlong(heading));
  UpdateTransform();
}

bool CPPlayer::CreateShadow() {
  wrecked = false;
  deathReported = false;
  CPResourceManager* resources = GetResourceManager();
  shadowObject = resources ? resources->LoadRenderObject(kShadowMesh, kShadowLayer) : nullptr;
  if (!shadowObject) return true;

  const CPCar* car = GetCar();
  if (CPMaterialManager* materials = GetMaterialManager())
    if (CPRenderObject* mesh = shadowObject->GetRenderObject())
      mesh->SetMaterial(
          materials->GetMaterial(kShadowLayer, kShadowEffect, {car ? car->shadowName : std::string()}));

  shadowObject->physicData = nullptr;
  shadowObject->visible = true;
  SetFlagRecursive(*shadowObject);
  if (CPRenderObject* mesh = shadowObject->GetRenderObject()) mesh->SetBaked(false);
  return true;
}

void CPPlayer::Draw(CPSmartPtr<CPRenderBlock> block, CPSmartPtr<CPCamera> camera) {
  CPSmartPtr<CPPerspectiveCamera> view = camera ? camera->GetView() : nullptr;
  const CPBoundingBox& box = GetRenderBox();
  if (block && view && view->IsBoxVisible(box.minimum, box.maximum)) {
    block->AddObjectTree(CPSmartPtr<CPGameObject>(this));
    const D3DXVECTOR3 apart = view->m_vTarget - GetPosition();
    if (shadowObject && apart.x * apart.x + apart.y * apart.y + apart.z * apart.z < kDecalDistanceSquared) {
      if (CPRender* render = GetRender()) {
        SPGroundCopy ground;
        if (physicData) CopyGround(*physicData, ground);
        render->AddBoxDecal(shadowObject, &worldMatrix, ground.query);
      }
      block->AddObjectTree(shadowObject);
    }
  }
  const CPLevel* level = GetLevel();
  if (level && level->viewedRacer == this) RunFade();
}

void CPPlayer::RunFade() {
  CPRender* render = GetRender();
  auto fade = [render](float visible) {
    if (render) render->SetFade(visible);
  };
  // The fade-in runs first, so a fade-out that ends here starts it in the
  // next frame.
  if (fadeIn) {
    fadeTime += g_FrameDelta;
    fade(fadeTime * kFadeInRate);
    if (fadeTime >= kFadeInTime) {
      fadeOut = false;
      fadeIn = false;
      fade(1.0f);
    }
  }
  if (fadeOut) {
    fadeTime += g_FrameDelta;
    fade((kFadeOutTime - fadeTime) * kFadeOutRate);
    if (fadeTime >= kFadeOutTime) {
      fadeOut = false;
      fadeIn = true;
      fade(0.0f);
      fadeTime = 0.0f;
    }
  }
}
