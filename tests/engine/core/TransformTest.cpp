#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "engine/core/PTransform.h"

using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace {

constexpr float kRoot = 0.70710678f;  // sqrt(1/2)

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5) << "x";
  EXPECT_NEAR(actual.y, expected.y, 1e-5) << "y";
  EXPECT_NEAR(actual.z, expected.z, 1e-5) << "z";
}

D3DXVECTOR3 Side(const CPTransform& t) {
  D3DXVECTOR3 v;
  return t.GetSide(v);
}
D3DXVECTOR3 Up(const CPTransform& t) {
  D3DXVECTOR3 v;
  return t.GetUp(v);
}
D3DXVECTOR3 Direction(const CPTransform& t) {
  D3DXVECTOR3 v;
  return t.GetDirection(v);
}
D3DXVECTOR3 Position(const CPTransform& t) {
  D3DXVECTOR3 v;
  return t.GetPosition(v);
}

// The frame as a row-vector placement matrix: rows side, up, direction and
// position, so that a local point times the matrix is the world point.
D3DXMATRIX AsMatrix(const CPTransform& t) {
  const D3DXVECTOR3 s = Side(t), u = Up(t), d = Direction(t), p = Position(t);
  return D3DXMATRIX(s.x, s.y, s.z, 0, u.x, u.y, u.z, 0, d.x, d.y, d.z, 0, p.x, p.y, p.z, 1);
}

void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual(r, c), expected(r, c), 1e-5) << r << "," << c;
}

TEST(Transform, TheIdentityFrameHasAMirroredSideThatUpdateSideTurnsAround) {
  const CPTransform fresh;
  for (const CPTransform* frame : {&g_IdentityTransform, &fresh}) {
    const CPTransform& t = *frame;
    EXPECT_TRUE(t.IsLeftHanded());
    EXPECT_EQ(Side(t), D3DXVECTOR3(-1, 0, 0));
    EXPECT_EQ(Up(t), D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(Direction(t), D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(Position(t), D3DXVECTOR3(0, 0, 0));
  }
  // Reset builds the side with MakeSide; the cross product gives the other one.
  CPTransform t;
  t.UpdateSide();
  EXPECT_EQ(Side(t), D3DXVECTOR3(1, 0, 0));
  t.Reset();
  EXPECT_EQ(Side(t), D3DXVECTOR3(-1, 0, 0));
}

TEST(Transform, SettersStoreAndReturnTheirValue) {
  CPTransform t;
  D3DXVECTOR3 out;
  EXPECT_EQ(&t.SetPosition(out, 1, 2, 3), &out);
  EXPECT_EQ(out, D3DXVECTOR3(1, 2, 3));
  t.SetSide(out, 4, 5, 6);
  t.SetUp(out, 7, 8, 9);
  t.SetDirection(out, 10, 11, 12);
  EXPECT_EQ(Position(t), D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(Side(t), D3DXVECTOR3(4, 5, 6));
  EXPECT_EQ(Up(t), D3DXVECTOR3(7, 8, 9));
  EXPECT_EQ(Direction(t), D3DXVECTOR3(10, 11, 12));
}

// Frames rebuilt from a direction and an up vector are the D3DX rotations
// (left-handed, row vectors) whose rows they are.
struct FrameCase {
  const char* name;
  D3DXVECTOR3 direction;
  D3DXVECTOR3 up;
  D3DXMATRIX (*rotation)();
};

std::ostream& operator<<(std::ostream& os, const FrameCase& c) {
  return os << c.name;
}

class TransformFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(TransformFrame, SetDirectionAndUpBuildsTheRotationWhoseRowsItHolds) {
  const FrameCase& c = GetParam();
  CPTransform t;
  t.SetDirectionAndUp(c.direction, c.up);
  ExpectMatrixNear(AsMatrix(t), c.rotation());
}

INSTANTIATE_TEST_SUITE_P(Rotations, TransformFrame,
                         ::testing::Values(FrameCase{"FacingPlusX",
                                                     {1, 0, 0},
                                                     {0, 1, 0},
                                                     [] {
                                                       D3DXMATRIX m;
                                                       return *gfx::D3DXMatrixRotationY(&m, gfx::D3DX_PI / 2);
                                                     }},
                                           FrameCase{"FacingMinusZ",
                                                     {0, 0, -1},
                                                     {0, 1, 0},
                                                     [] {
                                                       D3DXMATRIX m;
                                                       return *gfx::D3DXMatrixRotationY(&m, gfx::D3DX_PI);
                                                     }},
                                           // The up is kept exactly (normalised) and the direction is made
                                           // perpendicular to it.
                                           FrameCase{"TiltedUpNotUnit",
                                                     {0, 0, 1},
                                                     {0, 3, 3},
                                                     [] {
                                                       D3DXMATRIX m;
                                                       return *gfx::D3DXMatrixRotationX(&m, gfx::D3DX_PI / 4);
                                                     }},
                                           FrameCase{"DirectionNotPerpendicular",
                                                     {0, 3, 4},
                                                     {0, 2, 0},
                                                     [] {
                                                       D3DXMATRIX m;
                                                       return *gfx::D3DXMatrixIdentity(&m);
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transform, WorldAndLocalConversionsMatchTheFramesMatrix) {
  CPTransform t;
  t.SetDirectionAndUp({1, 0, 1}, {0, 1, 0});
  D3DXVECTOR3 out;
  t.SetPosition(out, 10, -2, 5);

  D3DXMATRIX rotation, translation;
  gfx::D3DXMatrixRotationY(&rotation, gfx::D3DX_PI / 4);
  gfx::D3DXMatrixTranslation(&translation, 10, -2, 5);
  const D3DXMATRIX world = rotation * translation;

  const D3DXVECTOR3 p(1, 2, 3);
  D3DXVECTOR3 expected;
  gfx::D3DXVec3TransformCoord(&expected, &p, &world);
  ExpectNear(t.ToWorldPoint(out, p), expected);
  // Hand-computed: side (kRoot, 0, -kRoot), direction (kRoot, 0, kRoot).
  ExpectNear(out, {10 + 4 * kRoot, 0, 5 + 2 * kRoot});
  gfx::D3DXVec3TransformNormal(&expected, &p, &world);
  ExpectNear(t.ToWorldDirection(out, p), expected);

  // Local coordinates are the projections on the axes.
  ExpectNear(t.ToLocalDirection(out, {1, 0, 0}), {kRoot, 0, kRoot});
  ExpectNear(t.ToLocalPoint(out, {10, 0, 5}), {0, 2, 0});
}

TEST(Transform, ToLocalPointUndoesToWorldPointForAnOrthonormalFrame) {
  CPTransform t;
  t.SetDirectionAndUp({0.3f, -0.5f, 2}, {0.2f, 1, 0.4f});
  D3DXVECTOR3 out;
  t.SetPosition(out, -7, 3, 11);
  for (const D3DXVECTOR3 p : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(-40, 0.5f, 9)}) {
    D3DXVECTOR3 v = p;
    t.ToWorldPoint(v, v);  // in place: the result may be the argument
    t.ToLocalPoint(v, v);
    ExpectNear(v, p);
  }
}

TEST(Transform, SetUpAxisKeepsTheGivenUpAndSetUpNormalizedNormalisesIt) {
  CPTransform t;
  t.SetUpAxis({0, 2, 0});
  EXPECT_EQ(Up(t), D3DXVECTOR3(0, 2, 0));
  EXPECT_EQ(Side(t), D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(Direction(t), D3DXVECTOR3(0, 0, 2));  // side x up, not normalised again

  t.Reset();
  t.SetUpNormalized({0, 2, 0});
  EXPECT_EQ(Up(t), D3DXVECTOR3(0, 1, 0));
  EXPECT_EQ(Direction(t), D3DXVECTOR3(0, 0, 1));
}

TEST(Transform, AnUpParallelToTheDirectionLeavesAZeroSideAndDirection) {
  CPTransform t;
  t.SetUpAxis({0, 0, 1});
  EXPECT_EQ(Side(t), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(Direction(t), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(Up(t), D3DXVECTOR3(0, 0, 1));
  // A zero up is used as it is, never divided by its zero length.
  CPTransform zero;
  zero.SetDirectionAndUp({0, 0, 1}, {0, 0, 0});
  EXPECT_EQ(Up(zero), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(Side(zero), D3DXVECTOR3(0, 0, 0));
}

TEST(Transform, MakeSideAndTheQuarterTurnAboutTheDirection) {
  CPTransform t;
  D3DXVECTOR3 out;
  EXPECT_EQ(t.MakeSide(out, {1, 2, 3}), D3DXVECTOR3(-2, 1, 3));

  // In a frame facing +x with up +y, side is -z: a quarter turn about the
  // direction takes side to up and up to minus side; the direction stays.
  t.SetDirectionAndUp({1, 0, 0}, {0, 1, 0});
  ExpectNear(t.TurnQuarterAboutDirection(out, Side(t)), Up(t));
  ExpectNear(t.TurnQuarterAboutDirection(out, Up(t)), -Side(t));
  ExpectNear(t.TurnQuarterAboutDirection(out, {1, 0, 0}), {1, 0, 0});
}

// A right-handed frame replaces one operation; the others follow it through
// the table.
class RightHandedTransform : public CPTransform {
 public:
  bool IsLeftHanded() const override { return false; }
};

TEST(Transform, TheRightHandedBranchesFollowAReplacedIsLeftHanded) {
  RightHandedTransform t;
  t.Reset();
  D3DXVECTOR3 out;
  EXPECT_EQ(t.MakeSide(out, {1, 2, 3}), D3DXVECTOR3(2, 1, 3));
  EXPECT_EQ(Side(t), D3DXVECTOR3(1, 0, 0));  // MakeSide of (0, 1, 0)
  t.UpdateSide();
  EXPECT_EQ(Side(t), D3DXVECTOR3(-1, 0, 0));  // direction x up
  t.SetUpAxis({0, 1, 0});
  EXPECT_EQ(Direction(t), D3DXVECTOR3(0, 0, 1));  // up x side
  t.SetDirectionAndUp({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(Side(t), D3DXVECTOR3(0, 0, 1));
  EXPECT_EQ(Direction(t), D3DXVECTOR3(1, 0, 0));
}

// A frame whose side rule is replaced gets it from Reset too.
class FlippedSideTransform : public CPTransform {
 public:
  D3DXVECTOR3& MakeSide(D3DXVECTOR3& out, const D3DXVECTOR3& v) const override {
    return out = D3DXVECTOR3(v.y, -v.x, -v.z);
  }
};

TEST(Transform, ResetBuildsTheSideThroughTheReplaceableMakeSide) {
  FlippedSideTransform t;
  t.Reset();
  EXPECT_EQ(Side(t), D3DXVECTOR3(1, 0, 0));
  D3DXVECTOR3 out;
  ExpectNear(t.TurnQuarterAboutDirection(out, {1, 0, 0}), {0, -1, 0});
}

}  // namespace
