// Cameras: the view and projection of one render layer. CPBaseCamera holds
// fixed matrices; CPPerspectiveCamera derives them from an eye, a target, an
// up vector and its lens, keeps the six planes of its view frustum and tells
// whether a box can be seen.
#pragma once

#include <string>

#include "engine/core/PObject.h"
#include "platform/gfx/D3DX9Math.h"

class CPBaseCamera : public CPObject {
 public:
  // Identity view and projection.
  CPBaseCamera();

  int GetSize() const override;
  std::string GetDescription() const override { return "CPBaseCamera"; }

  void SetViewMatrix(const gfx::D3DXMATRIX& view) { m_View = view; }
  const gfx::D3DXMATRIX& GetViewMatrix() const { return m_View; }
  const gfx::D3DXMATRIX& GetProjectionMatrix() const { return m_Projection; }

  // The launcher's extra matrices: the projection with far plane 1000, the
  // rotation-only view and its inverse.
  const gfx::D3DXMATRIX& GetFarProjection() const { return m_FarProjection; }
  const gfx::D3DXMATRIX& GetRotationView() const { return m_RotationView; }
  const gfx::D3DXMATRIX& GetRotationViewInverse() const { return m_RotationViewInverse; }

 protected:
  gfx::D3DXMATRIX m_View;
  gfx::D3DXMATRIX m_Projection;
  gfx::D3DXMATRIX m_FarProjection;
  gfx::D3DXMATRIX m_RotationView;
  gfx::D3DXMATRIX m_RotationViewInverse;
};

class CPPerspectiveCamera : public CPBaseCamera {
 public:
  enum EPlane { kNear, kFar, kLeft, kRight, kTop, kBottom, kPlaneCount };
  // Classification of a box against the frustum.
  enum EBoxClass { kInside = 0, kIntersecting = 1, kOutside = 2 };

  CPPerspectiveCamera() = default;

  int GetSize() const override;
  std::string GetDescription() const override { return "CPPerspectiveCamera"; }

  // Recomputes the view and the projection that the changed flags ask for,
  // then the frustum planes; nothing when neither flag is set. The aspect
  // is screenWidth / screenHeight of the settings.
  void Update();

  // False as soon as all eight corners lie on the outer side of one plane
  // (a corner on a plane counts as outside).
  bool IsBoxVisible(const gfx::D3DXVECTOR3& min, const gfx::D3DXVECTOR3& max) const;
  EBoxClass ClassifyBox(const gfx::D3DXVECTOR3& min, const gfx::D3DXVECTOR3& max) const;

  // The plane through three points, normal (q - p) x (r - p), not normalised.
  static gfx::D3DXPLANE MakePlane(const gfx::D3DXVECTOR3& p, const gfx::D3DXVECTOR3& q,
                                  const gfx::D3DXVECTOR3& r);

  const gfx::D3DXPLANE& GetPlane(EPlane which) const { return m_Planes[which]; }
  const gfx::D3DXMATRIX& GetViewProjection() const { return m_ViewProjection; }
  const gfx::D3DXMATRIX& GetViewInverse() const { return m_ViewInverse; }
  const gfx::D3DXMATRIX& GetViewProjectionInverse() const { return m_ViewProjectionInverse; }
  const gfx::D3DXMATRIX& GetRotationFarViewProjection() const { return m_RotationFarViewProjection; }

  // Written by the owner, who then sets the matching flag and calls Update.
  gfx::D3DXVECTOR3 m_vTarget{0, 0, 0};
  gfx::D3DXVECTOR3 m_vEye{0, 0, 0};
  gfx::D3DXVECTOR3 m_vUp{0, 1, 0};
  float m_fFieldOfView = 0.0f;  // vertical, radians
  float m_fNear = 0.0f;
  float m_fFar = 0.0f;
  bool m_bProjectionChanged = false;
  bool m_bViewChanged = false;

 private:
  gfx::D3DXPLANE m_Planes[kPlaneCount] = {};
  gfx::D3DXMATRIX m_ViewProjection;
  gfx::D3DXMATRIX m_ViewInverse;
  gfx::D3DXMATRIX m_ViewProjectionInverse;
  gfx::D3DXMATRIX m_RotationFarViewProjection;
};
