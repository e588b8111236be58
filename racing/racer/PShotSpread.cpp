/*
 * Builds random shot directions around an aim. TurnOntoAim makes the turn matrix once per aim, and
 * each ConeDirection call reuses it for one shot.
 */
#include "racing/racer/PShotSpread.h"

#include "engine/core/PUtils.h"
#include "racing/racer/PPlayerSupport.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace {

constexpr float kTwoPi = 6.2831855f;

}  // namespace

D3DXMATRIX TurnOntoAim(const D3DXVECTOR3& aim) {
  const D3DXVECTOR3 axis(aim.z, 0.0f, -aim.x);
  D3DXMATRIX m;
  gfx::D3DXMatrixRotationAxis(&m, &axis, SafeAcos(aim.y));
  return m;
}

D3DXVECTOR3 ConeDirection(const D3DXMATRIX& ontoAim, float spread) {
  const float r1 = racer::Random();
  const float r2 = racer::Random();
  D3DXMATRIX roll;
  gfx::D3DXMatrixRotationYawPitchRoll(&roll, kTwoPi * r2, 0.0f, spread * r1);
  // D3DX matrices act on row vectors from left to right, so the roll and yaw act first and the
  // turn onto the aim second; with spread 0 the result is the aim itself.
  const D3DXMATRIX turn = roll * ontoAim;
  const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
  D3DXVECTOR3 out;
  gfx::D3DXVec3TransformCoord(&out, &up, &turn);
  return out;
}
