/*
 * Builds and queries an oriented box. Update turns the centre, half extents and worldMatrix into
 * eight corners, six face planes and a world-aligned min and max. ContainsPoint and IntersectRay
 * read only those results, so Update must run after any of its inputs change. m_bOutwardFaces is
 * fixed at construction from IsLauncher. It picks both how corners are transformed and which way
 * the plane normals point, and the tests read the plane signs to match.
 */
#include "engine/core/PObb.h"

#include "engine/core/PProgram.h"
#include "engine/core/PUtils.h"

using gfx::D3DXPLANE;
using gfx::D3DXVECTOR3;
using gfx::D3DXVECTOR4;

namespace {

// The three corners whose plane is each face's (normal (q - p) x (r - p)
// into the box, or (r - p) x (q - p) out of it), then the two triangles that
// cover the face.
constexpr int kPlaneCorners[6][3] = {{0, 1, 2}, {1, 5, 6}, {2, 6, 7}, {3, 7, 4}, {0, 4, 5}, {5, 4, 7}};
constexpr int kTriangles[6][2][3] = {
    {{0, 1, 2}, {0, 2, 3}}, {{1, 5, 6}, {1, 2, 6}}, {{2, 6, 7}, {2, 7, 3}},
    {{3, 4, 7}, {3, 4, 0}}, {{0, 4, 5}, {0, 5, 1}}, {{4, 5, 6}, {4, 6, 7}},
};

// Gives the plane's value at v, scaled by the normal's length rather than a true distance, since
// Update does not normalise the normals.
float PlaneValue(const D3DXPLANE& p, const D3DXVECTOR3& v) {
  return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

}  // namespace

// Until the first Update, min and max are the centre plus and minus the half extents, with no
// rotation.
CPObb::CPObb(const D3DXVECTOR4& centre, const D3DXVECTOR4& halfExtents)
    : m_Centre(centre), m_HalfExtents(halfExtents), m_bOutwardFaces(IsLauncher()) {
  gfx::D3DXMatrixIdentity(&orientation);
  gfx::D3DXMatrixIdentity(&worldMatrix);
  gfx::D3DXMatrixIdentity(&localMatrix);
  m_WorldMin = D3DXVECTOR3(centre.x - halfExtents.x, centre.y - halfExtents.y, centre.z - halfExtents.z);
  m_WorldMax = D3DXVECTOR3(centre.x + halfExtents.x, centre.y + halfExtents.y, centre.z + halfExtents.z);
}

CPObb::CPObb(const D3DXVECTOR3& centre, const D3DXVECTOR3& halfExtents)
    : CPObb(D3DXVECTOR4(centre, 0.0f), D3DXVECTOR4(halfExtents, 0.0f)) {}

void CPObb::Update() {
  // Negative or NaN half extents are raised to kMinHalfExtent, because the test is written so that
  // NaN fails it.
  for (float* e : {&m_HalfExtents.x, &m_HalfExtents.y, &m_HalfExtents.z})
    if (!(*e >= kMinHalfExtent)) *e = kMinHalfExtent;

  const D3DXVECTOR4& c = m_Centre;
  const D3DXVECTOR4& e = m_HalfExtents;
  for (int i = 0; i < 8; ++i) {
    // Corner i: x positive for 1, 2, 5, 6; y positive for 2, 3, 6, 7; z positive from 4 on.
    const float sx = ((i + 1) & 2) ? 1.0f : -1.0f;
    const float sy = (i & 2) ? 1.0f : -1.0f;
    const float sz = (i & 4) ? 1.0f : -1.0f;
    const D3DXVECTOR4 model(c.x + sx * e.x, c.y + sy * e.y, c.z + sz * e.z, 1.0f);
    if (m_bOutwardFaces) {
      const D3DXVECTOR3 point(model.x, model.y, model.z);
      D3DXVECTOR3 world;
      gfx::D3DXVec3TransformCoord(&world, &point, &worldMatrix);
      m_Corners[i] = D3DXVECTOR4(world, 1.0f);
    } else {
      gfx::D3DXVec4Transform(&m_Corners[i], &model, &worldMatrix);
    }
  }

  for (int f = 0; f < 6; ++f) {
    const D3DXVECTOR4& p = m_Corners[kPlaneCorners[f][0]];
    const D3DXVECTOR4& q = m_Corners[kPlaneCorners[f][1]];
    const D3DXVECTOR4& r = m_Corners[kPlaneCorners[f][2]];
    const D3DXVECTOR3 u(q.x - p.x, q.y - p.y, q.z - p.z);
    const D3DXVECTOR3 w(r.x - p.x, r.y - p.y, r.z - p.z);
    D3DXVECTOR3 n;
    // For a box of half size 1 at the origin, face 0 has p = (-1,-1,-1), q = (1,-1,-1), r =
    // (1,1,-1): u x w = (0,0,4) points into the box and the plane gives 4 at the centre, while w x
    // u gives (0,0,-4) and -4 there.
    if (m_bOutwardFaces)
      gfx::D3DXVec3Cross(&n, &w, &u);
    else
      gfx::D3DXVec3Cross(&n, &u, &w);
    m_Planes[f] = D3DXPLANE(n.x, n.y, n.z, -(n.x * p.x + n.y * p.y + n.z * p.z));
  }

  m_WorldMin = m_WorldMax = D3DXVECTOR3(m_Corners[0].x, m_Corners[0].y, m_Corners[0].z);
  for (int i = 1; i < 8; ++i) {
    const D3DXVECTOR4& k = m_Corners[i];
    if (k.x < m_WorldMin.x) m_WorldMin.x = k.x;
    if (k.y < m_WorldMin.y) m_WorldMin.y = k.y;
    if (k.z < m_WorldMin.z) m_WorldMin.z = k.z;
    if (k.x > m_WorldMax.x) m_WorldMax.x = k.x;
    if (k.y > m_WorldMax.y) m_WorldMax.y = k.y;
    if (k.z > m_WorldMax.z) m_WorldMax.z = k.z;
  }
}

bool CPObb::ContainsPoint(const D3DXVECTOR3& point) const {
  for (const D3DXPLANE& plane : m_Planes) {
    const float value = PlaneValue(plane, point);
    // Inside means on the inner side of all six planes: a value of at least zero with inward
    // normals, at most zero with outward ones; a point on a face counts as inside.
    if (!(m_bOutwardFaces ? value <= 0.0f : value >= 0.0f)) return false;
  }
  return true;
}

bool CPObb::IntersectRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float& distance,
                         D3DXPLANE& plane) const {
  // A ray starting inside hits at once at distance 0, and plane is left unchanged.
  if (ContainsPoint(origin)) {
    distance = 0.0f;
    return true;
  }
  bool hit = false;
  for (int f = 0; f < 6; ++f) {
    const float t = RayPlaneDistance(origin, direction, m_Planes[f]);
    // distance comes in as the farthest hit wanted and shrinks with each hit, so the nearest face
    // wins; a NaN t also fails this test.
    if (!(t >= 0.0f && t < distance)) continue;
    const D3DXVECTOR3 at = origin + direction * t;
    const auto inTriangle = [&](const int(&tri)[3]) {
      return PointInTriangle(at, &m_Corners[tri[0]].x, &m_Corners[tri[1]].x, &m_Corners[tri[2]].x);
    };
    // The plane alone extends past the face, so the hit point must lie in one of the face's two
    // triangles.
    if (inTriangle(kTriangles[f][0]) || inTriangle(kTriangles[f][1])) {
      plane = m_Planes[f];
      distance = t;
      hit = true;
    }
  }
  return hit;
}
