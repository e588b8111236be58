/*
 * Builds and runs the shooter's enemy paths. Load parses a record's description and its Bezier
 * segments, measures each segment, builds a line strip for display and clones the formation's
 * objects at their start distances. GetPoint turns a distance into a point by walking the segments
 * in order and dividing the remainder by the current segment's length. AddToScene registers the
 * objects with the level and starts a kernel task that calls UpdateFollowers each frame.
 * RemoveFromScene and the destructor stop that task. DirectionAngle and TurnTowards supply the z
 * rotations that paths and homing rockets share.
 */
#include "game/PSpline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PTokenizer.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/kernel/PObjUpdater.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PResourceManager.h"
#include "game/PLevel.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace shooter {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
// The curve is sampled this far apart for the segment length and the
// tangent.
constexpr float kCurveStep = 0.001f;

// Rotation comes first, then translation: with row vectors the object turns about its own origin
// and is then moved to the point.
D3DXMATRIX Placement(float angle, const D3DXVECTOR3& point) {
  D3DXMATRIX rotation, translation;
  gfx::D3DXMatrixRotationZ(&rotation, angle);
  gfx::D3DXMatrixTranslation(&translation, point.x, point.y, point.z);
  return rotation * translation;
}

void PlaceFollower(CPGameObject& object, float angle, const D3DXVECTOR3& point) {
  object.parentMatrix = Placement(angle, point);
  object.verticesFixed = false;
  object.placed = true;
  object.UpdateTransform();
}

// Staggers the object's animation, and its children's, by the offset.
void OffsetAnimations(CPGameObject& object, float offset) {
  // With an animation step of 0.1, the third object (offset 2 × 0.1) restarts its animations 0.2
  // in, and so do its children.
  if (const auto& animation = object.GetCurrentAnimation()) animation->Restart(offset);
  for (const auto& child : object.children)
    if (child) OffsetAnimations(*child, offset);
}

bool IsFinite(const D3DXVECTOR3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

float DirectionAngle(const D3DXVECTOR3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length > 0.0f)) return 0.0f;
  // Examples: (0, 1, 0) gives pi/2, (0, -1, 0) gives -pi/2 and (-1, 0, 0) gives pi. Clamping
  // guards acos against rounding just beyond ±1.
  float angle = std::acos(std::clamp(v.x / length, -1.0f, 1.0f));
  if (v.y < 0.0f) angle = -angle;
  return angle;
}

float TurnTowards(const CPGameObject& object, const D3DXVECTOR3& target, float maxTurn) {
  const D3DXMATRIX& world = object.worldMatrix;
  // Only the x and y of the translation count, because steering happens in the plane.
  const D3DXVECTOR3 position(world._41, world._42, 0.0f);
  const D3DXVECTOR3 localNose(0, -1, 0);
  D3DXVECTOR3 nose;
  gfx::D3DXVec3TransformCoord(&nose, &localNose, &world);
  nose -= position;
  nose.z = 0.0f;
  const D3DXVECTOR3 toTarget(target.x - position.x, target.y - position.y, 0.0f);

  // Adding pi/2 turns a direction angle into the z rotation that points local -y along it. Both
  // values then compare as rotations.
  const float heading = DirectionAngle(nose) + kHalfPi;
  const float wanted = DirectionAngle(toTarget) + kHalfPi;
  // The shorter way round.
  float diff = heading - wanted;
  // Example: a heading of 3.0 and a wanted angle of -3.0 give a diff of 6.0. The below value,
  // -0.28, is shorter, so the result is 3.28, turning through pi rather than back across 0.
  const float below = diff - kTwoPi, above = diff + kTwoPi;
  if (std::fabs(diff) > std::fabs(below) || std::fabs(diff) > std::fabs(above))
    diff = std::fabs(below) <= std::fabs(above) ? below : above;
  // The turn is clamped to maxTurn and keeps its sign. A diff of 1.0 with a maxTurn of 0.05 (2.5
  // rad/s at 0.02 s) turns only 0.05.
  const float step = std::fabs(diff) < maxTurn ? diff : std::copysign(maxTurn, diff);
  return heading - step;
}

D3DXVECTOR3 CPSpline::SPSegment::At(float t) const {
  const float s = 1.0f - t;
  // This is the Bernstein form: t = 0 gives c0 and t = 1 gives c3. A t below 0 extrapolates the
  // curve backwards, which is what negative distances use.
  return c0 * (s * s * s) + c1 * (3.0f * t * s * s) + c2 * (3.0f * t * t * s) + c3 * (t * t * t);
}

CPSpline::CPSpline() : CPGameObject("CPSpline") {
  collision = false;
}

CPSpline::~CPSpline() {
  // The mover holds no reference to the path: it must not run again.
  StopMover();
}

void CPSpline::StopMover() {
  // m_pMover is cleared after the kill, so StopMover can run again without touching an old task.
  if (m_pMover) m_pMover->Kill();
  m_pMover = nullptr;
}

void CPSpline::CollectObjects(ObjectList& list) {
  list.emplace_back(this);
}

void CPSpline::SetCamera(CPSmartPtr<CPPerspectiveCamera> camera) {
  m_pCamera = std::move(camera);
}

bool CPSpline::Load(CPDataFile& file) {
  levelfile::SPLevelPath record;
  std::string error;
  // A record that cannot be read is logged with the file's name and the reader's error, and
  // nothing is built.
  if (!levelfile::ReadPath(file, record, error)) {
    LogPrint(GetLog(), 0, "%s: a damaged path record (%s)\n", file.GetName().c_str(), error.c_str());
    return false;
  }
  return Load(record);
}

bool CPSpline::Load(const levelfile::SPLevelPath& record) {
  staticGeometry = false;
  visible = cfg::splines != 0;

  // The six fields are mesh, count, spacing, speed, mode and animation step. Reading stops at the
  // first missing one, and the rest stay empty and parse as 0, so a missing mode keeps the fixed
  // half-turn.
  std::string fields[6];
  CPTokenizer tokenizer(record.description, kSeparator, true);
  for (std::string& field : fields)
    if (!tokenizer.NextToken(field)) break;
  m_MeshName = fields[0];
  const int32_t count = std::atoi(fields[1].c_str());
  m_fSpacing = static_cast<float>(std::atof(fields[2].c_str()));
  m_fSpeed = static_cast<float>(std::atof(fields[3].c_str()));
  m_nMode = std::atoi(fields[4].c_str());
  m_fAnimationStep = static_cast<float>(std::atof(fields[5].c_str()));

  m_bClosed = record.closed != 0;
  m_Segments.clear();
  m_fTotalLength = 0.0f;
  for (size_t i = 0; i < record.segments.size(); ++i) {
    const auto& p = record.segments[i];
    // The file lists both ends first, then the two handles; x is mirrored.
    SPSegment segment;
    segment.c0 = D3DXVECTOR3(-p[0], p[1], p[2]);
    segment.c3 = D3DXVECTOR3(-p[3], p[4], p[5]);
    segment.c1 = D3DXVECTOR3(-p[6], p[7], p[8]);
    segment.c2 = D3DXVECTOR3(-p[9], p[10], p[11]);
    if (!IsFinite(segment.c0) || !IsFinite(segment.c1) || !IsFinite(segment.c2) || !IsFinite(segment.c3)) {
      LogPrint(GetLog(), 0, "The path \"%s\" has a point that is no number in segment %d; it is left out\n",
               record.description.c_str(), static_cast<int>(i));
      // One non-finite point discards the whole path, including segments already read, so no
      // half-built path remains.
      m_Segments.clear();
      m_fTotalLength = 0.0f;
      return false;
    }
    // The chord, as far as the stepping along the curve reaches.
    for (float t = kCurveStep;; t += kCurveStep) {
      // Only the last sample's value survives. The length is the straight distance from c0 to the
      // point at the last t before 1, not the arc length: a half-circle of radius 5 measures about
      // 10, not 15.7.
      const D3DXVECTOR3 d = segment.At(t) - segment.c0;
      segment.length = gfx::D3DXVec3Length(&d);
      if (t + kCurveStep > 1.0f) break;
    }
    if (!(segment.length > 0.0f))
      LogPrint(GetLog(), 0,
               "Segment %d of the path \"%s\" has no length; objects cross it at its start\n",
               static_cast<int>(i), record.description.c_str());
    m_fTotalLength += segment.length;
    m_Segments.push_back(segment);
  }
  if (m_bClosed && !(m_fTotalLength > 0.0f))
    LogPrint(GetLog(), 0, "The closed path \"%s\" has no length; its objects do not go round\n",
             record.description.c_str());

  // Both steps read the segments, the total length and the fields parsed above, so they come last.
  BuildStrip();
  MakeFollowers(count);

  // The path's box covers the formation at its start: the branch tree
  // brings the path into range and culls it by this box.
  parts.clear();
  // The box is the union of the objects' start boxes from MakeFollowers. With no objects it is a
  // default box.
  parts.emplace_back(new CPObb(gfx::D3DXVECTOR4(boundingBox.centre.x, boundingBox.centre.y, boundingBox.centre.z, 1),
                               gfx::D3DXVECTOR4(boundingBox.halfExtents.x, boundingBox.halfExtents.y,
                                                boundingBox.halfExtents.z, 1)));
  verticesFixed = false;
  placed = true;
  UpdateTransform();
  return true;
}

void CPSpline::BuildStrip() {
  modelVertices.clear();
  worldVertices.clear();
  indices.clear();
  // A path of 1 unit or less gets no strip.
  if (!(m_fTotalLength > 1.0f)) return;
  int32_t units = kMaxStripUnits;
  if (m_fTotalLength - 1.0f < static_cast<float>(kMaxStripUnits)) {
    // Example: a length of 12.4 gives ceil(11.4) = 12 units, running from distance 1 to 13. On an
    // open path, GetPoint leaves the far end of the last unit at the end point.
    units = static_cast<int32_t>(std::ceil(m_fTotalLength - 1.0f));
  } else {
    LogPrint(GetLog(), 0, "The path \"%s\" is %f long; its strip shows only the first %d units\n",
             m_MeshName.c_str(), m_fTotalLength, kMaxStripUnits);
  }
  // One thin triangle per unit of the path: drawn as lines, it traces the
  // path from each unit to the next.
  D3DXVECTOR3 endPoint, endTangent;
  EndPoint(endPoint, endTangent);
  auto vertex = [](const D3DXVECTOR3& p) {
    SPVertex v{};
    v.x = p.x, v.y = p.y, v.z = p.z;
    v.nz = -1.0f;
    v.diffuse = 0xFFFFFFFFu;
    v.specular = 0xFF000000u;
    return v;
  };
  for (int32_t unit = 1; unit <= units; ++unit) {
    const float d = static_cast<float>(unit);
    D3DXVECTOR3 from = endPoint, to = endPoint, tangent;
    GetPoint(d, from, tangent);
    GetPoint(d + 1.0f, to, tangent);
    // Three vertices per unit, with at most kMaxStripUnits units, keep base + 2 within 16-bit
    // indices.
    const auto base = static_cast<uint16_t>(modelVertices.size());
    modelVertices.push_back(vertex(from));
    modelVertices.push_back(vertex(to));
    modelVertices.push_back(vertex(to));
    indices.insert(indices.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
  }
  worldVertices = modelVertices;
  if (CPMaterialManager* materials = GetMaterialManager())
    SetMaterial(materials->GetMaterial(kStripLayer, kStripEffect, {kStripTexture}));
}

void CPSpline::MakeFollowers(int32_t count) {
  m_Followers.clear();
  m_Distances.clear();
  boundingBox = CPBoundingBox();
  // A count of zero or less, from a missing or bad field, leaves no objects and a default box.
  if (count <= 0) return;
  if (count > kMaxFollowers) {
    LogPrint(GetLog(), 0, "The path of \"%s\" asks for %d objects; it gets %d\n", m_MeshName.c_str(), count,
             kMaxFollowers);
    count = kMaxFollowers;
  }
  CPResourceManager* resources = GetResourceManager();
  CPSmartPtr<CPGameObject> mesh =
      resources ? resources->LoadRenderObject(m_MeshName + ".rdf", kMeshLayer) : CPSmartPtr<CPGameObject>();
  if (!mesh) {
    LogPrint(GetLog(), 0, "The path of \"%s\" has no mesh; nothing flies it\n", m_MeshName.c_str());
    return;
  }
  D3DXVECTOR3 endPoint, endTangent;
  EndPoint(endPoint, endTangent);
  for (int32_t i = 0; i < count; ++i) {
    CPSmartPtr<CPGameObject> object = new CPGameObject(kCloneName);
    object->CloneFrom(mesh);
    // Object i starts at i × spacing: a spacing of 2 puts the fourth object at 6. A negative
    // spacing places objects behind the start, on the first segment's extended curve.
    const float distance = static_cast<float>(i) * m_fSpacing;
    // Defaulting to the end point keeps an object that starts past an open path's end at the end.
    D3DXVECTOR3 point = endPoint, tangent = endTangent;
    GetPoint(distance, point, tangent);
    PlaceFollower(*object, FixedAngle(tangent), point);
    // The first object's box replaces the default box so the union starts from a real box.
    if (i == 0)
      boundingBox = object->boundingBox;
    else
      boundingBox.Merge(object->boundingBox);
    OffsetAnimations(*object, static_cast<float>(i) * m_fAnimationStep);
    m_Followers.push_back(object);
    m_Distances.push_back(distance);
  }
}

float CPSpline::FixedAngle(const D3DXVECTOR3& tangent) const {
  // Mode 1 points the nose along the tangent. Every other mode gets pi, including the turning
  // modes at load, before they first steer.
  return m_nMode == kAlongPath ? DirectionAngle(tangent) + kHalfPi : kPi;
}

void CPSpline::EndPoint(D3DXVECTOR3& point, D3DXVECTOR3& tangent) const {
  point = D3DXVECTOR3(0, 0, 0);
  tangent = D3DXVECTOR3(0, 0, 0);
  if (m_Segments.empty()) return;
  const SPSegment& last = m_Segments.back();
  point = last.c3;
  // The tangent runs from just before the end to the end, so it points onwards.
  tangent = last.c3 - last.At(1.0f - kCurveStep);
}

float CPSpline::Wrap(float distance) const {
  // A distance up to the length, or any distance on a path of no length, comes back unchanged.
  if (!(distance > m_fTotalLength) || !(m_fTotalLength > 0.0f)) return distance;
  // The same as subtracting the length until the distance no longer
  // exceeds it, without going round a huge distance step by step.
  const float wrapped = std::fmod(distance, m_fTotalLength);
  // fmod of an exact multiple is 0, and returning the full length instead keeps the range (0,
  // length]. With a length of 10, 25 gives 5 and 30 gives 10.
  return wrapped > 0.0f ? wrapped : m_fTotalLength;
}

bool CPSpline::GetPoint(float distance, D3DXVECTOR3& point, D3DXVECTOR3& tangent) const {
  if (!m_bClosed && m_fTotalLength < distance) return false;
  if (m_bClosed) distance = Wrap(distance);
  for (const SPSegment& segment : m_Segments) {
    // With segment lengths 4 and 6, a distance of 7 passes the first segment and lands at 3 on the
    // second, at t = 0.5. A distance exactly at a segment's end stays on that segment at t = 1.
    if (distance > segment.length) {
      distance -= segment.length;
      continue;
    }
    // A segment of no length is crossed at its start.
    const float t = segment.length > 0.0f ? distance / segment.length : 0.0f;
    point = segment.At(t);
    tangent = segment.At(t + kCurveStep) - point;
    return true;
  }
  return true;
}

void CPSpline::AddToScene(int32_t priority) {
  CPGameObject::AddToScene(priority);
  CPLevel* level = GetLevel();
  // Each object joins the scene and the level's registry of flying enemies at the path's priority.
  for (const auto& object : m_Followers) {
    object->AddToScene(priority);
    if (level) level->AddFollower(this, object);
  }
  // A mover of an earlier entry would move the objects twice a frame.
  StopMover();
  m_pMover = new CPObjUpdater();
  // Each run of the task calls UpdateFollowers on this path.
  m_pMover->SetCallback(this, &CPSpline::UpdateFollowers);
  m_pMover->SetKind(kMoverKind);
  m_pMover->SetPriority(priority);
  // Without a kernel, the task is created but never runs, so nothing moves.
  if (g_pKernel) g_pKernel->AddTask(m_pMover.Get());
}

void CPSpline::RemoveFromScene() {
  CPGameObject::RemoveFromScene();
  // The level may let go of the last reference to this path on the way.
  const CPSmartPtr<CPGameObject> keep(this);
  CPLevel* level = GetLevel();
  for (const auto& object : m_Followers) {
    object->RemoveFromScene();
    if (level) level->DropFollower(this, object.Get());
  }
  StopMover();
}

void CPSpline::UpdateFollowers() {
  // This holds the path for the whole frame, because dropping a follower from the level may
  // release the last reference to it.
  const CPSmartPtr<CPGameObject> keep(this);
  const float dt = g_FrameDelta;
  CPLevel* level = GetLevel();
  const D3DXVECTOR3 player = level ? level->GetPlayerPosition() : D3DXVECTOR3(0, 0, 0);
  CPRender* render = GetRender();
  const CPSmartPtr<CPRenderBlock> frame = render ? render->GetRenderBlock() : CPSmartPtr<CPRenderBlock>();
  D3DXVECTOR3 endPoint, endTangent;
  EndPoint(endPoint, endTangent);

  // i advances only when the object stays on the path. After an erase, the next object moves into
  // slot i and is handled in the following pass.
  for (size_t i = 0; i < m_Followers.size();) {
    const CPSmartPtr<CPGameObject> object = m_Followers[i];
    // Taken by reference so the advanced distance is stored back. m_Distances stays aligned with
    // m_Followers by index.
    float& distance = m_Distances[i];
    // A speed of 8 at a 0.02 s frame moves each object 0.16 along the path.
    distance += dt * m_fSpeed;
    // Past the end of an open path the object is drawn at the end in its
    // last frame.
    D3DXVECTOR3 point = endPoint, tangent = endTangent;
    GetPoint(distance, point, tangent);
    float angle;
    // Turning modes steer towards the player by at most rate × dt and ignore the tangent. The fast
    // rate at 0.02 s gives 0.05 radians per frame.
    if (m_nMode == kTurnFast || m_nMode == kTurnSlow)
      angle = TurnTowards(*object, player, dt * (m_nMode == kTurnFast ? kTurnFastRate : kTurnSlowRate));
    else
      angle = FixedAngle(tangent);
    PlaceFollower(*object, angle, point);
    // Only objects whose box the camera sees are queued. Without a render block or a camera, none
    // are drawn.
    if (frame && m_pCamera && m_pCamera->IsBoxVisible(object->boundingBox.minimum, object->boundingBox.maximum))
      frame->AddObjectTree(object);

    // An object exactly at the end stays for one more frame.
    if (!(distance > m_fTotalLength)) {
      ++i;
    } else if (m_bClosed) {
      distance = Wrap(distance);
      ++i;
    } else {
      // The local reference keeps the object alive while it leaves the level and the scene. Both
      // vectors are then erased at the same index.
      if (level) level->DropFollower(this, object.Get());
      object->RemoveFromScene();
      m_Followers.erase(m_Followers.begin() + static_cast<std::ptrdiff_t>(i));
      m_Distances.erase(m_Distances.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void CPSpline::RemoveFollower(const CPGameObject* object) {
  const auto found = std::find_if(m_Followers.begin(), m_Followers.end(),
                                  [object](const CPSmartPtr<CPGameObject>& f) { return f.Get() == object; });
  if (found == m_Followers.end()) return;
  const CPSmartPtr<CPGameObject> keep = *found;
  keep->RemoveFromScene();
  // The distance is erased by index before the follower, because erasing the follower first would
  // invalidate the iterator used to find that index.
  m_Distances.erase(m_Distances.begin() + (found - m_Followers.begin()));
  m_Followers.erase(found);
}

}  // namespace shooter
