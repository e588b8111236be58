// Cameras: matrices against the D3DX functions, frustum planes and box tests.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/scene/PBaseCamera.h"

namespace {

using namespace gfx;

// Bytewise comparison, so both matrices must come out bit for bit the same.
bool SameMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The signed, unnormalised distance of the point from the plane; the tests treat positive as the
// inside of the frustum.
float Side(const D3DXPLANE& p, const D3DXVECTOR3& v) {
  return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg::ResetToDefaults();  // 640 x 480
    camera_.m_vEye = D3DXVECTOR3(0, 0, -10);
    camera_.m_vTarget = D3DXVECTOR3(0, 0, 0);
    camera_.m_vUp = D3DXVECTOR3(0, 1, 0);
    camera_.m_fFieldOfView = D3DX_PI / 2;
    camera_.m_fNear = 1.0f;
    camera_.m_fFar = 100.0f;
    // Both flags are set so the first Update computes the view and the projection.
    camera_.m_bViewChanged = camera_.m_bProjectionChanged = true;
    camera_.Update();
  }
  void TearDown() override { cfg::ResetToDefaults(); }

  CPPerspectiveCamera camera_;
};

TEST(BaseCamera, HoldsFixedMatrices) {
  CPBaseCamera camera;
  D3DXMATRIX identity, view;
  D3DXMatrixIdentity(&identity);
  EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(), identity));
  EXPECT_TRUE(SameMatrix(camera.GetProjectionMatrix(), identity));
  // The orthographic matrix is used only as a value that differs from identity.
  D3DXMatrixOrthoOffCenterLH(&view, 0, 640, 480, 0, 0, 1);
  camera.SetViewMatrix(view);
  EXPECT_TRUE(SameMatrix(camera.GetViewMatrix(), view));
  EXPECT_EQ(camera.GetDescription(), "CPBaseCamera");
  EXPECT_EQ(CPPerspectiveCamera().GetDescription(), "CPPerspectiveCamera");
}

TEST_F(CameraTest, MatricesAreTheD3DXOnes) {
  D3DXMATRIX view, projection, far1000, rotation;
  D3DXMatrixLookAtLH(&view, &camera_.m_vEye, &camera_.m_vTarget, &camera_.m_vUp);
  D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 640.0f / 480.0f, 1.0f, 100.0f);
  // 1.3333334f is the float value of 640.0f / 480.0f, so this matrix must match the far projection
  // exactly, with its far distance of 1000.
  D3DXMatrixPerspectiveFovLH(&far1000, D3DX_PI / 2, 1.3333334f, 1.0f, 1000.0f);
  const D3DXVECTOR3 origin(0, 0, 0), forward(0, 0, 1);
  // The eye looks from (0, 0, -10) toward the origin, along +z, so the rotation view is a look-at
  // from the origin along +z with the same up vector and no translation.
  D3DXMatrixLookAtLH(&rotation, &origin, &forward, &camera_.m_vUp);
  EXPECT_TRUE(SameMatrix(camera_.GetViewMatrix(), view));
  EXPECT_TRUE(SameMatrix(camera_.GetProjectionMatrix(), projection));
  EXPECT_TRUE(SameMatrix(camera_.GetFarProjection(), far1000));
  EXPECT_TRUE(SameMatrix(camera_.GetRotationView(), rotation));
  EXPECT_TRUE(SameMatrix(camera_.GetViewProjection(), view * projection));
  // Update clears both flags once it has recomputed.
  EXPECT_FALSE(camera_.m_bViewChanged);
  EXPECT_FALSE(camera_.m_bProjectionChanged);
}

TEST_F(CameraTest, PlanesFaceIntoTheFrustum) {
  const D3DXVECTOR3 inside(0, 0, 0);
  // The origin lies on the inner side of every plane.
  for (int p = 0; p < CPPerspectiveCamera::kPlaneCount; ++p)
    EXPECT_GT(Side(camera_.GetPlane(static_cast<CPPerspectiveCamera::EPlane>(p)), inside), 0.0f) << p;
  // The near plane lies 1 in front of the eye, the far plane 100.
  EXPECT_GT(Side(camera_.GetPlane(CPPerspectiveCamera::kNear), D3DXVECTOR3(0, 0, -8.99f)), 0.0f);
  EXPECT_LT(Side(camera_.GetPlane(CPPerspectiveCamera::kNear), D3DXVECTOR3(0, 0, -9.01f)), 0.0f);
  EXPECT_GT(Side(camera_.GetPlane(CPPerspectiveCamera::kFar), D3DXVECTOR3(0, 0, 89.9f)), 0.0f);
  EXPECT_LT(Side(camera_.GetPlane(CPPerspectiveCamera::kFar), D3DXVECTOR3(0, 0, 90.1f)), 0.0f);
  // 90 degrees high, 4:3 wide: at the target, y reaches 10 and x 13.33.
  EXPECT_GT(Side(camera_.GetPlane(CPPerspectiveCamera::kTop), D3DXVECTOR3(0, 9.9f, 0)), 0.0f);
  EXPECT_LT(Side(camera_.GetPlane(CPPerspectiveCamera::kTop), D3DXVECTOR3(0, 10.1f, 0)), 0.0f);
  EXPECT_GT(Side(camera_.GetPlane(CPPerspectiveCamera::kRight), D3DXVECTOR3(13.2f, 0, 0)), 0.0f);
  EXPECT_LT(Side(camera_.GetPlane(CPPerspectiveCamera::kRight), D3DXVECTOR3(13.5f, 0, 0)), 0.0f);
  EXPECT_LT(Side(camera_.GetPlane(CPPerspectiveCamera::kLeft), D3DXVECTOR3(-13.5f, 0, 0)), 0.0f);
  EXPECT_LT(Side(camera_.GetPlane(CPPerspectiveCamera::kBottom), D3DXVECTOR3(0, -10.1f, 0)), 0.0f);
}

TEST_F(CameraTest, BoxTests) {
  struct Case {
    D3DXVECTOR3 min, max;
    bool visible;
    CPPerspectiveCamera::EBoxClass kind;
  };
  const Case cases[] = {
      {{-1, -1, -1}, {1, 1, 1}, true, CPPerspectiveCamera::kInside},
      {{-1, -1, -9.5f}, {1, 1, -8}, true, CPPerspectiveCamera::kIntersecting},  // across the near plane
      {{-1, -1, -20}, {1, 1, -12}, false, CPPerspectiveCamera::kOutside},       // behind the eye
      {{-1, -1, 90.01f}, {1, 1, 95}, false, CPPerspectiveCamera::kOutside},     // beyond the far plane
      {{20, -1, -1}, {30, 1, 1}, false, CPPerspectiveCamera::kOutside},         // right of the view
      {{10, -1, -1}, {30, 1, 1}, true, CPPerspectiveCamera::kIntersecting},     // across the right side
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min.x << "," << c.min.y << "," << c.min.z);
    // Boxes that are inside or intersecting count as visible, and only outside boxes are hidden.
    EXPECT_EQ(camera_.IsBoxVisible(c.min, c.max), c.visible);
    EXPECT_EQ(camera_.ClassifyBox(c.min, c.max), c.kind);
  }
}

TEST_F(CameraTest, MakePlaneIsUnnormalisedWithTheGivenWinding) {
  // The edges from the first point are (2, 0, 0) and (0, 3, 0); their cross product (0, 0, 6) is
  // kept unnormalised, and d = -(0, 0, 6)·(0, 0, 2) = -12. Listing the points in the other winding
  // would flip the signs.
  const D3DXPLANE p =
      CPPerspectiveCamera::MakePlane(D3DXVECTOR3(0, 0, 2), D3DXVECTOR3(2, 0, 2), D3DXVECTOR3(0, 3, 2));
  EXPECT_FLOAT_EQ(p.a, 0);
  EXPECT_FLOAT_EQ(p.b, 0);
  EXPECT_FLOAT_EQ(p.c, 6);
  EXPECT_FLOAT_EQ(p.d, -12);
}

TEST_F(CameraTest, UpdateRecomputesOnlyWhatTheFlagsAsk) {
  const D3DXPLANE nearBefore = camera_.GetPlane(CPPerspectiveCamera::kNear);
  const D3DXMATRIX projection = camera_.GetProjectionMatrix();
  // No flag: nothing changes, not even the planes.
  camera_.m_vEye = D3DXVECTOR3(0, 0, -20);
  camera_.Update();
  EXPECT_FLOAT_EQ(camera_.GetPlane(CPPerspectiveCamera::kNear).d, nearBefore.d);
  // The view alone: the projection stays, the planes follow the eye.
  cfg::screenWidth = 800;
  camera_.m_bViewChanged = true;
  camera_.Update();
  EXPECT_TRUE(SameMatrix(camera_.GetProjectionMatrix(), projection));
  // The eye now at z = -20 puts the near plane at z = -19.
  EXPECT_GT(Side(camera_.GetPlane(CPPerspectiveCamera::kNear), D3DXVECTOR3(0, 0, -18.9f)), 0.0f);
  EXPECT_LT(Side(camera_.GetPlane(CPPerspectiveCamera::kNear), D3DXVECTOR3(0, 0, -19.1f)), 0.0f);
  // The new screen width counts at the next projection change.
  camera_.m_bProjectionChanged = true;
  // With the projection flag set, the 800 / 480 aspect is used.
  camera_.Update();
  D3DXMATRIX wide;
  D3DXMatrixPerspectiveFovLH(&wide, D3DX_PI / 2, 800.0f / 480.0f, 1.0f, 100.0f);
  EXPECT_TRUE(SameMatrix(camera_.GetProjectionMatrix(), wide));
}

}  // namespace
