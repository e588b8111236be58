// The kit's inertia helpers and the conversions between quaternions and
// transforms; no ODE here.
#include <cmath>

#include "platform/physics/Physics.h"

namespace phys {

// Inertia of a solid box about its centre: each axis gets mass/12 times the sum of the squared
// edges across it. Example: edges (2, 1, 1) and mass 12 give k = 1 and the diagonal (1+1, 4+1,
// 4+1) = (2, 5, 5).
Vec3 BoxInertiaTensor(const Vec3& edges, float mass) {
  const float xx = edges.x * edges.x;
  const float yy = edges.y * edges.y;
  const float zz = edges.z * edges.z;
  const float k = mass / 12.0f;
  return {k * (yy + zz), k * (xx + zz), k * (xx + yy), 0.0f};
}

Vec3 CylinderInertiaTensor(float diameter, float height, float mass) {
  // rr is the radius squared; y is the cylinder's axis and takes m·r²/2, while x and z take m·(3r²
  // + h²)/12. Example: diameter 2, height 2, mass 12 give rr = 1, across = 12·7/12 = 7 and y = 6.
  const float rr = diameter * diameter * 0.25f;
  const float across = mass * (3.0f * rr + height * height) / 12.0f;
  return {across, mass * rr * 0.5f, across, 0.0f};
}

Transform MakeTransform(const Quat& rotation, const Vec3& position) {
  double x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
  // The quaternion is normalised in doubles first, so any non-zero scale gives the same rotation.
  const double length = std::sqrt(x * x + y * y + z * z + w * w);
  Transform t;
  // A zero, NaN or infinite length leaves the default identity rotation; the position below is set
  // in every case.
  if (length > 0.0 && std::isfinite(length)) {
    x /= length;
    y /= length;
    z /= length;
    w /= length;
    // Each rot[i] is a column, the rotated i-th axis. Example: a quarter turn about z (z = w = √½)
    // gives rot[0] = (0, 1, 0), so the x axis goes to y.
    t.rot[0] = {float(1 - 2 * (y * y + z * z)), float(2 * (x * y + w * z)), float(2 * (x * z - w * y)), 0.0f};
    t.rot[1] = {float(2 * (x * y - w * z)), float(1 - 2 * (x * x + z * z)), float(2 * (y * z + w * x)), 0.0f};
    t.rot[2] = {float(2 * (x * z + w * y)), float(2 * (y * z - w * x)), float(1 - 2 * (x * x + y * y)), 0.0f};
  }
  t.pos = {position.x, position.y, position.z, 0.0f};
  return t;
}

Quat RotationOf(const Transform& t) {
  // m[row][column]; column i is the transform's i-th axis.
  const double m00 = t.rot[0].x, m10 = t.rot[0].y, m20 = t.rot[0].z;
  const double m01 = t.rot[1].x, m11 = t.rot[1].y, m21 = t.rot[1].z;
  const double m02 = t.rot[2].x, m12 = t.rot[2].y, m22 = t.rot[2].z;
  // The trace is 4w² − 1 for a rotation, so trace > 0 means w is the largest term. Example:
  // identity has trace 3, s = 4, w = 1 and x = y = z = 0.
  const double trace = m00 + m11 + m22;
  double x, y, z, w;
  // Take the largest of the four terms as the divisor, which keeps the
  // result exact near half turns.
  if (trace > 0.0) {
    const double s = std::sqrt(trace + 1.0) * 2.0;
    w = 0.25 * s;
    x = (m21 - m12) / s;
    y = (m02 - m20) / s;
    z = (m10 - m01) / s;
  } else if (m00 > m11 && m00 > m22) {
    // Half turn about x: the diagonal (1, −1, −1) has trace −1, so this branch runs with s = 4,
    // giving x = 1 and w = 0.
    const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
    w = (m21 - m12) / s;
    x = 0.25 * s;
    y = (m01 + m10) / s;
    z = (m02 + m20) / s;
  } else if (m11 > m22) {
    const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
    w = (m02 - m20) / s;
    x = (m01 + m10) / s;
    y = 0.25 * s;
    z = (m12 + m21) / s;
  } else {
    const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
    w = (m10 - m01) / s;
    x = (m02 + m20) / s;
    y = (m12 + m21) / s;
    z = 0.25 * s;
  }
  // Renormalising absorbs a matrix that is slightly off orthonormal; a NaN anywhere in the input
  // ends with a non-finite length, and the identity quaternion is returned.
  const double length = std::sqrt(x * x + y * y + z * z + w * w);
  if (!(length > 0.0) || !std::isfinite(length)) return Quat{};
  return {float(x / length), float(y / length), float(z / length), float(w / length)};
}

}  // namespace phys
