#include "racing/world/PCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/config/PConfig.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PRender.h"
#include "engine/scene/PSprite.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelBranch.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

float g_fCameraTempo = 1.0f;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegreesToRadians = 0.017453292f;
// How fast the field of view and the distance, the roll, the drift lean and
// the heading follow their targets (per second).
constexpr float kZoomRate = 2.0f;
constexpr float kRollRate = 5.0f;
constexpr float kLeanRate = 6.0f;
constexpr float kYawRate = 4.0f;
// How far the view swings out of a drift, per unit of steering.
constexpr float kDriftLean = -2.0f;

// A divisor of 0 (a camera set that leaves "angle_div" or "distance_div"
// out) drops its term instead of throwing the camera to infinity.
float Ratio(float value, float divisor) {
  return divisor != 0.0f ? value / divisor : 0.0f;
}

void RefreshView(CPPerspectiveCamera& view, const D3DXVECTOR3& eye, const D3DXVECTOR3& lookAt,
                 const D3DXVECTOR3& up) {
  view.m_vEye = eye;
  view.m_vTarget = lookAt;
  view.m_vUp = up;
  view.m_bViewChanged = true;
}

}  // namespace

D3DXVECTOR3 Lerp3(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t) {
  return D3DXVECTOR3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

CPCamera::CPCamera()
    : m_fHeading(-kPi / 2.0f), m_pView(new CPPerspectiveCamera()), m_pView2(new CPPerspectiveCamera()) {
  const float fieldOfView = m_fFieldOfView * kDegreesToRadians;
  m_pView->m_fNear = kNearPlane;
  m_pView->m_fFar = static_cast<float>(cfg::distance);
  m_pView->m_vUp = D3DXVECTOR3(0, 0, 1);
  m_pView->m_fFieldOfView = fieldOfView;
  m_pView->m_bViewChanged = m_pView->m_bProjectionChanged = true;
  m_pView2->m_fNear = kNearPlane;
  m_pView2->m_fFar = kSecondFarPlane;
  m_pView2->m_vUp = D3DXVECTOR3(0, 0, 1);
  m_pView2->m_fFieldOfView = fieldOfView;
  m_pView2->m_bViewChanged = m_pView2->m_bProjectionChanged = true;
  g_pCurrentCamera = m_pView.Get();
}

CPCamera::~CPCamera() {
  if (g_pCurrentCamera == m_pView.Get()) g_pCurrentCamera = nullptr;
}

void CPCamera::AddViewToLayer(int32_t layer) {
  if (CPRender* render = GetRender()) render->AddToLayer(layer, CPSmartPtr<CPBaseCamera>(m_pView.Get()));
}

void CPCamera::AddSecondViewToLayer(int32_t layer) {
  if (CPRender* render = GetRender()) render->AddToLayer(layer, CPSmartPtr<CPBaseCamera>(m_pView2.Get()));
}

void CPCamera::SetDistance(float distance) {
  m_fTargetZoom = distance;
  if (m_fZoom == 0.0f) m_fZoom = distance;
  m_bActive = true;
}

void CPCamera::SetHeading(float heading) {
  m_fHeading = heading;
  m_bActive = true;
}

void CPCamera::SetPitch(float pitch) {
  m_fPitch = pitch;
  m_bActive = true;
}

void CPCamera::SetView(const D3DXVECTOR3& eye, const D3DXVECTOR3& lookAt, const D3DXVECTOR3& up) {
  m_vFixedEye = eye;
  m_vFixedLookAt = lookAt;
  m_vFixedUp = up;
  m_bActive = true;
}

void CPCamera::SetBranch(CPSmartPtr<CPLevelBranch> branch) {
  m_pBranch = std::move(branch);
}

void CPCamera::PlaceViews(const D3DXVECTOR3& eye, const D3DXVECTOR3& lookAt, const D3DXVECTOR3& up) {
  RefreshView(*m_pView, eye, lookAt, up);
  RefreshView(*m_pView2, eye, lookAt, up);
}

void CPCamera::Update() {
  if (m_bFixedView)
    UpdateFixedView();
  else
    UpdateChaseView();
}

void CPCamera::UpdateFixedView() {
  if (!m_bActive) return;
  PlaceViews(m_vFixedEye, m_vFixedLookAt, m_vFixedUp);
  m_pView->Update();
  m_pView2->Update();
}

void CPCamera::UpdateChaseView() {
  if (!m_bActive && m_fHeading == m_fHeadingReference) return;
  const float dt = std::min(g_FrameDelta, kMaxFrameTime);

  m_fFieldOfView += kZoomRate * dt * (m_fTargetFieldOfView - m_fFieldOfView);
  m_fZoom += kZoomRate * dt * (m_fTargetZoom - m_fZoom);
  for (CPPerspectiveCamera* view : {m_pView.Get(), m_pView2.Get()}) {
    view->m_fFieldOfView = m_fFieldOfView * kDegreesToRadians;
    view->m_bProjectionChanged = true;
  }
  m_fRoll += kRollRate * dt * (m_fRollTarget - m_fRoll);

  const CPLevel* level = GetLevel();
  if (level) {
    // The heading follows the viewed racer's forward direction in the
    // ground plane; a racer pointing straight up or down keeps the last one.
    D3DXVECTOR3 forward(level->viewedForward.x, level->viewedForward.y, 0.0f);
    if (forward.x != 0.0f || forward.y != 0.0f) {
      gfx::D3DXVec3Normalize(&forward, &forward);
      m_fHeading = std::acos(std::clamp(forward.x, -1.0f, 1.0f));
      if (forward.y < 0.0f) m_fHeading = -m_fHeading;
    }
  }

  // Out of a drift the view swings to the side the car steers.
  float lean = 0.0f;
  if (level && level->viewedRacer) {
    if (const CPCar* car = level->viewedRacer->GetCar())
      if (car->drift > 0.0f) lean = kDriftLean * car->steering;
  }
  m_fLean += kLeanRate * dt * (lean - m_fLean);
  m_fHeading += m_fLean;
  if (m_fHeading < 0.0f) m_fHeading += kTwoPi;

  const float rate = kYawRate * dt;
  // A finished race looks across the track.
  if (level && level->gameOver) m_fHeading = level->trackDirection + kPi / 2.0f;

  // The yaw turns the short way across the wrap.
  if (m_fHeading - m_fYaw > kPi)
    m_fYaw += kTwoPi;
  else if (m_fHeading - m_fYaw < -kPi)
    m_fYaw -= kTwoPi;
  m_fYaw += (m_fHeading - m_fYaw) * std::min(rate, 1.0f);

  const float spin = g_fCameraTempo == 0.0f ? m_fSpinAngle : 0.0f;

  D3DXMATRIX pitch, yaw;
  gfx::D3DXMatrixRotationY(&pitch, m_fPitch - kPi / 2.0f + Ratio(m_fSpeedBias, m_fAngleDivisor) + m_fRoll);
  gfx::D3DXMatrixRotationZ(&yaw, m_fYaw + spin);
  const D3DXMATRIX turn = pitch * yaw;
  const D3DXVECTOR3 zAxis(0, 0, 1), xAxis(1, 0, 0);
  D3DXVECTOR3 direction, up;
  gfx::D3DXVec3TransformNormal(&direction, &zAxis, &turn);
  gfx::D3DXVec3TransformNormal(&up, &xAxis, &turn);

  // Close in as the car speeds up, but never nearer than half the zoom:
  // the rest of the way the eye sinks instead.
  const float wanted =
      m_fZoom - Ratio(m_fCarSpeed, m_fDistanceDivisor) + Ratio(m_fSpeedBias, m_fDistanceDivisor);
  const float distance = std::max(m_fZoom * 0.5f, wanted);
  D3DXVECTOR3 offset = direction * distance;
  if (distance != wanted) offset.z += wanted - distance;

  const D3DXVECTOR3 eye = m_vFollowPoint + offset;
  D3DXVECTOR3 lookAt(m_vFollowPoint.x + m_vShake.x, m_vFollowPoint.y + m_vShake.y,
                     m_vFollowPoint.z + offset.z + m_vShake.z);

  // The roll turns the view about its own sideways axis; the look-at point
  // comes out one unit ahead of the eye.
  D3DXVECTOR3 ahead = lookAt - eye, side;
  gfx::D3DXVec3Normalize(&ahead, &ahead);
  gfx::D3DXVec3Normalize(&up, &up);
  gfx::D3DXVec3Cross(&side, &ahead, &up);
  if (gfx::D3DXVec3Length(&side) > 0.0f) {
    D3DXMATRIX roll;
    gfx::D3DXMatrixRotationAxis(&roll, &side, -m_fRoll);
    gfx::D3DXVec3TransformNormal(&ahead, &ahead, &roll);
    gfx::D3DXVec3TransformNormal(&up, &up, &roll);
  }
  lookAt = eye + ahead;

  PlaceViews(eye, lookAt, up);
  m_pView->Update();
  m_pView2->Update();
}
