// Small vector helpers of the racing physics: the kit's vectors as the
// engine's and back, and the "length 0 below a millimetre" rule the car and
// the collision world share for speeds and directions, and their random
// numbers.
#pragma once

#include <cmath>

#include "platform/gfx/D3DX9Math.h"
#include "platform/physics/Physics.h"
#include "platform/win/Random.h"

namespace kitmath {

inline gfx::D3DXVECTOR3 FromKit(const phys::Vec3& v) {
  return gfx::D3DXVECTOR3(v.x, v.y, v.z);
}

inline phys::Vec3 ToKit(const gfx::D3DXVECTOR3& v) {
  return phys::Vec3{v.x, v.y, v.z, 0.0f};
}

// The length, 0 when its square is below 1e-6.
inline float LengthOf(const gfx::D3DXVECTOR3& v) {
  const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
  return squared < 1e-6f ? 0.0f : std::sqrt(squared);
}

// Unit length, or the zero vector when it is too short to have a direction.
inline gfx::D3DXVECTOR3 Direction(const gfx::D3DXVECTOR3& v) {
  const float length = LengthOf(v);
  return length > 0.0f ? v * (1.0f / length) : gfx::D3DXVECTOR3(0, 0, 0);
}

// The program-wide rand() scaled to [0, 1].
inline float Random01() {
  return static_cast<float>(win::rand()) / 32767.0f;
}

}  // namespace kitmath
