// Script functions on scene objects (find, show, place, turn, measure,
// clone, animate) and on the level's track path (its points, and the path
// point nearest a position with the track's direction there).
#include <cstdint>
#include <string>

#include "engine/core/PGameObject.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PSpline.h"
#include "engine/script/PLuaScript.h"
#include "platform/gfx/D3DX9Math.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"

using gfx::D3DXMATRIX;
using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

namespace racingscript {

namespace {

constexpr const char* kGameObject = "game object";
// A path point matches a position within this distance in the ground plane
// (compared squared).
constexpr float kPathMatchDistance = 20.0f;
// The half side of the square the nearest-line search looks in.
constexpr float kPathSearchHalfSide = 20.0f;
constexpr float kHalfPi = 1.5707964f;
// The third result of GetClosestLineCenter: scripts read it as the middle of
// the road across.
constexpr float kRoadMiddle = 0.5f;

CPGameObject* GameObjectArg(lua_State* L, int index) {
  return ObjectArg<CPGameObject>(L, index, kGameObject);
}

void PushNils(lua_State* L, int count) {
  for (int i = 0; i < count; ++i) lua_pushnil(L);
}

void PushVector(lua_State* L, const D3DXVECTOR3& v) {
  PushNumber(L, v.x);
  PushNumber(L, v.y);
  PushNumber(L, v.z);
}

// The level's track path with lines, or null.
CPSpline* PathWithLines() {
  CPLevel* level = GetLevel();
  if (level == nullptr || !level->pathSpline) return nullptr;
  CPSpline* path = level->pathSpline.Get();
  return path->GetFirstLine() != nullptr ? path : nullptr;
}

// `steps` links along the ring by `link`. A ring repeats every line count
// steps, so a script's large count costs no more than one round.
CPLine* Walk(const CPSpline& path, CPLine* line, int64_t steps, CPLine* CPLine::*link) {
  const int64_t lines = static_cast<int64_t>(path.GetLines().size());
  for (int64_t i = 0, n = lines > 0 ? steps % lines : 0; i < n && line != nullptr; ++i) line = line->*link;
  return line;
}

}  // namespace

// The object of that name under the parent, with a reference for the
// script; a null handle (not nil) when there is none.
int FindObject(lua_State* L) {
  CPGameObject* parent = GameObjectArg(L, 1);
  const std::string name = RequiredStringArg(L, 2);
  CPSmartPtr<CPGameObject> found = parent ? parent->FindChild(name) : nullptr;
  if (found) found->AddRef();
  PushObject(L, found.Get());
  return 1;
}

int SetObjectVisible(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  const bool visible = BoolArg(L, 2);
  if (object) object->visible = visible;
  return 0;
}

int IsRigid(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  PushBool(L, object && object->physicData && object->physicData->rigidBody != nullptr);
  return 1;
}

// An animation of the same name that already plays keeps playing.
int StartAnimation(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  SPAnimationRequest request;
  request.name = StringArg(L, 2);
  request.speed = 1.0f;
  request.loopLimit = IntArg(L, 3);
  request.script = ObjectArg<CPLuaScript>(L, 4, "script");
  request.reportFrame = -1;
  request.delay = 0.0f;
  if (object) object->SetAnimation(request, false);
  return 0;
}

// The world transform is rebuilt at once, so a following GetPosition,
// GetBBoxInfo or CheckVisible sees the new place.
int SetPosition(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  const D3DXVECTOR3 point(FloatArg(L, 2), FloatArg(L, 3), FloatArg(L, 4));
  if (object == nullptr) return 0;
  object->SetPosition(point);
  object->UpdateTransform();
  return 0;
}

int GetPosition(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  if (object == nullptr) {
    PushNils(L, 3);
    return 3;
  }
  PushVector(L, object->GetPosition());
  return 3;
}

// The centre, minimum and maximum of the object's box (its own box and its
// children's).
int GetBBoxInfo(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  if (object == nullptr) {
    PushNils(L, 9);
    return 9;
  }
  const CPBoundingBox& box = object->GetRenderBox();
  PushVector(L, box.centre);
  PushVector(L, box.minimum);
  PushVector(L, box.maximum);
  return 9;
}

// Angles in radians about x, then y, then z (row vectors: x turns first).
int SetRotation(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  D3DXMATRIX x, y, z, xy, xyz;
  gfx::D3DXMatrixRotationX(&x, FloatArg(L, 2));
  gfx::D3DXMatrixRotationY(&y, FloatArg(L, 3));
  gfx::D3DXMatrixRotationZ(&z, FloatArg(L, 4));
  gfx::D3DXMatrixMultiply(&xy, &x, &y);
  gfx::D3DXMatrixMultiply(&xyz, &xy, &z);
  D3DXQUATERNION rotation;
  gfx::D3DXQuaternionRotationMatrix(&rotation, &xyz);
  if (object == nullptr) return 0;
  object->SetRotation(rotation);
  object->UpdateTransform();
  return 0;
}

// A copy of the prototype, named after it, not in the scene, with a
// reference for the script; the null handle without a prototype.
int Clone(lua_State* L) {
  CPGameObject* prototype = GameObjectArg(L, 1);
  if (prototype == nullptr) {
    PushObject(L, nullptr);
    return 1;
  }
  CPSmartPtr<CPGameObject> copy = new CPGameObject(prototype->name);
  copy->CloneFrom(CPSmartPtr<CPGameObject>(prototype));
  copy->AddRef();
  PushObject(L, copy.Get());
  return 1;
}

// Whether the race camera's first view may see the object's collision box.
int CheckVisible(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  CPLevel* level = GetLevel();
  bool visible = false;
  if (object && level && level->camera) {
    if (CPSmartPtr<CPPerspectiveCamera> view = level->camera->GetView()) {
      const CPBoundingBox& box = object->GetCollisionBox();
      visible = view->IsBoxVisible(box.minimum, box.maximum);
    }
  }
  PushBool(L, visible);
  return 1;
}

// The track has one path line.
int GetSplineLineCount(lua_State* L) {
  PushNumber(L, 1);
  return 1;
}

// The centre of path point i: point 0 and then i links back along the ring
// (wrapping). Nothing without a level or a path.
int GetSplineLinePoint(lua_State* L) {
  const int32_t index = IntArg(L, 1);
  CPSpline* path = PathWithLines();
  if (path == nullptr) return 0;
  const CPLine* line = Walk(*path, path->GetFirstLine(), index > 0 ? index : 0, &CPLine::previous);
  if (line == nullptr) return 0;
  PushVector(L, line->centre);
  return 3;
}

// (x, y, _, k): the first path point within 20 units of (x, y), searched
// from point 1 back round the ring (point 0 is never tested), moved k points
// ahead in the driving order (back for k < 0); its centre x and y, 0.5, and
// the direction of the track there turned a quarter back. Nothing when no
// point matches or without a path.
int GetClosestLineCenter(lua_State* L) {
  const float x = FloatArg(L, 1);
  const float y = FloatArg(L, 2);
  const int32_t offset = IntArg(L, 4);
  CPSpline* path = PathWithLines();
  if (path == nullptr) return 0;

  CPLine* first = path->GetFirstLine();
  CPLine* match = nullptr;
  const size_t limit = path->GetLines().size();
  size_t walked = 0;
  for (CPLine* line = first->previous; line && line != first && walked < limit;
       line = line->previous, ++walked) {
    const float dx = line->centre.x - x;
    const float dy = line->centre.y - y;
    if (dx * dx + dy * dy < kPathMatchDistance * kPathMatchDistance) {
      match = line;
      break;
    }
  }
  if (match == nullptr) return 0;

  CPLine* point = offset > 0 ? Walk(*path, match, offset, &CPLine::next)
                             : Walk(*path, match, -static_cast<int64_t>(offset), &CPLine::previous);
  if (point == nullptr) return 0;

  float halfSide = kPathSearchHalfSide;
  CPLine* cursor = point;
  const float angle = path->FindClosestLine(point->centre, halfSide, 0, cursor);
  PushNumber(L, point->centre.x);
  PushNumber(L, point->centre.y);
  PushNumber(L, kRoadMiddle);
  PushNumber(L, angle - kHalfPi);
  return 4;
}

}  // namespace racingscript
