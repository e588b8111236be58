// The race camera: its two views, the setters of the race rules, the chase
// formula (frame-time cap, the yaw's short way across the wrap, the sinking
// eye, divisors of 0), the inactive camera, the rigid view, and the scene's
// current camera.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PRender.h"
#include "engine/scene/PSprite.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelBranch.h"

using gfx::D3DXVECTOR3;

namespace {

constexpr float kPi = 3.1415927f;

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

bool Finite(const D3DXVECTOR3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    g_FrameDelta = 0.1f;
    g_fCameraTempo = 1.0f;
  }
  void TearDown() override {
    level.reset();
    ReleaseRaceSingletons();
    for (int i = 0; i < 3; ++i) CollectGarbage();
    g_FrameDelta = 0.0f;
    cfg::ResetToDefaults();
    SetProgram(EProgram::Game);
  }

  // A chase camera looking along +x from behind (heading 0, no pitch, so
  // the eye sits on the -x side of the follow point at the distance).
  static CPSmartPtr<CPCamera> Behind(float distance) {
    CPSmartPtr<CPCamera> camera = new CPCamera();
    camera->SetHeading(0.0f);
    camera->SetPitch(0.0f);
    camera->SetDistance(distance);
    camera->SetFollowPoint(D3DXVECTOR3(100, 50, 5));
    return camera;
  }

  std::unique_ptr<CPLevel> level;
};

TEST_F(Camera, TwoViewsThatDifferInTheirFarPlane) {
  cfg::distance = 350;
  CPSmartPtr<CPCamera> camera = new CPCamera();
  EXPECT_EQ(camera->GetDescription(), "CPCamera");
  CPSmartPtr<CPPerspectiveCamera> first = camera->GetView(), second = camera->GetView2();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(first->m_fNear, 1.0f);
  EXPECT_EQ(first->m_fFar, 350.0f);
  EXPECT_EQ(second->m_fNear, 1.0f);
  EXPECT_EQ(second->m_fFar, 2000.0f);
  for (CPPerspectiveCamera* view : {first.Get(), second.Get()}) {
    ExpectNear(view->m_vUp, D3DXVECTOR3(0, 0, 1));
    EXPECT_TRUE(view->m_bViewChanged);
    EXPECT_TRUE(view->m_bProjectionChanged);
  }
  EXPECT_EQ(camera->GetHeading(), -kPi / 2.0f);
  EXPECT_TRUE(camera->IsActive());
  EXPECT_FALSE(camera->IsFixedViewMode());
}

TEST_F(Camera, TheNewestCameraIsTheSceneCameraUntilItIsDestroyed) {
  CPSmartPtr<CPCamera> older = new CPCamera();
  CPSmartPtr<CPCamera> newer = new CPCamera();
  EXPECT_EQ(g_pCurrentCamera, newer->GetView().Get());
  // The older camera is not the current one: its end leaves it in place.
  older = nullptr;
  CollectGarbage();
  EXPECT_EQ(g_pCurrentCamera, newer->GetView().Get());
  // The view outlives the camera (a render layer may hold it), but the
  // scene no longer faces it.
  CPSmartPtr<CPPerspectiveCamera> view = newer->GetView();
  newer = nullptr;
  CollectGarbage();
  EXPECT_EQ(g_pCurrentCamera, nullptr);
  EXPECT_EQ(view->m_fNear, 1.0f);
}

TEST_F(Camera, SettersWakeTheCameraAndTheFirstDistanceIsTakenAtOnce) {
  CPSmartPtr<CPCamera> camera = new CPCamera();
  camera->SetActive(false);
  camera->SetDistance(12.0f);
  EXPECT_TRUE(camera->IsActive());
  EXPECT_EQ(camera->GetZoom(), 12.0f);
  EXPECT_EQ(camera->GetTargetZoom(), 12.0f);
  camera->SetDistance(30.0f);
  EXPECT_EQ(camera->GetZoom(), 12.0f);
  EXPECT_EQ(camera->GetTargetZoom(), 30.0f);

  camera->SetActive(false);
  camera->SetHeading(1.25f);
  EXPECT_TRUE(camera->IsActive());
  EXPECT_EQ(camera->GetHeading(), 1.25f);
  camera->SetActive(false);
  camera->SetPitch(-0.5f);
  EXPECT_TRUE(camera->IsActive());
  EXPECT_EQ(camera->GetPitch(), -0.5f);
  camera->SetActive(false);
  camera->SetView(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(4, 5, 6), D3DXVECTOR3(0, 0, 1));
  EXPECT_TRUE(camera->IsActive());
  ExpectNear(camera->GetFixedEye(), D3DXVECTOR3(1, 2, 3));
  ExpectNear(camera->GetFixedLookAt(), D3DXVECTOR3(4, 5, 6));
  ExpectNear(camera->GetFixedUp(), D3DXVECTOR3(0, 0, 1));

  CPSmartPtr<CPLevelBranch> branch = new CPLevelBranch();
  camera->SetBranch(branch);
  EXPECT_EQ(camera->GetBranch().Get(), branch.Get());

  ExpectNear(Lerp3(D3DXVECTOR3(0, 10, -2), D3DXVECTOR3(4, 20, 2), 0.25f), D3DXVECTOR3(1, 12.5f, -1));
}

TEST_F(Camera, TheChaseViewSitsBehindTheFollowPointAtItsDistance) {
  CPSmartPtr<CPCamera> camera = Behind(10.0f);
  camera->Update();
  CPSmartPtr<CPPerspectiveCamera> view = camera->GetView();
  ExpectNear(view->m_vEye, D3DXVECTOR3(90, 50, 5));
  // The look-at point lies one unit ahead, towards the follow point.
  ExpectNear(view->m_vTarget, D3DXVECTOR3(91, 50, 5));
  ExpectNear(view->m_vUp, D3DXVECTOR3(0, 0, 1));
  ExpectNear(camera->GetEyePosition(), view->m_vEye);
  // Both views took the same place and recomputed their matrices.
  ExpectNear(camera->GetView2()->m_vEye, view->m_vEye);
  EXPECT_FALSE(view->m_bViewChanged);
  EXPECT_FALSE(camera->GetView2()->m_bProjectionChanged);
}

TEST_F(Camera, ALongFrameMovesItAsIfItWereATenthOfASecond) {
  CPSmartPtr<CPCamera> slow = Behind(10.0f), capped = Behind(10.0f);
  for (CPCamera* camera : {slow.Get(), capped.Get()}) {
    camera->SetDistance(30.0f);
    camera->SetTargetFieldOfView(60.0f);
    camera->SetRollTarget(0.4f);
  }
  g_FrameDelta = 0.1f;
  slow->Update();
  g_FrameDelta = 0.5f;
  capped->Update();
  EXPECT_FLOAT_EQ(slow->GetZoom(), 14.0f);  // 10 + 2 * 0.1 * 20
  EXPECT_FLOAT_EQ(capped->GetZoom(), 14.0f);
  EXPECT_FLOAT_EQ(capped->GetFieldOfView(), 12.0f);
  EXPECT_FLOAT_EQ(capped->GetRoll(), 0.2f);
  ExpectNear(capped->GetView()->m_vEye, slow->GetView()->m_vEye);
  EXPECT_NEAR(capped->GetView()->m_fFieldOfView, 12.0f * 0.017453292f, 1e-6f);
}

TEST_F(Camera, TheYawTakesTheShortWayAcrossTheWrap) {
  level = std::make_unique<CPLevel>();
  CPSmartPtr<CPCamera> camera = Behind(10.0f);
  // The racer heads a little to the left of +x: the yaw settles there.
  level->viewedForward = D3DXVECTOR3(std::cos(0.1f), std::sin(0.1f), 0.3f);
  for (int i = 0; i < 60; ++i) camera->Update();
  EXPECT_NEAR(camera->GetYaw(), 0.1f, 1e-3f);
  // Now a little to the right: the heading reads 2 pi - 0.1, but the yaw
  // turns back through 0 rather than all the way round.
  level->viewedForward = D3DXVECTOR3(std::cos(-0.1f), std::sin(-0.1f), 0.0f);
  camera->Update();
  EXPECT_NEAR(camera->GetHeading(), 2.0f * kPi - 0.1f, 1e-4f);
  const float yaw = std::remainder(camera->GetYaw(), 2.0f * kPi);
  EXPECT_NEAR(yaw, 0.1f + (-0.2f) * 0.4f, 1e-3f);
  for (int i = 0; i < 60; ++i) camera->Update();
  EXPECT_NEAR(std::remainder(camera->GetYaw(), 2.0f * kPi), -0.1f, 1e-3f);

  // A finished race looks across the track at the player.
  level->gameOver = true;
  level->trackDirection = 1.0f;
  camera->Update();
  EXPECT_NEAR(camera->GetHeading(), 1.0f + kPi / 2.0f, 1e-5f);
}

TEST_F(Camera, BelowHalfTheZoomTheEyeKeepsItsDistanceAndSinks) {
  struct Case {
    float speed;
    D3DXVECTOR3 offset;
  } cases[] = {
      {0.0f, D3DXVECTOR3(-10, 0, 0)},
      {4.0f, D3DXVECTOR3(-6, 0, 0)},   // D = 6, above half the zoom
      {8.0f, D3DXVECTOR3(-5, 0, -3)},  // D = 2: distance 5, sunk by 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    CPSmartPtr<CPCamera> camera = Behind(10.0f);
    camera->SetDistanceDivisor(1.0f);
    camera->SetCarSpeed(c.speed);
    camera->Update();
    ExpectNear(camera->GetEyePosition(), D3DXVECTOR3(100, 50, 5) + c.offset);
  }
}

TEST_F(Camera, DivisorsOfZeroLeaveTheirTermsOut) {
  CPSmartPtr<CPCamera> camera = Behind(10.0f);
  camera->SetCarSpeed(40.0f);
  camera->SetSpeedBias(3.0f);
  camera->SetAngleDivisor(0.0f);
  camera->SetDistanceDivisor(0.0f);
  camera->Update();
  const D3DXVECTOR3 eye = camera->GetEyePosition();
  EXPECT_TRUE(Finite(eye));
  EXPECT_TRUE(Finite(camera->GetView()->m_vTarget));
  EXPECT_TRUE(Finite(camera->GetView()->m_vUp));
  ExpectNear(eye, D3DXVECTOR3(90, 50, 5));
  // With divisors the speed bias tilts and pushes the view.
  camera->SetAngleDivisor(10.0f);
  camera->SetDistanceDivisor(2.0f);
  camera->Update();
  EXPECT_TRUE(Finite(camera->GetEyePosition()));
  EXPECT_GT(std::fabs(camera->GetEyePosition().z - 5.0f), 0.1f);
}

TEST_F(Camera, AnInactiveCameraAtItsReferenceStays) {
  CPSmartPtr<CPCamera> camera = Behind(10.0f);
  camera->Update();
  const D3DXVECTOR3 before = camera->GetEyePosition();
  camera->SetFollowPoint(D3DXVECTOR3(0, 0, 0));
  camera->SetHeadingReference(0.0f);
  camera->SetActive(false);
  camera->Update();
  ExpectNear(camera->GetEyePosition(), before);
  // A heading away from the reference moves it again.
  camera->SetHeadingReference(0.5f);
  camera->Update();
  ExpectNear(camera->GetEyePosition(), D3DXVECTOR3(-10, 0, 0));
}

TEST_F(Camera, TheRigidViewTakesItsFixedPlaceWhileActive) {
  CPSmartPtr<CPCamera> camera = new CPCamera();
  camera->SetFixedViewMode(true);
  camera->SetView(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 3, 3), D3DXVECTOR3(0, 0, 1));
  camera->Update();
  for (const CPSmartPtr<CPPerspectiveCamera>& view : {camera->GetView(), camera->GetView2()}) {
    ExpectNear(view->m_vEye, D3DXVECTOR3(1, 2, 3));
    ExpectNear(view->m_vTarget, D3DXVECTOR3(1, 3, 3));
    EXPECT_FALSE(view->m_bViewChanged);
  }
  camera->SetView(D3DXVECTOR3(7, 7, 7), D3DXVECTOR3(8, 7, 7), D3DXVECTOR3(0, 0, 1));
  camera->SetActive(false);
  camera->Update();
  ExpectNear(camera->GetEyePosition(), D3DXVECTOR3(1, 2, 3));
}

TEST_F(Camera, AtTempoZeroTheChaseViewCirclesWithTheSpinAngle) {
  CPSmartPtr<CPCamera> camera = Behind(10.0f);
  camera->SetSpinAngle(kPi / 2.0f);
  camera->Update();
  ExpectNear(camera->GetEyePosition(), D3DXVECTOR3(90, 50, 5));
  g_fCameraTempo = 0.0f;
  camera->Update();
  // Turned a quarter about z: the eye now sits on the -y side.
  ExpectNear(camera->GetEyePosition(), D3DXVECTOR3(100, 40, 5));
}

TEST_F(Camera, ADriftingCarSwingsTheViewToItsSteeringSide) {
  level = std::make_unique<CPLevel>();
  CPSmartPtr<CPPlayer> racer = new CPPlayer();
  CPSmartPtr<CPCar> car = new CPCar(racer.Get());
  racer->SetCar(CPSmartPtr<CPAbstractObject>(car.Get()));
  level->viewedRacer = racer.Get();
  level->viewedForward = D3DXVECTOR3(1, 0, 0);
  CPSmartPtr<CPCamera> camera = Behind(10.0f);
  car->steering = 0.5f;
  camera->Update();
  EXPECT_FLOAT_EQ(camera->GetLean(), 0.0f);  // no drift, no lean
  car->drift = 1.0f;
  camera->Update();
  // 6 x 0.1 x (-2 x 0.5): the heading leans by -0.6 and wraps to stay positive.
  EXPECT_FLOAT_EQ(camera->GetLean(), -0.6f);
  EXPECT_NEAR(camera->GetHeading(), 2.0f * kPi - 0.6f, 1e-5f);
  car->drift = 0.0f;
  camera->Update();
  EXPECT_NEAR(camera->GetLean(), -0.6f + 0.6f * 0.6f, 1e-6f);
  level->viewedRacer = nullptr;
}

TEST_F(Camera, TheBlurCentreAimsTheRadialBlurGridAndTheMotionBlurSwitches) {
  CPSmartPtr<CPRender> render = new CPRender();
  cfg::screenWidth = 640;
  cfg::screenHeight = 480;
  render->SetBlurCentre(0.5f);
  const CPRender::SPBlurGrid& grid = render->GetBlurGrid();
  ASSERT_GT(grid.columns, 0);
  ASSERT_GT(grid.rows, 0);
  const size_t points = static_cast<size_t>((grid.columns + 1) * (grid.rows + 1));
  ASSERT_EQ(grid.points.size(), points);
  ASSERT_EQ(grid.directions.size(), points);
  // The first point is the top left corner, the last the bottom right.
  EXPECT_EQ(grid.points.front().x, 0.0f);
  EXPECT_EQ(grid.points.front().y, 0.0f);
  EXPECT_EQ(grid.points.back().x, 640.0f);
  EXPECT_EQ(grid.points.back().y, 480.0f);
  // Away from the centre (320, 360), at unit length.
  for (size_t i = 0; i < points; ++i) {
    const gfx::D3DXVECTOR2 away(grid.points[i].x - 320.0f, grid.points[i].y - 360.0f);
    const float length = std::sqrt(away.x * away.x + away.y * away.y);
    if (length == 0.0f) continue;
    EXPECT_NEAR(grid.directions[i].x, away.x / length, 1e-5f);
    EXPECT_NEAR(grid.directions[i].y, away.y / length, 1e-5f);
  }
  EXPECT_NEAR(grid.directions.front().x, -320.0f / std::sqrt(320.0f * 320.0f + 360.0f * 360.0f), 1e-5f);

  // With the setting "blur" off nothing moves.
  cfg::blur = 0;
  const gfx::D3DXVECTOR2 before = grid.directions.front();
  render->SetBlurCentre(-1.0f);
  EXPECT_EQ(grid.directions.front().x, before.x);
  EXPECT_EQ(grid.directions.front().y, before.y);

  EXPECT_FALSE(render->IsMotionBlurOn());
  EXPECT_EQ(render->GetMotionBlurAlpha(), 255);
  render->SetMotionBlur(0.3f);
  render->SetMotionBlurAlpha(150);
  EXPECT_TRUE(render->IsMotionBlurOn());
  EXPECT_EQ(render->GetMotionBlurStrength(), 0.3f);
  EXPECT_EQ(render->GetMotionBlurAlpha(), 150);
  render->SetMotionBlur(0.0f);
  EXPECT_FALSE(render->IsMotionBlurOn());
  EXPECT_EQ(render->GetMotionBlurStrength(), 0.0f);
  render = nullptr;
  CollectGarbage();
}

}  // namespace
