// The race camera: two perspective views that share eye, look-at point, up
// vector and field of view and differ only in their far plane (the scene's,
// at the setting "distance", and the sky's, at 2000). Every frame the race
// rules write its inputs and call Update, which either swings the views
// behind the racer the level's camera follows (the chase view) or puts them
// at a fixed eye (the rigid view).
//
// The newest camera's first view is the scene's current camera
// (g_pCurrentCamera), which sprites and particles face every frame and the
// level's spatial tree measures its distances from.
#pragma once

#include <string>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"
#include "engine/scene/PBaseCamera.h"
#include "platform/gfx/D3DX9Math.h"
#include "racing/world/PLevelBranch.h"

// The camera tempo of the script functions SetTemp and GetTemp: while it is
// 0, the chase view turns with the level camera's spin angle (the demo
// camera's circling).
extern float g_fCameraTempo;

// a + (b - a) * t per component.
gfx::D3DXVECTOR3 Lerp3(const gfx::D3DXVECTOR3& a, const gfx::D3DXVECTOR3& b, float t);

class CPCamera : public CPObject {
 public:
  // The chase view moves by at most this frame time, so one long frame
  // (a load, a pause) does not throw it across the track.
  static constexpr float kMaxFrameTime = 0.1f;
  static constexpr float kNearPlane = 1.0f;
  static constexpr float kSecondFarPlane = 2000.0f;
  static constexpr int32_t kViewLayer = 16;
  static constexpr int32_t kSecondViewLayer = 120;

  // Both views, dirty; the first one becomes the current scene camera.
  CPCamera();
  // Clears the current scene camera when it is this camera's view: the
  // view may live on in a render layer, but nobody should face a dead race.
  ~CPCamera() override;

  int GetSize() const override { return 424; }
  std::string GetDescription() const override { return "CPCamera"; }

  // One frame of the chase view or the rigid view.
  void Update();

  // The first view into that render layer (16 at the start of a race), the
  // second into its own (120).
  void AddViewToLayer(int32_t layer);
  void AddSecondViewToLayer(int32_t layer);

  // The first view, with a reference for the caller.
  CPSmartPtr<CPPerspectiveCamera> GetView() const { return m_pView; }
  CPSmartPtr<CPPerspectiveCamera> GetView2() const { return m_pView2; }
  gfx::D3DXVECTOR3 GetEyePosition() const { return m_pView->m_vEye; }

  // ---- inputs of the race rules and the camera script functions ----
  // These four wake the camera (set the active flag).
  // The wanted distance; the first one given is taken at once.
  void SetDistance(float distance);
  void SetHeading(float heading);
  void SetPitch(float pitch);
  // The rigid view's eye, look-at point and up vector.
  void SetView(const gfx::D3DXVECTOR3& eye, const gfx::D3DXVECTOR3& lookAt, const gfx::D3DXVECTOR3& up);

  // The spatial tree the level draws with this camera; the camera only
  // keeps it.
  void SetBranch(CPSmartPtr<CPLevelBranch> branch);
  CPSmartPtr<CPLevelBranch> GetBranch() const { return m_pBranch; }

  void SetActive(bool active) { m_bActive = active; }
  // The heading the race rules gave last; an inactive camera at its
  // reference stays where it is.
  void SetHeadingReference(float heading) { m_fHeadingReference = heading; }
  void SetRollTarget(float roll) { m_fRollTarget = roll; }
  void SetTargetHeight(float height) { m_fTargetHeight = height; }
  // The point the chase view circles.
  void SetFollowPoint(const gfx::D3DXVECTOR3& point) { m_vFollowPoint = point; }
  void SetCarSpeed(float speed) { m_fCarSpeed = speed; }
  void SetSpeedBias(float bias) { m_fSpeedBias = bias; }
  // The divisors of the chase formula; 0 leaves their terms out.
  void SetAngleDivisor(float divisor) { m_fAngleDivisor = divisor; }
  void SetDistanceDivisor(float divisor) { m_fDistanceDivisor = divisor; }
  void SetFixedViewMode(bool fixed) { m_bFixedView = fixed; }
  // Degrees; the views ease towards it.
  void SetTargetFieldOfView(float degrees) { m_fTargetFieldOfView = degrees; }
  void SetFieldOfView(float degrees) { m_fFieldOfView = degrees; }
  void SetShake(const gfx::D3DXVECTOR3& offset) { m_vShake = offset; }
  // The demo camera's circling, used while the camera tempo is 0.
  void SetSpinAngle(float angle) { m_fSpinAngle = angle; }

  float GetLean() const { return m_fLean; }
  float GetZoom() const { return m_fZoom; }
  float GetTargetZoom() const { return m_fTargetZoom; }
  float GetHeading() const { return m_fHeading; }
  float GetHeadingReference() const { return m_fHeadingReference; }
  float GetPitch() const { return m_fPitch; }
  bool IsActive() const { return m_bActive; }
  float GetFieldOfView() const { return m_fFieldOfView; }
  float GetTargetFieldOfView() const { return m_fTargetFieldOfView; }
  float GetTargetHeight() const { return m_fTargetHeight; }
  const gfx::D3DXVECTOR3& GetFollowPoint() const { return m_vFollowPoint; }
  bool IsFixedViewMode() const { return m_bFixedView; }
  float GetCarSpeed() const { return m_fCarSpeed; }
  float GetAngleDivisor() const { return m_fAngleDivisor; }
  float GetDistanceDivisor() const { return m_fDistanceDivisor; }
  float GetRollTarget() const { return m_fRollTarget; }
  float GetRoll() const { return m_fRoll; }
  float GetYaw() const { return m_fYaw; }
  float GetSpinAngle() const { return m_fSpinAngle; }
  const gfx::D3DXVECTOR3& GetFixedEye() const { return m_vFixedEye; }
  const gfx::D3DXVECTOR3& GetFixedLookAt() const { return m_vFixedLookAt; }
  const gfx::D3DXVECTOR3& GetFixedUp() const { return m_vFixedUp; }

 private:
  void UpdateFixedView();
  void UpdateChaseView();
  // Both views take the same eye, look-at point and up vector.
  void PlaceViews(const gfx::D3DXVECTOR3& eye, const gfx::D3DXVECTOR3& lookAt, const gfx::D3DXVECTOR3& up);

  float m_fLean = 0.0f;
  float m_fZoom = 0.0f;
  float m_fTargetZoom = 0.0f;
  float m_fHeading;
  float m_fHeadingReference = 0.0f;
  float m_fPitch = 0.0f;
  bool m_bActive = true;
  float m_fFieldOfView = 0.0f;
  float m_fTargetFieldOfView = 0.0f;
  float m_fTargetHeight = 0.0f;
  gfx::D3DXVECTOR3 m_vFollowPoint{0, 0, 0};
  CPSmartPtr<CPPerspectiveCamera> m_pView;
  CPSmartPtr<CPLevelBranch> m_pBranch;
  CPSmartPtr<CPPerspectiveCamera> m_pView2;
  bool m_bFixedView = false;
  gfx::D3DXVECTOR3 m_vShake{0, 0, 0};
  float m_fAngleDivisor = 0.0f;
  float m_fCarSpeed = 0.0f;
  float m_fSpeedBias = 0.0f;
  float m_fDistanceDivisor = 0.0f;
  gfx::D3DXVECTOR3 m_vFixedLookAt{0, 0, 0};
  gfx::D3DXVECTOR3 m_vFixedEye{0, 0, 0};
  gfx::D3DXVECTOR3 m_vFixedUp{0, 0, 0};
  float m_fRollTarget = 0.0f;
  float m_fRoll = 0.0f;
  float m_fYaw = 0.0f;
  float m_fSpinAngle = 0.0f;
};
