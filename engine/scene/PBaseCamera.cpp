/*
 * Builds camera matrices and the frustum used for culling. The base camera starts with identity
 * matrices. The perspective camera's Update rebuilds the view and the projection only for the
 * change flags that are set, then recomputes the combined matrix, its inverse and six planes from
 * the unprojected corners of the clip-space cube. IsBoxVisible and ClassifyBox test box corners
 * against those planes through CornersInside, so the owner must set the fields and flags and call
 * Update before testing.
 */
#include "engine/scene/PBaseCamera.h"

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"

using namespace gfx;

CPBaseCamera::CPBaseCamera() {
  D3DXMatrixIdentity(&m_View);
  D3DXMatrixIdentity(&m_Projection);
  D3DXMatrixIdentity(&m_FarProjection);
  D3DXMatrixIdentity(&m_RotationView);
  D3DXMatrixIdentity(&m_RotationViewInverse);
}

int CPBaseCamera::GetSize() const {
  return IsLauncher() ? 332 : 140;
}

int CPPerspectiveCamera::GetSize() const {
  return IsLauncher() ? 736 : 288;
}

// The distance term makes p evaluate to zero, so q and r lie on the plane too; points on the side
// that (q - p) x (r - p) points to give positive values.
D3DXPLANE CPPerspectiveCamera::MakePlane(const D3DXVECTOR3& p, const D3DXVECTOR3& q, const D3DXVECTOR3& r) {
  D3DXVECTOR3 u = q - p, v = r - p, n;
  D3DXVec3Cross(&n, &u, &v);
  return D3DXPLANE(n.x, n.y, n.z, -D3DXVec3Dot(&n, &p));
}

void CPPerspectiveCamera::Update() {
  if (!m_bViewChanged && !m_bProjectionChanged) return;
  if (m_bViewChanged) {
    D3DXMatrixLookAtLH(&m_View, &m_vEye, &m_vTarget, &m_vUp);
    D3DXMatrixInverse(&m_ViewInverse, nullptr, &m_View);
    D3DXVECTOR3 direction = m_vTarget - m_vEye;
    D3DXVec3Normalize(&direction, &direction);
    const D3DXVECTOR3 origin(0, 0, 0);
    // A look-at from the origin along the unit view direction gives the same orientation as
    // m_View, without the eye's translation.
    D3DXMatrixLookAtLH(&m_RotationView, &origin, &direction, &m_vUp);
    D3DXMatrixInverse(&m_RotationViewInverse, nullptr, &m_RotationView);
    m_bViewChanged = false;
  }
  if (m_bProjectionChanged) {
    float aspect = static_cast<float>(cfg::screenWidth) / static_cast<float>(cfg::screenHeight);
    // The check comes after the division: a zero or negative size gives an infinite, NaN or
    // negative aspect. For example, 1280x720 passes with an aspect of about 1.78.
    if (!(cfg::screenWidth > 0 && cfg::screenHeight > 0)) {
      LogPrint(GetLog(), 0, "Camera: screen size %dx%d has no aspect; 4:3 is used\n", cfg::screenWidth,
               cfg::screenHeight);
      aspect = 4.0f / 3.0f;
    }
    D3DXMatrixPerspectiveFovLH(&m_Projection, m_fFieldOfView, aspect, m_fNear, m_fFar);
    D3DXMatrixPerspectiveFovLH(&m_FarProjection, m_fFieldOfView, aspect, m_fNear, 1000.0f);
    m_bProjectionChanged = false;
  }
  m_ViewProjection = m_View * m_Projection;
  m_RotationFarViewProjection = m_RotationView * m_FarProjection;
  D3DXMatrixInverse(&m_ViewProjectionInverse, nullptr, &m_ViewProjection);

  // These are the corners of the D3D clip cube, with z 0 at the near plane and 1 at the far plane.
  // Bit 0 of the index picks x, bit 1 picks y and bit 2 picks z.
  static const float kCorners[8][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0},
                                       {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}};
  D3DXVECTOR3 p[8];
  for (int i = 0; i < 8; ++i) {
    const D3DXVECTOR4 corner(kCorners[i][0], kCorners[i][1], kCorners[i][2], 1.0f);
    D3DXVECTOR4 world;
    D3DXVec4Transform(&world, &corner, &m_ViewProjectionInverse);
    // Dividing by w undoes the perspective and turns the homogeneous result back into a point.
    p[i] = D3DXVECTOR3(world.x / world.w, world.y / world.w, world.z / world.w);
  }
  // Each triple is ordered so that its normal points into the cube. For the near plane, (2,0,0) x
  // (0,2,0) gives +z, and for the far plane the cross product gives -z.
  m_Planes[kNear] = MakePlane(p[0], p[1], p[2]);
  m_Planes[kFar] = MakePlane(p[6], p[7], p[5]);
  m_Planes[kLeft] = MakePlane(p[2], p[6], p[4]);
  m_Planes[kRight] = MakePlane(p[7], p[3], p[5]);
  m_Planes[kTop] = MakePlane(p[2], p[3], p[6]);
  m_Planes[kBottom] = MakePlane(p[1], p[0], p[4]);
}

namespace {

// How many of the box's corners lie on the inner side of the plane.
int CornersInside(const D3DXPLANE& plane, const D3DXVECTOR3& min, const D3DXVECTOR3& max) {
  int inside = 0;
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick min or max per axis, so the loop visits all eight corners once.
    const float x = (i & 1) ? max.x : min.x, y = (i & 2) ? max.y : min.y, z = (i & 4) ? max.z : min.z;
    if (plane.a * x + plane.b * y + plane.c * z + plane.d > 0.0f) ++inside;
  }
  return inside;
}

}  // namespace

bool CPPerspectiveCamera::IsBoxVisible(const D3DXVECTOR3& min, const D3DXVECTOR3& max) const {
  for (const D3DXPLANE& plane : m_Planes)
    if (CornersInside(plane, min, max) == 0) return false;
  return true;
}

CPPerspectiveCamera::EBoxClass CPPerspectiveCamera::ClassifyBox(const D3DXVECTOR3& min,
                                                                const D3DXVECTOR3& max) const {
  bool allInside = true;
  for (const D3DXPLANE& plane : m_Planes) {
    const int inside = CornersInside(plane, min, max);
    if (inside == 0) return kOutside;
    // A plane with corners on both sides makes the box intersecting, unless a later plane rejects
    // it outright.
    if (inside != 8) allInside = false;
  }
  return allInside ? kInside : kIntersecting;
}
