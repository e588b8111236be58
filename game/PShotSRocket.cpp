/*
 * A rocket that homes in on its target, built on the plain rocket. Each frame, BeforeTest first
 * runs the rocket's own work, then adds the frame time to a clock. Once the straight phase is
 * over, it turns the nose towards TargetPoint, and the local rotation and the flight direction are
 * set from the same angle. TargetPoint keeps one chosen flying enemy for as long as the level
 * still lists it, and otherwise draws a new one at random.
 */
#include "game/PShotSRocket.h"

#include <algorithm>
#include <cmath>

#include "game/PLevel.h"
#include "game/PSpline.h"
#include "platform/win/Random.h"

using gfx::D3DXVECTOR3;

CPSmartPtr<CPShotSimple> CPShotSRocket::NewOfKind() const {
  return new CPShotSRocket(GetWeaponName());
}

void CPShotSRocket::Launch(const D3DXVECTOR3& position, const D3DXVECTOR3& direction) {
  // The target stays: it is chased again while it still flies.
  m_fHomingTime = 0.0f;
  CPShotRocket::Launch(position, direction);
}

D3DXVECTOR3 CPShotSRocket::TargetPoint() {
  CPLevel* level = GetLevel();
  if (m_bTargetsPlayer) return level ? level->GetPlayerPosition() : D3DXVECTOR3(0, 0, 0);
  D3DXVECTOR3 point(0, -1000, 0);
  if (!level) return point;
  const auto& followers = level->GetFollowers();
  if (m_pTarget && std::none_of(followers.begin(), followers.end(), [this](const CPSmartPtr<CPGameObject>& f) {
        return f.Get() == m_pTarget.Get();
      }))
    m_pTarget = nullptr;
  if (!m_pTarget && !followers.empty())
    m_pTarget = followers[static_cast<size_t>(win::rand()) % followers.size()];
  if (m_pTarget) {
    const D3DXVECTOR3 origin(0, 0, 0);
    gfx::D3DXVec3TransformCoord(&point, &origin, &m_pTarget->worldMatrix);
  }
  return point;
}

void CPShotSRocket::BeforeTest(float dt, float step) {
  CPShotRocket::BeforeTest(dt, step);
  m_fHomingTime += dt;
  if (!(m_fHomingTime > kStraightTime)) return;
  const float angle = shooter::TurnTowards(*this, TargetPoint(), dt * kTurnRate);
  gfx::D3DXMatrixRotationZ(&localMatrix, angle);
  // The nose is local -y turned about z by the angle, which gives (sin a, -cos a). The shot's
  // direction therefore stays aligned with the rotated mesh.
  m_vDirection.x = std::sin(angle);
  m_vDirection.y = -std::cos(angle);
  verticesFixed = false;
}

bool CPShotSRocket::WithinRange(float step) {
  // Past the homing range the rocket moves one more step and fires its impact there, the same way
  // a hit does.
  if (!(m_fTravelled > kHomingRange)) return true;
  m_vPosition += m_vDirection * step;
  FireImpact();
  return false;
}
