/*
 * Turns a road mesh into a ground-plane grid of triangle lists and answers the physics simulator's
 * terrain and ground-height queries from it. It also owns the simulator: the kit bodies in
 * m_Bodies wrap simulator bodies and are tied to the physics-data holders that point back at them.
 * Update advances the simulator and copies each live rigid body's pose onto its game object. The
 * collision callback turns car hits into dents, sparks and a slam sound. Create must run before
 * any body is made, BuildGrid before terrain queries find anything, and ReleaseSimulator clears
 * every holder's handles before the simulator goes.
 */
#include "racing/world/PPhysicWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PLog.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PEffectDesc.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PRenderObject.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "platform/win/Random.h"
#include "racing/physics/PCar.h"
#include "racing/physics/PEffectCount.h"
#include "racing/physics/PKitMath.h"
#include "racing/physics/PPhysicData.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"

using gfx::D3DXVECTOR2;
using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

namespace {

// x and y of a - b: the cross product's sign and the collinear tests work
// in the ground plane only.
float Cross2(const D3DXVECTOR3& d, const D3DXVECTOR3& w) {
  // A positive result means w lies counterclockwise of d: d = (1, 0) and w = (0, 1) give 1 * 1 - 0
  // * 0 = 1.
  return d.x * w.y - d.y * w.x;
}

// Exact equality with no tolerance, so ClassifyPoint reports an origin or destination only for
// bit-equal coordinates.
bool SamePoint(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The cell index of a grid coordinate, clamped to [0, count - 1]; a value
// that is not a number goes to 0.
int32_t CellIndex(float offset, int32_t count) {
  const float f = offset * CPPhysicWorld::kInverseCellSize;
  // Negative offsets and a grid of no cells both give 0; with count 5, f = 2.7 gives 2 and f = 7
  // gives 4.
  if (count <= 0 || !(f >= 0.0f)) return 0;
  if (f >= static_cast<float>(count - 1)) return count - 1;
  return static_cast<int32_t>(f);
}

}  // namespace

// Places p against the directed segment a to b: left or right by the ground-plane cross sign, and
// if collinear then behind, beyond, at an end or between. With a = (0,0), b = (2,0): p = (3,0) has
// w.x * d.x = 6 and |w| = 3 > 2, so it is BEYOND; p = (-1,0) is BEHIND; p = a is ORIGIN. The
// length test uses full 3D lengths, z included.
EPointClass ClassifyPoint(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = b - a;
  const D3DXVECTOR3 w = p - a;
  const float s = Cross2(d, w);
  if (s > 0.0f) return POINT_LEFT;
  if (s < 0.0f) return POINT_RIGHT;
  if (w.x * d.x < 0.0f || w.y * d.y < 0.0f) return POINT_BEHIND;
  if (gfx::D3DXVec3Length(&d) < gfx::D3DXVec3Length(&w)) return POINT_BEYOND;
  if (SamePoint(p, a)) return POINT_ORIGIN;
  if (SamePoint(p, b)) return POINT_DESTINATION;
  return POINT_BETWEEN;
}

bool PointInTriangle(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
  // No edge may have p strictly on its left, so a point on an edge (collinear, never LEFT) counts
  // as inside.
  const bool counterClockwise = ClassifyPoint(p, a, b) != POINT_LEFT &&
                                ClassifyPoint(p, b, c) != POINT_LEFT && ClassifyPoint(p, c, a) != POINT_LEFT;
  if (counterClockwise) return true;
  // The same test with the edges reversed, so either winding of a, b, c accepts its inside points.
  return ClassifyPoint(p, c, b) != POINT_LEFT && ClassifyPoint(p, a, c) != POINT_LEFT &&
         ClassifyPoint(p, b, a) != POINT_LEFT;
}

bool SegmentsIntersect(const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, const D3DXVECTOR3& p3,
                       const D3DXVECTOR3& p4) {
  // Cheap rejection first: segments whose x or y ranges do not overlap cannot cross.
  if (std::max(p1.x, p2.x) < std::min(p3.x, p4.x) || std::max(p3.x, p4.x) < std::min(p1.x, p2.x) ||
      std::max(p1.y, p2.y) < std::min(p3.y, p4.y) || std::max(p3.y, p4.y) < std::min(p1.y, p2.y))
    return false;
  const D3DXVECTOR3 P = p2 - p1;
  const D3DXVECTOR3 Q = p3 - p4;
  const D3DXVECTOR3 R = p1 - p3;
  const float f = P.x * Q.y - Q.x * P.y;
  // Parallel segments, collinear overlapping ones included, are reported as not crossing.
  if (f == 0.0f) return false;
  // d is the first segment's share of R across Q's direction. (Taken with
  // the other sign, crossing segments would test as apart.)
  const float d = R.x * P.y - R.y * P.x;
  const float e = R.y * Q.x - R.x * Q.y;
  // d and e are the two crossing parameters scaled by f, so no division is needed. Example:
  // (0,0)-(2,0) against (1,-1)-(1,1) gives P = (2,0), Q = (0,-2), R = (-1,1), f = -4, d = -2, e =
  // -2; f < 0, so -d = 2 and -e = 2 both lie in [0, 4] and the segments cross at their midpoints.
  // Touching endpoints count as crossing.
  if (f > 0.0f) return d >= 0.0f && d <= f && e >= 0.0f && e <= f;
  return -d >= 0.0f && -d <= -f && -e >= 0.0f && -e <= -f;
}

// Ground-plane overlap of an axis-aligned rectangle and a triangle; the rectangle test reads r0 as
// the low corner, r1 as (high x, low y) and r2 as (low x, high y), the layout BuildGrid passes.
bool TriangleOverlapsRect(const D3DXVECTOR3& r0, const D3DXVECTOR3& r1, const D3DXVECTOR3& r2,
                          const D3DXVECTOR3& r3, const D3DXVECTOR3& t0, const D3DXVECTOR3& t1,
                          const D3DXVECTOR3& t2) {
  // A triangle vertex inside the rectangle, edges included.
  for (const D3DXVECTOR3* v : {&t0, &t1, &t2})
    if (r0.x <= v->x && v->x <= r1.x && r0.y <= v->y && v->y <= r2.y) return true;
  // A rectangle corner inside the triangle covers a triangle that encloses the cell.
  for (const D3DXVECTOR3* r : {&r0, &r1, &r2, &r3})
    if (PointInTriangle(*r, t0, t1, t2)) return true;
  const D3DXVECTOR3* edges[4][2] = {{&r0, &r1}, {&r1, &r3}, {&r2, &r3}, {&r2, &r0}};
  const D3DXVECTOR3* sides[3][2] = {{&t0, &t1}, {&t1, &t2}, {&t2, &t0}};
  // Otherwise only crossing edges remain; each of the 12 edge pairs is tested.
  for (const auto& edge : edges)
    for (const auto& side : sides)
      if (SegmentsIntersect(*edge[0], *edge[1], *side[0], *side[1])) return true;
  return false;
}

CPPhysicWorld* GetRacePhysicWorld() {
  // Null when the engine's physics world is absent or of another type.
  return dynamic_cast<CPPhysicWorld*>(GetPhysicWorld());
}

CPPhysicWorld::CPPhysicWorld() = default;

CPPhysicWorld::~CPPhysicWorld() {
  // Clears every holder's handles into this world before its bodies and simulator are destroyed.
  ReleaseSimulator();
}

void CPPhysicWorld::Update() {
  // Does nothing until Create has made a simulator.
  if (!m_pSimulator) return;
  m_pSimulator->Advance(g_FrameDelta);
  FollowBodies();
}

void CPPhysicWorld::FollowBodies() {
  for (const std::unique_ptr<CPKitBody>& kit : m_Bodies) {
    CPPhysicData* holder = kit->GetHolder();
    // Animated bodies follow their objects, never the other way round; a
    // body its holder let go of (retired, replaced) leads nothing.
    if (!holder || holder->rigidBody != kit.get() || !kit->IsActive()) continue;
    CPGameObject* owner = holder->GetOwner();
    if (!owner) continue;
    const phys::Body* body = kit->GetBody();
    const phys::Vec3 p = body->GetPos();
    const phys::Quat q = body->GetRotation();
    // The kit's quaternion turns a local point the way D3DX's does, so its
    // rotation matrix is the one the object builds from the same numbers.
    owner->TakeBodyPose(D3DXVECTOR3(p.x, p.y, p.z), D3DXQUATERNION(q.x, q.y, q.z, q.w));
    // Rebuilds the object's transform from the pose just taken, so its world matrix matches the
    // body this frame.
    owner->UpdateTransform();
  }
}

void CPPhysicWorld::Detach(CPKitBody& body) {
  // Clearing the user data makes OnCollision and QueryTerrainTriangles find no owner for this
  // body; clearing the holder makes FollowBodies and ForgetHolder skip it. The body itself stays
  // in m_Bodies and in the simulator.
  body.SetActive(false);
  body.GetBody()->SetUserData(nullptr);
  body.SetHolder(nullptr);
}

void CPPhysicWorld::ForgetHolder(CPPhysicData* holder) {
  // The loop does not stop at the first match, so both a rigid and an animated body of the same
  // holder are detached.
  for (const std::unique_ptr<CPKitBody>& body : m_Bodies) {
    if (body->GetHolder() != holder) continue;
    Detach(*body);
    // A controller handle is valid while its world lives (a world that goes
    // empties it), and this one was made on this world's body.
    if (holder->controller && holder->controller->GetRigidBody() == body->GetRigidBody()) {
      holder->controller->SetCallback(nullptr);
      holder->controller = nullptr;
    }
  }
}

void CPPhysicWorld::ReleaseSimulator() {
  // Nothing may hold a handle of the simulator once it is gone.
  for (CPCar* car : m_Cars) car->DropBody();
  m_Cars.clear();
  for (const std::unique_ptr<CPKitBody>& body : m_Bodies) {
    CPPhysicData* holder = body->GetHolder();
    if (!holder) continue;
    // A holder slot is cleared only if it still points at this kit body; holder pointers must be
    // gone before m_Bodies is cleared, since they point into it.
    if (holder->rigidBody == body.get()) holder->rigidBody = nullptr;
    if (holder->animatedBody == body.get()) holder->animatedBody = nullptr;
    holder->controller = nullptr;
    for (SPPhysicGeometry& geometry : holder->GetGeometries()) geometry.geometry = nullptr;
  }
  m_RetiredBodies.clear();
  // Retired entries hold simulator bodies, so they are dropped before the simulator is reset.
  m_pSimulator.reset();
  m_Bodies.clear();
}

void CPPhysicWorld::ClearGrid() {
  // shrink_to_fit hands the memory back; with m_Grid empty, GetCell returns its shared empty cell
  // and QueryTerrainTriangles returns at once.
  m_Grid.clear();
  m_Grid.shrink_to_fit();
  m_GridOrigin = D3DXVECTOR3(0, 0, 0);
  m_nGridWidth = m_nGridHeight = 0;
  m_Vertices.clear();
  m_Vertices.shrink_to_fit();
  m_Triangles.clear();
  m_Triangles.shrink_to_fit();
  m_nVertexCount = m_nTriangleCount = 0;
}

D3DXVECTOR3 CPPhysicWorld::VertexAt(int32_t index) const {
  // No bounds check: only triangles whose indices BuildGrid checked are ever placed in cells, and
  // cell lists are the only source of indices here.
  const phys::Vec3& v = m_Vertices[static_cast<size_t>(index)];
  return D3DXVECTOR3(v.x, v.y, v.z);
}

// Rebuilds the grid from one render part: vertices go to world space through the owner's matrix,
// the bounds fix the grid size, and each triangle is listed in every cell its ground-plane shape
// overlaps. A null part leaves the grid cleared.
void CPPhysicWorld::BuildGrid(CPSmartPtr<CPRenderObject> part) {
  ClearGrid();
  if (!part) return;
  const std::vector<SPVertex>& source = part->modelVertices;
  const std::vector<uint16_t>& indices = part->indices;
  gfx::D3DXMATRIX world;
  gfx::D3DXMatrixIdentity(&world);
  if (CPGameObject* owner = part->GetOwner()) world = owner->worldMatrix;

  m_nVertexCount = static_cast<int32_t>(source.size());
  // Leftover indices that do not fill a triangle are ignored: 10 indices make 3 triangles.
  m_nTriangleCount = static_cast<int32_t>(indices.size() / 3);
  m_Vertices.resize(source.size());
  m_Triangles.resize(indices.size() / 3);

  // The bounds start at 0: the origin always lies inside the grid.
  D3DXVECTOR3 low(0, 0, 0), high(0, 0, 0);
  bool finite = true;
  for (size_t i = 0; i < source.size(); ++i) {
    const D3DXVECTOR3 model(source[i].x, source[i].y, source[i].z);
    D3DXVECTOR3 p;
    gfx::D3DXVec3TransformCoord(&p, &model, &world);
    m_Vertices[i] = phys::Vec3{p.x, p.y, p.z, 0.0f};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) finite = false;
    low.x = std::min(low.x, p.x), low.y = std::min(low.y, p.y), low.z = std::min(low.z, p.z);
    high.x = std::max(high.x, p.x), high.y = std::max(high.y, p.y), high.z = std::max(high.z, p.z);
  }

  // Worked in double so an enormous span cannot overflow before the size check: a span of 12.3
  // cells becomes 13 columns plus kSpareCells.
  const double columns = std::ceil((static_cast<double>(high.x) - low.x) * kInverseCellSize) + kSpareCells;
  const double rows = std::ceil((static_cast<double>(high.y) - low.y) * kInverseCellSize) + kSpareCells;
  // On failure the grid stays empty while the vertex array and counts stay filled, so terrain
  // queries return nothing and GetGroundHeight returns 0.
  if (!finite || columns * rows > static_cast<double>(kMaxCells)) {
    LogPrint(GetLog(), 0, "road collision mesh too large or not finite (%.0f x %.0f cells): no road grid\n",
             columns, rows);
    return;
  }
  m_GridOrigin = low;
  m_nGridWidth = static_cast<int32_t>(columns);
  m_nGridHeight = static_cast<int32_t>(rows);
  m_Grid.assign(static_cast<size_t>(m_nGridWidth),
                std::vector<SPGridCell>(static_cast<size_t>(m_nGridHeight)));

  // Only the first bad triangle of a build is logged.
  bool reported = false;
  for (int32_t t = 0; t < m_nTriangleCount; ++t) {
    phys::Triangle& triangle = m_Triangles[static_cast<size_t>(t)];
    bool valid = true;
    for (int k = 0; k < 3; ++k) {
      const int32_t index = indices[static_cast<size_t>(t) * 3 + static_cast<size_t>(k)];
      triangle.indices[k] = index;
      // The index comes from a uint16_t, so it cannot be negative and only the upper bound needs
      // checking.
      if (index >= m_nVertexCount) valid = false;
    }
    // Zeroed before the validity check, so a skipped triangle keeps its indices and zeroed fields
    // in m_Triangles but never enters a cell.
    triangle.materialID = triangle.flag = triangle.userData = 0;
    if (!valid) {
      if (!reported)
        LogPrint(GetLog(), 0,
                 "road collision mesh: triangle %d names a vertex beyond %d; left out of the grid\n", t,
                 m_nVertexCount);
      reported = true;
      continue;
    }
    const D3DXVECTOR3 v[3] = {VertexAt(triangle.indices[0]), VertexAt(triangle.indices[1]),
                              VertexAt(triangle.indices[2])};
    // The bounds start inverted so the first vertex sets them.
    int32_t minX = m_nGridWidth, maxX = -1, minY = m_nGridHeight, maxY = -1;
    for (const D3DXVECTOR3& p : v) {
      const D3DXVECTOR2 cell = GetCellCoords(p);
      const auto x = static_cast<int32_t>(cell.x), y = static_cast<int32_t>(cell.y);
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // The range runs from one cell below the smallest index, clamped to 0, to one less than the
    // smaller of max + 1 and count - 1: minX = 3, maxX = 5 on a width of 20 visits x = 2 to 5.
    for (int32_t y = std::max(minY - 1, 0); y < std::min(maxY + 1, m_nGridHeight - 1); ++y) {
      for (int32_t x = std::max(minX - 1, 0); x < std::min(maxX + 1, m_nGridWidth - 1); ++x) {
        SPGridCell& cell = m_Grid[static_cast<size_t>(x)][static_cast<size_t>(y)];
        if (std::find(cell.triangles.begin(), cell.triangles.end(), t) != cell.triangles.end()) continue;
        // The cell's world rectangle at z = 0, since the overlap test is ground-plane only; the
        // corner order matches what TriangleOverlapsRect reads.
        const float x0 = m_GridOrigin.x + kCellSize * static_cast<float>(x);
        const float y0 = m_GridOrigin.y + kCellSize * static_cast<float>(y);
        const float x1 = x0 + kCellSize, y1 = y0 + kCellSize;
        const D3DXVECTOR3 r0(x0, y0, 0), r1(x1, y0, 0), r2(x0, y1, 0), r3(x1, y1, 0);
        if (!TriangleOverlapsRect(r0, r1, r2, r3, v[0], v[1], v[2])) continue;
        // count goes up with each push, so it equals the list's size.
        ++cell.count;
        cell.triangles.push_back(t);
      }
    }
  }
}

D3DXVECTOR2 CPPhysicWorld::GetCellCoords(const D3DXVECTOR3& point) const {
  // Integer cell indices returned as floats, clamped into the grid; with no grid both are 0.
  return D3DXVECTOR2(static_cast<float>(CellIndex(point.x - m_GridOrigin.x, m_nGridWidth)),
                     static_cast<float>(CellIndex(point.y - m_GridOrigin.y, m_nGridHeight)));
}

const SPGridCell& CPPhysicWorld::GetCell(int32_t x, int32_t y) const {
  static const SPGridCell kEmpty;
  // A static empty cell stands for every cell when no grid is built.
  if (m_Grid.empty()) return kEmpty;
  // Points outside the grid map to the nearest edge cell.
  x = std::clamp(x, 0, m_nGridWidth - 1);
  y = std::clamp(y, 0, m_nGridHeight - 1);
  return m_Grid[static_cast<size_t>(x)][static_cast<size_t>(y)];
}

// Whether the triangle is listed in the cell that contains the point.
bool CPPhysicWorld::CellHasTriangle(int32_t triangle, const D3DXVECTOR3& cellPoint) const {
  const D3DXVECTOR2 c = GetCellCoords(cellPoint);
  const SPGridCell& cell = GetCell(static_cast<int32_t>(c.x), static_cast<int32_t>(c.y));
  return std::find(cell.triangles.begin(), cell.triangles.end(), triangle) != cell.triangles.end();
}

// Not an interpolated height: the z of the vertex nearest the point in 3D among the triangles
// listed in the point's cell, if nearer than kGroundSearch, else 0. Squared distances under 1e-6
// count as 0. Shared vertices are visited once per triangle, and with the strict comparison a tie
// keeps the first found: vertices at 3 and 5 units give the z of the one at 3.
float CPPhysicWorld::GetGroundHeight(const D3DXVECTOR3& point) const {
  const D3DXVECTOR2 c = GetCellCoords(point);
  const SPGridCell& cell = GetCell(static_cast<int32_t>(c.x), static_cast<int32_t>(c.y));
  float best = kGroundSearch;
  float result = 0.0f;
  for (const int32_t t : cell.triangles) {
    for (const int32_t index : m_Triangles[static_cast<size_t>(t)].indices) {
      const D3DXVECTOR3 v = VertexAt(index);
      const D3DXVECTOR3 d = v - point;
      const float squared = gfx::D3DXVec3LengthSq(&d);
      const float distance = squared < 1e-6f ? 0.0f : std::sqrt(squared);
      if (distance < best) {
        best = distance;
        result = v.z;
      }
    }
  }
  return result;
}

// ---------------------------------------------------------------- simulator

namespace {

using kitmath::Direction;
using kitmath::FromKit;
using kitmath::Random01;

// Radians per degree, for the random spark angles.
constexpr float kDegree = 3.14159265358979f / 180.0f;

// File-wide state shared by every world: the time since the last car-to-car spark burst, and the
// frame that last advanced it.
float s_SparkTimer = 0.0f;
int32_t s_SparkFrame = 0;

}  // namespace

// With D3DX's row-vector matrices, X * Z turns about X first and then about Z; a zero az skips the
// second rotation.
D3DXQUATERNION QuaternionFromRotationXZ(float ax, float az) {
  gfx::D3DXMATRIX m;
  gfx::D3DXMatrixRotationX(&m, ax);
  if (az != 0.0f) {
    gfx::D3DXMATRIX z;
    gfx::D3DXMatrixRotationZ(&z, az);
    m = m * z;
  }
  D3DXQUATERNION q;
  gfx::D3DXQuaternionRotationMatrix(&q, &m);
  return q;
}

float CPPhysicWorld::GetSparkTimer() {
  return s_SparkTimer;
}

void CPPhysicWorld::ResetSparkTimer() {
  s_SparkTimer = 0.0f;
  s_SparkFrame = 0;
}

void CPPhysicWorld::Create() {
  // Any earlier simulator and its bodies are released first, so Create can run again.
  ReleaseSimulator();
  phys::SizeInfo sizes;
  sizes.rigidBodiesCount = 500;
  sizes.animatedBodiesCount = 1000;
  sizes.rigidParticleCount = 500;
  sizes.controllersCount = 50;
  sizes.overlappedPairsCount = 1500;
  sizes.geometriesCount = 5000;
  sizes.constraintsCount = 150;
  sizes.constraintSetsCount = 150;
  sizes.constraintBufferSize = 10;
  sizes.sensorsCount = 1000;
  sizes.terrainNodesStartCount = 200;
  sizes.terrainNodesGrowByCount = -1;
  // Fixed capacities for each kind of simulator object; gravity pulls along -z, the up axis the
  // grid's ground plane assumes.
  m_pSimulator = std::make_unique<phys::Simulator>(sizes, phys::Vec3{0.0f, 0.0f, -9.8f, 0.0f});
  m_pSimulator->SetMaterial(kCarMaterial, cfg::friction, cfg::restitution);
  m_pSimulator->SetMaterial(kLevelMaterial, cfg::friction, cfg::restitution);
  // The callbacks carry this world as their user pointer; the simulator is owned here and
  // destroyed with the world.
  m_pSimulator->SetCollisionCallback(
      [](const phys::CollisionInfo& report, void* world) { static_cast<CPPhysicWorld*>(world)->OnCollision(report); },
      this);
  phys::Simulator::CollisionTable& table = m_pSimulator->GetCollisionTable();
  // Collision id 0 against terrain and against itself both push apart and report, which is what
  // reaches OnCollision.
  table.Set(0, phys::kTerrainCollisionId, phys::kResponseImpulseAndReport);
  table.Set(0, 0, phys::kResponseImpulseAndReport);
  m_pSimulator->SetTerrainTriangleQueryCallback(
      [](const phys::Vec3& low, const phys::Vec3& high, phys::RigidBody* body, phys::TerrainTriangles& out,
         void* world) { static_cast<CPPhysicWorld*>(world)->QueryTerrainTriangles(low, high, body, out); },
      this);
}

void CPPhysicWorld::RegisterObject(CPGameObject* object) {
  // Objects without physics data are ignored; this adds to the base world and marks active but
  // makes no simulator body.
  if (!object || !object->physicData) return;
  CPPhysicWorldBase::AddObject(object);
  object->physicData->active = true;
}

void CPPhysicWorld::AddGroundPart(CPSmartPtr<CPRenderPart> part) {
  if (part) m_GroundParts.push_back(std::move(part));
}

void CPPhysicWorld::AddObject(CPGameObject* object, bool active, int32_t material) {
  if (!object || !object->physicData) return;
  CPPhysicData* data = object->physicData.Get();
  // The body's user data is the object, which OnCollision and QueryTerrainTriangles cast back to
  // CPGameObject.
  if (phys::Body* body = CreateBody(data, object->GetPosition(), object->GetRotation(), active, material))
    body->SetUserData(object);
}

// Makes a rigid particle, rigid body or animated body from the description, wraps it in a kit body
// held in m_Bodies, points the description's slot at it, then adds one geometry per record. Null
// when there is no description, no simulator or no room.
phys::Body* CPPhysicWorld::CreateBody(CPPhysicData* description, const D3DXVECTOR3& position,
                                      const gfx::D3DXQUATERNION& rotation, bool active, int32_t material) {
  if (!description) return nullptr;
  if (!m_pSimulator) {
    LogPrint(GetLog(), 0, "collision world: a body is asked for before the simulator exists\n");
    return nullptr;
  }
  // Only a negative mass makes an animated body; one that is not a number
  // stays a rigid body that CreateBody gives no mass.
  const bool rigid = !(description->GetMassShape().mass < 0.0f);
  phys::Body* body = nullptr;
  if (rigid)
    body = description->particle ? m_pSimulator->CreateRigidParticle() : m_pSimulator->CreateRigidBody();
  else
    body = m_pSimulator->CreateAnimatedBody();
  if (!body) return nullptr;  // the simulator is full; it said so

  // A reference to the holder's own pointer, so assigning it below rebinds the description.
  CPPhysicBody*& slot = rigid ? description->rigidBody : description->animatedBody;
  // A body the description held before would go on colliding unowned.
  for (const std::unique_ptr<CPKitBody>& old : m_Bodies)
    if (old.get() == slot) Detach(*old);
  // The kit body is owned by m_Bodies; the detached earlier one stays there too.
  m_Bodies.push_back(std::make_unique<CPKitBody>(body));
  m_Bodies.back()->SetHolder(description);
  slot = m_Bodies.back().get();

  for (SPPhysicGeometry& record : description->GetGeometries()) {
    phys::Geometry* geometry = body->AddGeometry();
    record.geometry = geometry;
    if (!geometry) continue;
    // The records hold the geometry's rotation in the owner's frame the
    // other way round: the kit gets its inverse.
    gfx::D3DXQUATERNION inverse(-record.rotation.x, -record.rotation.y, -record.rotation.z, record.rotation.w);
    const float lengthSq = inverse.x * inverse.x + inverse.y * inverse.y + inverse.z * inverse.z +
                           inverse.w * inverse.w;
    // A zero or non-finite rotation becomes the identity rather than being normalized.
    if (lengthSq > 0.0f && std::isfinite(lengthSq))
      gfx::D3DXQuaternionNormalize(&inverse, &inverse);
    else
      inverse = gfx::D3DXQUATERNION(0, 0, 0, 1);
    const phys::Transform transform =
        phys::MakeTransform(phys::Quat{inverse.x, inverse.y, inverse.z, inverse.w},
                            phys::Vec3{record.position.x, record.position.y, record.position.z, 0.0f});
    if (record.kind == PHYSIC_BOX)
      geometry->SetBoxSize(phys::Vec3{record.size[0], record.size[2], record.size[1], 0.0f});
    else if (record.kind == PHYSIC_CYLINDER)
      geometry->SetCylinder(record.diameter, record.size[1]);
    geometry->SetTransform(transform);
    geometry->SetMaterialIndex(material);
  }
  // Bounding data is refreshed only after every geometry is in place.
  body->UpdateBoundingInfo();

  if (rigid) {
    // A rigid body is not placed here; only the active flag is recorded.
    description->active = active;
  } else {
    // An animated body is placed at once at the given pose, its rotation normalized first.
    body->SetPos(phys::Vec3{position.x, position.y, position.z, 0.0f});
    gfx::D3DXQUATERNION q = rotation;
    gfx::D3DXQuaternionNormalize(&q, &q);
    body->SetRotation(phys::Quat{q.x, q.y, q.z, q.w});
  }
  return body;
}

void CPPhysicWorld::CreateCar(CPSmartPtr<CPPlayer> racer, bool soundsOn) {
  if (!racer) return;
  // The racer takes the car before Load, which gets this world.
  CPSmartPtr<CPCar> car = new CPCar(racer.Get());
  racer->SetCar(CPSmartPtr<CPAbstractObject>(car.Get()));
  car->Load(this, soundsOn);
  car->soundsOn = soundsOn;
  // Sounds load only when requested and an audio system exists.
  if (!soundsOn || !g_pAudio) return;
  car->engineSound = g_pAudio->LoadSound("main.wav", 0, true);
  car->skidSound = g_pAudio->LoadSound("vizg.wav", 0, true);
  car->nitroSound = g_pAudio->LoadSound("nitro.wav", 0, false);
}

void CPPhysicWorld::SetCarControl(CPSmartPtr<CPGameObject> object, float throttle, float steering) {
  if (!object) return;
  CPSmartPtr<CPAbstractObject> car = object->GetCar();
  if (auto* c = dynamic_cast<CPCar*>(car.Get())) c->SetThrottleSteer(throttle, steering);
}

void CPPhysicWorld::AddCar(CPCar* car) {
  // Null and already listed cars are ignored.
  if (car && std::find(m_Cars.begin(), m_Cars.end(), car) == m_Cars.end()) m_Cars.push_back(car);
}

void CPPhysicWorld::ForgetCar(CPCar* car) {
  m_Cars.erase(std::remove(m_Cars.begin(), m_Cars.end(), car), m_Cars.end());
}

void CPPhysicWorld::RetireBody(CPPhysicData* data) {
  if (!data) return;
  // The rigid slot wins when set; otherwise the animated one is retired.
  CPPhysicBody*& slot = data->rigidBody ? data->rigidBody : data->animatedBody;
  auto* kit = dynamic_cast<CPKitBody*>(slot);
  if (!kit) return;
  m_RetiredBodies.push_back(SPRetiredBody{kit->GetBody(), 0, 2});
  // The body is parked at the current parking height; once the slot is cleared, FollowBodies skips
  // the kit body.
  kit->GetBody()->SetPos(phys::Vec3{0.0f, 0.0f, m_fParkingHeight, 0.0f});
  kit->SetActive(false);
  slot = nullptr;
  // Each retirement parks lower by kParkingStep, wrapping to kParkingStart below kParkingFloor.
  m_fParkingHeight -= kParkingStep;
  if (m_fParkingHeight < kParkingFloor) m_fParkingHeight = kParkingStart;
}

// The simulator's terrain callback: from the box it finds grid cells, copies their triangle lists
// into the body's contact buffer and points the output at the world's triangle and vertex arrays.
// Nothing is returned without an owning object with physics data or without a grid.
void CPPhysicWorld::QueryTerrainTriangles(const phys::Vec3& minBound, const phys::Vec3& maxBound,
                                          phys::RigidBody* body, phys::TerrainTriangles& out) {
  auto* object = body ? static_cast<CPGameObject*>(body->GetUserData()) : nullptr;
  CPPhysicData* data = object ? object->physicData.Get() : nullptr;
  if (!data || m_Grid.empty()) return;

  const D3DXVECTOR3 low = FromKit(minBound), high = FromKit(maxBound);
  // Four ground-plane corners and the centre; only x and y pick a cell, so the zero z of two
  // samples does not matter.
  const D3DXVECTOR3 samples[5] = {low, high, D3DXVECTOR3(low.x, high.y, 0), D3DXVECTOR3(high.x, low.y, 0),
                                  low + (high - low) * 0.5f};
  int32_t cells[kMaxQueryCells][2];
  int32_t cellCount = 0;
  auto addCell = [&](int32_t x, int32_t y) {
    for (int32_t i = 0; i < cellCount; ++i)
      if (cells[i][0] == x && cells[i][1] == y) return;
    // Distinct cells only, at most kMaxQueryCells of them; later ones are dropped.
    if (cellCount == kMaxQueryCells) return;
    cells[cellCount][0] = x;
    cells[cellCount][1] = y;
    ++cellCount;
  };
  for (const D3DXVECTOR3& p : samples) {
    const D3DXVECTOR2 c = GetCellCoords(p);
    addCell(static_cast<int32_t>(c.x), static_cast<int32_t>(c.y));
  }
  int32_t minX = cells[0][0], maxX = minX, minY = cells[0][1], maxY = minY;
  for (int32_t i = 1; i < cellCount; ++i) {
    minX = std::min(minX, cells[i][0]), maxX = std::max(maxX, cells[i][0]);
    minY = std::min(minY, cells[i][1]), maxY = std::max(maxY, cells[i][1]);
  }
  // The sampled cells' range grows by one cell each way, clamped to the grid, so edge cells may
  // repeat before addCell removes them.
  for (int32_t x = minX - 1; x <= maxX + 1; ++x)
    for (int32_t y = minY - 1; y <= maxY + 1; ++y)
      addCell(std::clamp(x, 0, m_nGridWidth - 1), std::clamp(y, 0, m_nGridHeight - 1));

  int32_t* candidates = data->ContactTriangleBuffer();
  int32_t count = 0;
  for (int32_t i = 0; i < cellCount; ++i) {
    const SPGridCell& cell = GetCell(cells[i][0], cells[i][1]);
    const auto listed = static_cast<int32_t>(cell.triangles.size());
    // The copy stops before the cell that would reach kMaxContacts, and later cells are skipped
    // even if smaller: with a limit of 100 and 90 gathered, a cell of 10 ends it. A triangle
    // listed in several cells is copied once per cell.
    if (count + listed >= CPPhysicData::kMaxContacts) break;
    std::copy(cell.triangles.begin(), cell.triangles.end(), candidates + count);
    count += listed;
  }
  data->SetContactCount(count);

  out.candidates = candidates;
  out.candidateCount = count;
  out.triangles = m_Triangles.data();
  out.triangleCount = m_nTriangleCount;
  out.vertices = m_Vertices.data();
  out.vertexCount = m_nVertexCount;
}

// The query's result is discarded; what remains is the holder's contact buffer and count for a
// cube of half-size reach around the body.
void CPPhysicWorld::GatherContacts(phys::RigidBody* body, float reach) {
  if (!body) return;
  const phys::Vec3 p = body->GetPos();
  phys::TerrainTriangles out;
  QueryTerrainTriangles(phys::Vec3{p.x - reach, p.y - reach, p.z - reach, 0.0f},
                        phys::Vec3{p.x + reach, p.y + reach, p.z + reach, 0.0f}, body, out);
}

void CPPhysicWorld::SpawnSparks(const D3DXVECTOR3& position, const D3DXVECTOR3& spray, int32_t n) {
  // Capped by the cars' effect budget still left.
  n = std::min(n, CPCar::kMaxEffects - EffectCount());
  if (n <= 0 || !g_pParticles) return;
  for (int32_t i = 0; i < n; ++i) {
    CountEffect("iskra");
    SPEffectDesc spark;
    spark.name = "iskra";
    spark.position = position;
    // A random azimuth of 0 to 359 degrees and tilt of 0 to 44 degrees; the random spread has zero
    // z, so it is horizontal and is added to spray.
    const float a = static_cast<float>(win::rand() % 360) * kDegree;
    const float b = static_cast<float>(win::rand() % 45) * kDegree;
    const float s = Random01() * 5.5f + 0.5f;
    spark.velocity = spray + D3DXVECTOR3(std::sin(b) * std::cos(a), std::sin(b) * std::sin(a), 0) * s;
    const float r = Random01();
    // A random share of spray minus the same 9.8 gravity the simulator uses.
    spark.acceleration = spray * r - D3DXVECTOR3(0, 0, 9.8f);
    // The emitter's own parameters, in the record's type.
    using Param = decltype(spark.param1);
    spark.param1 = static_cast<Param>(Random01() * 0.02f + 0.01f);
    spark.param2 = static_cast<Param>(0.0f);
    spark.param3 = static_cast<Param>(1.0f);
    spark.flag1 = spark.flag2 = true;
    g_pParticles->Emit(spark);
  }
}

void CPPhysicWorld::PlaySlam(CPGameObject* car) const {
  CPLevel* level = GetLevel();
  // Only the viewed racer slams, and a slam already playing is not restarted.
  if (!car || !level || level->viewedRacer != car || !g_pAudio) return;
  CPSmartPtr<CNSound> slam = g_pAudio->GetSound("slam");
  if (!slam || slam->IsPlaying()) return;
  slam->Play(0, 0);
}

void CPPhysicWorld::OnCollision(const phys::CollisionInfo& report) {
  // Only reports whose first body has the car material are handled.
  if (report.materialIdA != kCarMaterial) return;
  // The shared timer advances once per frame however many reports arrive.
  if (g_FrameCounter != s_SparkFrame) {
    s_SparkTimer += g_FrameDelta;
    s_SparkFrame = g_FrameCounter;
  }
  const float speed = kitmath::LengthOf(FromKit(report.relativeVelocity));
  auto* ownerA = report.bodyA ? static_cast<CPGameObject*>(report.bodyA->GetUserData()) : nullptr;
  if (!ownerA) return;
  const D3DXVECTOR3 pointA = FromKit(report.contactPointA);

  if (report.materialIdB == kLevelMaterial) {
    // A level hit at relative speed 25 gives strength 0.2; with psystems 10 that is 10 * 0.2 * 0.5
    // = 1 spark. Level hits are not rate-limited.
    const float strength = speed * 0.008f;
    if (CPRenderObject* part = ownerA->GetRenderObject())
      part->ApplyImpact(pointA, Direction(ownerA->GetPosition() - pointA), strength);
    D3DXVECTOR3 v(0, 0, 0);
    CPSmartPtr<CPAbstractObject> car = ownerA->GetCar();
    if (auto* c = dynamic_cast<CPCar*>(car.Get())) v = c->velocity;
    // Sparks are thrown against the car's horizontal velocity and lifted by 0.45 of its larger
    // horizontal component.
    const D3DXVECTOR3 spray =
        Direction(D3DXVECTOR3(-v.x, -v.y, 0.45f * std::max(std::fabs(v.x), std::fabs(v.y)))) * 10.0f;
    SpawnSparks(pointA, spray, static_cast<int32_t>(static_cast<float>(cfg::psystems) * strength * 0.5f));
    PlaySlam(ownerA);
    return;
  }
  if (report.materialIdB != kCarMaterial) return;
  auto* ownerB = report.bodyB ? static_cast<CPGameObject*>(report.bodyB->GetUserData()) : nullptr;
  if (!ownerB) return;
  const D3DXVECTOR3 pointB = FromKit(report.contactPointB);
  // A body that is not rigid counts as still.
  auto velocityOf = [](phys::Body* body) {
    phys::RigidBody* rigid = body->AsRigidBody();
    return rigid ? FromKit(rigid->GetVelocity()) : D3DXVECTOR3(0, 0, 0);
  };
  const D3DXVECTOR3 velocityA = velocityOf(report.bodyA), velocityB = velocityOf(report.bodyB);
  const float speedA = kitmath::LengthOf(velocityA), speedB = kitmath::LengthOf(velocityB);
  if (CPRenderObject* part = ownerA->GetRenderObject())
    part->ApplyImpact(pointA, Direction(ownerA->GetPosition() - pointA), speed * 0.08f);
  if (CPRenderObject* part = ownerB->GetRenderObject())
    part->ApplyImpact(pointB, Direction(ownerB->GetPosition() - pointB), speed * 0.08f);
  // Car-to-car sparks come at most once per kSparkInterval of the shared timer; the faster body
  // sets the spray and chooses which car slams.
  if (s_SparkTimer > kSparkInterval) {
    const bool aFaster = speedA > speedB;
    const D3DXVECTOR3 n = Direction(aFaster ? velocityA : velocityB);
    SpawnSparks(pointA, D3DXVECTOR3(-n.x, -n.y, n.z + 1.0f) * 2.0f, cfg::psystems);
    PlaySlam(aFaster ? ownerA : ownerB);
    s_SparkTimer = 0.0f;
  }
}
