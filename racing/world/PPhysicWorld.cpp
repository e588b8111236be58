#include "racing/world/PPhysicWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/core/PGameObject.h"
#include "engine/core/PLog.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PRenderObject.h"
#include "racing/physics/PCar.h"
#include "racing/physics/PPhysicData.h"

using gfx::D3DXVECTOR2;
using gfx::D3DXVECTOR3;

namespace {

// x and y of a - b: the cross product's sign and the collinear tests work
// in the ground plane only.
float Cross2(const D3DXVECTOR3& d, const D3DXVECTOR3& w) {
  return d.x * w.y - d.y * w.x;
}

bool SamePoint(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The cell index of a grid coordinate, clamped to [0, count - 1]; a value
// that is not a number goes to 0.
int32_t CellIndex(float offset, int32_t count) {
  const float f = offset * CPPhysicWorld::kInverseCellSize;
  if (count <= 0 || !(f >= 0.0f)) return 0;
  if (f >= static_cast<float>(count - 1)) return count - 1;
  return static_cast<int32_t>(f);
}

}  // namespace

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
  const bool counterClockwise = ClassifyPoint(p, a, b) != POINT_LEFT &&
                                ClassifyPoint(p, b, c) != POINT_LEFT && ClassifyPoint(p, c, a) != POINT_LEFT;
  if (counterClockwise) return true;
  return ClassifyPoint(p, c, b) != POINT_LEFT && ClassifyPoint(p, a, c) != POINT_LEFT &&
         ClassifyPoint(p, b, a) != POINT_LEFT;
}

bool SegmentsIntersect(const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, const D3DXVECTOR3& p3,
                       const D3DXVECTOR3& p4) {
  if (std::max(p1.x, p2.x) < std::min(p3.x, p4.x) || std::max(p3.x, p4.x) < std::min(p1.x, p2.x) ||
      std::max(p1.y, p2.y) < std::min(p3.y, p4.y) || std::max(p3.y, p4.y) < std::min(p1.y, p2.y))
    return false;
  const D3DXVECTOR3 P = p2 - p1;
  const D3DXVECTOR3 Q = p3 - p4;
  const D3DXVECTOR3 R = p1 - p3;
  const float f = P.x * Q.y - Q.x * P.y;
  if (f == 0.0f) return false;
  // d is the first segment's share of R across Q's direction. (Taken with
  // the other sign, crossing segments would test as apart.)
  const float d = R.x * P.y - R.y * P.x;
  const float e = R.y * Q.x - R.x * Q.y;
  if (f > 0.0f) return d >= 0.0f && d <= f && e >= 0.0f && e <= f;
  return -d >= 0.0f && -d <= -f && -e >= 0.0f && -e <= -f;
}

bool TriangleOverlapsRect(const D3DXVECTOR3& r0, const D3DXVECTOR3& r1, const D3DXVECTOR3& r2,
                          const D3DXVECTOR3& r3, const D3DXVECTOR3& t0, const D3DXVECTOR3& t1,
                          const D3DXVECTOR3& t2) {
  for (const D3DXVECTOR3* v : {&t0, &t1, &t2})
    if (r0.x <= v->x && v->x <= r1.x && r0.y <= v->y && v->y <= r2.y) return true;
  for (const D3DXVECTOR3* r : {&r0, &r1, &r2, &r3})
    if (PointInTriangle(*r, t0, t1, t2)) return true;
  const D3DXVECTOR3* edges[4][2] = {{&r0, &r1}, {&r1, &r3}, {&r2, &r3}, {&r2, &r0}};
  const D3DXVECTOR3* sides[3][2] = {{&t0, &t1}, {&t1, &t2}, {&t2, &t0}};
  for (const auto& edge : edges)
    for (const auto& side : sides)
      if (SegmentsIntersect(*edge[0], *edge[1], *side[0], *side[1])) return true;
  return false;
}

CPPhysicWorld* GetRacePhysicWorld() {
  return dynamic_cast<CPPhysicWorld*>(GetPhysicWorld());
}

CPPhysicWorld::CPPhysicWorld() = default;

CPPhysicWorld::~CPPhysicWorld() {
  ReleaseSimulator();
}

void CPPhysicWorld::Update() {
  if (m_pSimulator) m_pSimulator->Advance(g_FrameDelta);
}

void CPPhysicWorld::Detach(CPKitBody& body) {
  body.SetActive(false);
  body.GetBody()->SetUserData(nullptr);
  body.SetHolder(nullptr);
}

void CPPhysicWorld::ForgetHolder(CPPhysicData* holder) {
  for (const std::unique_ptr<CPKitBody>& body : m_Bodies)
    if (body->GetHolder() == holder) Detach(*body);
}

void CPPhysicWorld::ReleaseSimulator() {
  // Nothing may hold a handle of the simulator once it is gone.
  for (CPCar* car : m_Cars) car->DropBody();
  m_Cars.clear();
  for (const std::unique_ptr<CPKitBody>& body : m_Bodies) {
    CPPhysicData* holder = body->GetHolder();
    if (!holder) continue;
    if (holder->rigidBody == body.get()) holder->rigidBody = nullptr;
    if (holder->animatedBody == body.get()) holder->animatedBody = nullptr;
    holder->controller = nullptr;
    for (SPPhysicGeometry& geometry : holder->GetGeometries()) geometry.geometry = nullptr;
  }
  m_RetiredBodies.clear();
  m_pSimulator.reset();
  m_Bodies.clear();
}

void CPPhysicWorld::ClearGrid() {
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
  const phys::Vec3& v = m_Vertices[static_cast<size_t>(index)];
  return D3DXVECTOR3(v.x, v.y, v.z);
}

void CPPhysicWorld::BuildGrid(CPSmartPtr<CPRenderObject> part) {
  ClearGrid();
  if (!part) return;
  const std::vector<SPVertex>& source = part->modelVertices;
  const std::vector<uint16_t>& indices = part->indices;
  gfx::D3DXMATRIX world;
  gfx::D3DXMatrixIdentity(&world);
  if (CPGameObject* owner = part->GetOwner()) world = owner->worldMatrix;

  m_nVertexCount = static_cast<int32_t>(source.size());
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

  const double columns = std::ceil((static_cast<double>(high.x) - low.x) * kInverseCellSize) + kSpareCells;
  const double rows = std::ceil((static_cast<double>(high.y) - low.y) * kInverseCellSize) + kSpareCells;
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

  bool reported = false;
  for (int32_t t = 0; t < m_nTriangleCount; ++t) {
    phys::Triangle& triangle = m_Triangles[static_cast<size_t>(t)];
    bool valid = true;
    for (int k = 0; k < 3; ++k) {
      const int32_t index = indices[static_cast<size_t>(t) * 3 + static_cast<size_t>(k)];
      triangle.indices[k] = index;
      if (index >= m_nVertexCount) valid = false;
    }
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
    int32_t minX = m_nGridWidth, maxX = -1, minY = m_nGridHeight, maxY = -1;
    for (const D3DXVECTOR3& p : v) {
      const D3DXVECTOR2 cell = GetCellCoords(p);
      const auto x = static_cast<int32_t>(cell.x), y = static_cast<int32_t>(cell.y);
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    for (int32_t y = std::max(minY - 1, 0); y < std::min(maxY + 1, m_nGridHeight - 1); ++y) {
      for (int32_t x = std::max(minX - 1, 0); x < std::min(maxX + 1, m_nGridWidth - 1); ++x) {
        SPGridCell& cell = m_Grid[static_cast<size_t>(x)][static_cast<size_t>(y)];
        if (std::find(cell.triangles.begin(), cell.triangles.end(), t) != cell.triangles.end()) continue;
        const float x0 = m_GridOrigin.x + kCellSize * static_cast<float>(x);
        const float y0 = m_GridOrigin.y + kCellSize * static_cast<float>(y);
        const float x1 = x0 + kCellSize, y1 = y0 + kCellSize;
        const D3DXVECTOR3 r0(x0, y0, 0), r1(x1, y0, 0), r2(x0, y1, 0), r3(x1, y1, 0);
        if (!TriangleOverlapsRect(r0, r1, r2, r3, v[0], v[1], v[2])) continue;
        ++cell.count;
        cell.triangles.push_back(t);
      }
    }
  }
}

D3DXVECTOR2 CPPhysicWorld::GetCellCoords(const D3DXVECTOR3& point) const {
  return D3DXVECTOR2(static_cast<float>(CellIndex(point.x - m_GridOrigin.x, m_nGridWidth)),
                     static_cast<float>(CellIndex(point.y - m_GridOrigin.y, m_nGridHeight)));
}

const SPGridCell& CPPhysicWorld::GetCell(int32_t x, int32_t y) const {
  static const SPGridCell kEmpty;
  if (m_Grid.empty()) return kEmpty;
  x = std::clamp(x, 0, m_nGridWidth - 1);
  y = std::clamp(y, 0, m_nGridHeight - 1);
  return m_Grid[static_cast<size_t>(x)][static_cast<size_t>(y)];
}

bool CPPhysicWorld::CellHasTriangle(int32_t triangle, const D3DXVECTOR3& cellPoint) const {
  const D3DXVECTOR2 c = GetCellCoords(cellPoint);
  const SPGridCell& cell = GetCell(static_cast<int32_t>(c.x), static_cast<int32_t>(c.y));
  return std::find(cell.triangles.begin(), cell.triangles.end(), triangle) != cell.triangles.end();
}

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
