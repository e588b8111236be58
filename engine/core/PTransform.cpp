/*
 * Implements the frame's accessors, its world and local conversions and its rebuilders, with the
 * vector helpers they share. Side, up and direction act as the local basis rows, so
 * ToWorldDirection undoes ToLocalDirection only while the axes stay orthonormal. Rebuilding runs
 * SetDirectionAndUp, then SetUpNormalized, then SetUpAxis, then UpdateSide, each call going
 * through the virtual table.
 */
#include "engine/core/PTransform.h"

#include <cmath>

using gfx::D3DXVECTOR3;

const CPTransform g_IdentityTransform;

namespace {

// Divided by its length when that is above 0; a zero vector (or one whose
// length is not a number) stays as it is.
D3DXVECTOR3 Normalised(D3DXVECTOR3 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length > 0.0f) {
    v.x /= length;
    v.y /= length;
    v.z /= length;
  }
  return v;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

D3DXVECTOR3& CPTransform::GetSide(D3DXVECTOR3& out) const {
  return out = m_Side;
}

// The setters store the components as given: nothing is normalised and the other axes are not
// rebuilt.
D3DXVECTOR3& CPTransform::SetSide(D3DXVECTOR3& out, float x, float y, float z) {
  m_Side = D3DXVECTOR3(x, y, z);
  return out = m_Side;
}

D3DXVECTOR3& CPTransform::GetDirection(D3DXVECTOR3& out) const {
  return out = m_Direction;
}

D3DXVECTOR3& CPTransform::SetDirection(D3DXVECTOR3& out, float x, float y, float z) {
  m_Direction = D3DXVECTOR3(x, y, z);
  return out = m_Direction;
}

D3DXVECTOR3& CPTransform::GetUp(D3DXVECTOR3& out) const {
  return out = m_Up;
}

D3DXVECTOR3& CPTransform::SetUp(D3DXVECTOR3& out, float x, float y, float z) {
  m_Up = D3DXVECTOR3(x, y, z);
  return out = m_Up;
}

D3DXVECTOR3& CPTransform::GetPosition(D3DXVECTOR3& out) const {
  return out = m_Position;
}

D3DXVECTOR3& CPTransform::SetPosition(D3DXVECTOR3& out, float x, float y, float z) {
  m_Position = D3DXVECTOR3(x, y, z);
  return out = m_Position;
}

bool CPTransform::IsLeftHanded() const {
  return true;
}

// Called from the constructor, where the calls resolve to this class's own Reset and MakeSide even
// inside a derived frame; with up (0, 1, 0), MakeSide gives the side (-1, 0, 0).
void CPTransform::Reset() {
  m_Up = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
  MakeSide(m_Side, m_Up);
  m_Direction = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
  m_Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

D3DXVECTOR3& CPTransform::ToLocalDirection(D3DXVECTOR3& out, const D3DXVECTOR3& v) const {
  // Read before writing: out may be v itself.
  const D3DXVECTOR3 local(Dot(m_Side, v), Dot(m_Up, v), Dot(m_Direction, v));
  return out = local;
}

D3DXVECTOR3& CPTransform::ToLocalPoint(D3DXVECTOR3& out, const D3DXVECTOR3& p) const {
  return ToLocalDirection(out, p - m_Position);
}

// ToWorldDirection builds its result in a temporary, so out may be p itself.
D3DXVECTOR3& CPTransform::ToWorldPoint(D3DXVECTOR3& out, const D3DXVECTOR3& p) const {
  ToWorldDirection(out, p);
  return out += m_Position;
}

D3DXVECTOR3& CPTransform::ToWorldDirection(D3DXVECTOR3& out, const D3DXVECTOR3& v) const {
  const D3DXVECTOR3 world = m_Side * v.x + m_Up * v.y + m_Direction * v.z;
  return out = world;
}

// Example: up (0, 1, 0) and direction (0, 0, 1) give up x direction = (1, 0, 0). A zero cross
// product stays zero, since Normalised leaves it as it is.
void CPTransform::UpdateSide() {
  m_Side = Normalised(IsLeftHanded() ? Cross(m_Up, m_Direction) : Cross(m_Direction, m_Up));
}

void CPTransform::SetUpAxis(const D3DXVECTOR3& up) {
  m_Up = up;
  UpdateSide();
  // The side is a unit vector perpendicular to up, so the new direction is perpendicular to both
  // and as long as up: a unit vector after SetUpNormalized. The example above gives back (0, 0,
  // 1).
  m_Direction = IsLeftHanded() ? Cross(m_Side, m_Up) : Cross(m_Up, m_Side);
}

void CPTransform::SetDirectionAndUp(const D3DXVECTOR3& direction, const D3DXVECTOR3& up) {
  m_Direction = direction;
  // The given direction's part along up is dropped and the rest comes back at unit length, because
  // the direction is rebuilt from side and up.
  SetUpNormalized(Normalised(up));
}

void CPTransform::SetUpNormalized(const D3DXVECTOR3& up) {
  SetUpAxis(Normalised(up));
}

D3DXVECTOR3& CPTransform::MakeSide(D3DXVECTOR3& out, const D3DXVECTOR3& v) const {
  const D3DXVECTOR3 side = IsLeftHanded() ? D3DXVECTOR3(-v.y, v.x, v.z) : D3DXVECTOR3(v.y, v.x, v.z);
  return out = side;
}

// Example: a v along the side has the local (1, 0, 0), which MakeSide turns into (0, 1, 0), so
// ToWorldDirection returns the up axis.
D3DXVECTOR3& CPTransform::TurnQuarterAboutDirection(D3DXVECTOR3& out, const D3DXVECTOR3& v) const {
  D3DXVECTOR3 local, turned;
  ToLocalDirection(local, v);
  MakeSide(turned, local);
  return ToWorldDirection(out, turned);
}
