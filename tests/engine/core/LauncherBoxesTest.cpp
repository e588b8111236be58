// The boxes as the launcher builds them: faces out of the box, boxes held by
// value, and the bounding record's launcher operations.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/PBoundingBox.h"
#include "engine/core/PObb.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"

using gfx::D3DXMATRIX;
using gfx::D3DXPLANE;
using gfx::D3DXVECTOR3;
using gfx::D3DXVECTOR4;

namespace {

// Each test runs with the program set to Launcher, so every box made in it takes the launcher's
// form. The global shadow projection is saved here and restored in TearDown, because the Refit
// tests overwrite g_ShadowProjection.
class LauncherBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program must be chosen before any box is built, since a box takes its face orientation
    // when it is made (see the first oriented-box test).
    SetProgram(EProgram::Launcher);
    m_SavedProjection = g_ShadowProjection;
  }
  void TearDown() override {
    g_ShadowProjection = m_SavedProjection;
    // The program goes back to Game before garbage is collected, so other fixtures start from the
    // game's program; CollectGarbage then frees the objects whose smart pointers were released
    // during the test.
    SetProgram(EProgram::Game);
    CollectGarbage();
  }

  // A launcher box, updated with the given world matrix (identity by default).
  static CPObb Box(D3DXVECTOR3 centre, D3DXVECTOR3 half, const D3DXMATRIX* world = nullptr) {
    // The world matrix goes in before Update, which derives the corners, planes and world extent
    // from it; a box made without a world matrix keeps the identity it was built with.
    CPObb box(centre, half);
    if (world) box.worldMatrix = *world;
    box.Update();
    return box;
  }
  // Faces lie at -0.5 and 0.5 on every axis; the ray, record and sphere cases below are all
  // measured against this box.
  static CPObb UnitBox() { return Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}); }

  // Only minimum and maximum are set by hand; UpdateCentre derives the rest. For example, (1, 2,
  // 3) to (3, 4, 7) gives centre (2, 3, 5) and half-extents (1, 1, 2).
  static CPBoundingBox Bounds(D3DXVECTOR3 minimum, D3DXVECTOR3 maximum) {
    CPBoundingBox b;
    b.minimum = minimum;
    b.maximum = maximum;
    b.UpdateCentre();
    return b;
  }

 private:
  D3DXMATRIX m_SavedProjection;
};

// a, b and c are compared by float closeness, but d uses an absolute tolerance, because many
// expected d values are 0 and leave a relative comparison no room.
void ExpectPlane(const D3DXPLANE& p, float a, float b, float c, float d) {
  EXPECT_FLOAT_EQ(p.a, a);
  EXPECT_FLOAT_EQ(p.b, b);
  EXPECT_FLOAT_EQ(p.c, c);
  EXPECT_NEAR(p.d, d, 1e-6);
}

// ---- the oriented box ---------------------------------------------------------

TEST_F(LauncherBoxes, TheProgramChoosesTheFaceOrientationWhenABoxIsMade) {
  // The launcher box is inside-out to the game's: under Game the same half-extents, built on the
  // heap through the four-component constructor, report inward faces.
  EXPECT_TRUE(UnitBox().HasOutwardFaces());
  SetProgram(EProgram::Game);
  CPSmartPtr<CPObb> game(new CPObb(D3DXVECTOR4(0, 0, 0, 0), D3DXVECTOR4(0.5f, 0.5f, 0.5f, 0)));
  EXPECT_FALSE(game->HasOutwardFaces());
}

TEST_F(LauncherBoxes, PlanesPointOutOfTheBox) {
  // The box spans (0, 0, 0) to (2, 4, 6), and the plane coefficients are not normalised. Face 1 is
  // 24x - 48 = 0, which is x = 2 with its normal along +x. Face 0 is -8z = 0, which is z = 0
  // facing -z. Each plane's normal points away from the centre (1, 2, 3).
  CPObb box = Box({1, 2, 3}, {1, 2, 3});
  // The game's planes of this box, each turned around.
  ExpectPlane(box.GetPlane(0), 0, 0, -8, 0);
  ExpectPlane(box.GetPlane(1), 24, 0, 0, -48);
  ExpectPlane(box.GetPlane(2), 0, 12, 0, -48);
  ExpectPlane(box.GetPlane(3), -24, 0, 0, 0);
  ExpectPlane(box.GetPlane(4), 0, -12, 0, 0);
  ExpectPlane(box.GetPlane(5), 0, 0, 8, -48);
  // Corner 6 is the maximum corner, with w = 1.
  EXPECT_EQ(box.GetCorner(6), D3DXVECTOR4(2, 4, 6, 1));
  EXPECT_EQ(box.GetWorldMin(), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(box.GetWorldMax(), D3DXVECTOR3(2, 4, 6));
  // Inside (and on a face) is the side of 0 or less.
  EXPECT_TRUE(box.ContainsPoint({1, 2, 3}));
  // (2, 2, 3) lies on face 1 and gives 24*2 - 48 = 0, so it counts as inside. At x = 2.01 the
  // plane gives 0.24, which is outside.
  EXPECT_TRUE(box.ContainsPoint({2, 2, 3}));
  EXPECT_FALSE(box.ContainsPoint({2.01f, 2, 3}));
}

// No Update has been called, yet the world extent is already centre minus and plus half: (1-1,
// 2-0.5, 3-2) = (0, 1.5, 1) up to (2, 2.5, 5). The centre is returned with w = 0.
TEST_F(LauncherBoxes, ANewBoxHasItsWorldExtentBeforeItsFirstUpdate) {
  CPObb box({1, 2, 3}, {1, 0.5f, 2});
  EXPECT_EQ(box.GetWorldMin(), D3DXVECTOR3(0, 1.5f, 1));
  EXPECT_EQ(box.GetWorldMax(), D3DXVECTOR3(2, 2.5f, 5));
  EXPECT_EQ(box.GetCentre(), D3DXVECTOR4(1, 2, 3, 0));
  D3DXMATRIX identity;
  gfx::D3DXMatrixIdentity(&identity);
  EXPECT_EQ(box.localMatrix, identity);
  EXPECT_EQ(box.worldMatrix, identity);
  EXPECT_EQ(box.orientation, identity);

  // SetFromObb takes the box's world minimum, half-extents and centre as they stand, here straight
  // from the constructor.
  CPBoundingBox bounds;
  bounds.SetFromObb(box);
  EXPECT_EQ(bounds.minimum, D3DXVECTOR3(0, 1.5f, 1));
  EXPECT_EQ(bounds.halfExtents, D3DXVECTOR3(1, 0.5f, 2));
  EXPECT_EQ(bounds.centre, D3DXVECTOR3(1, 2, 3));
}

TEST_F(LauncherBoxes, CornersArePointsDividedByW) {
  // A projective world matrix: every point comes out with w = 2.
  D3DXMATRIX world;
  // With _44 = 2, a point (x, y, z, 1) becomes (2x, 2y, 2z, 2). The launcher divides by w, so
  // corner 6 at (0.5, 0.5, 0.5) goes through (1, 1, 1, 2) and comes back as (0.5, 0.5, 0.5, 1).
  gfx::D3DXMatrixScaling(&world, 2, 2, 2);
  world._44 = 2;
  CPObb launcher = Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}, &world);
  EXPECT_EQ(launcher.GetCorner(6), D3DXVECTOR4(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(launcher.GetWorldMax(), D3DXVECTOR3(0.5f, 0.5f, 0.5f));

  SetProgram(EProgram::Game);
  CPSmartPtr<CPObb> game(new CPObb(D3DXVECTOR4(0, 0, 0, 0), D3DXVECTOR4(0.5f, 0.5f, 0.5f, 0)));
  game->worldMatrix = world;
  game->Update();
  // The game keeps the undivided corner with w = 2, and its world maximum is that corner's x, y
  // and z.
  EXPECT_EQ(game->GetCorner(6), D3DXVECTOR4(1, 1, 1, 2));
  EXPECT_EQ(game->GetWorldMax(), D3DXVECTOR3(1, 1, 1));
}

TEST_F(LauncherBoxes, TheHalfExtentClampIsTheGames) {
  // Half-extents of 0 and -1 are raised to kMinHalfExtent, 0.25 is kept, and w stays 0.
  CPObb box = Box({0, 0, 0}, {0, -1, 0.25f});
  EXPECT_EQ(box.GetHalfExtents(), D3DXVECTOR4(CPObb::kMinHalfExtent, CPObb::kMinHalfExtent, 0.25f, 0));
}

// Both the assigned copy and the vector's copy must start with a reference count of 0: a copy does
// not inherit the original's holders. The local matrix and orientation are changed after Update,
// so the loop checks that raw fields are copied as well as derived ones.
TEST_F(LauncherBoxes, ACopyCarriesEveryFieldAndHasNoHolders) {
  D3DXMATRIX world;
  gfx::D3DXMatrixRotationY(&world, 0.7f);
  CPObb original = Box({1, 2, 3}, {0.5f, 1, 1.5f}, &world);
  gfx::D3DXMatrixTranslation(&original.localMatrix, 4, 5, 6);
  gfx::D3DXMatrixRotationX(&original.orientation, 0.3f);

  // The zero-sized target is overwritten entirely by the assignment; the half-extent clamp on
  // construction does not survive the copy.
  CPObb copy({0, 0, 0}, {0, 0, 0});
  copy = original;
  const std::vector<CPObb> parts = {original};
  const CPObb* const copies[] = {&copy, &parts[0]};
  for (const CPObb* box : copies) {
    EXPECT_EQ(box->GetRefCount(), 0);
    EXPECT_EQ(box->localMatrix, original.localMatrix);
    EXPECT_EQ(box->orientation, original.orientation);
    EXPECT_EQ(box->worldMatrix, original.worldMatrix);
    EXPECT_EQ(box->GetCentre(), original.GetCentre());
    EXPECT_EQ(box->GetHalfExtents(), original.GetHalfExtents());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(box->GetCorner(i), original.GetCorner(i));
    for (int f = 0; f < 6; ++f) EXPECT_EQ(box->GetPlane(f), original.GetPlane(f));
    EXPECT_EQ(box->GetWorldMin(), original.GetWorldMin());
    EXPECT_EQ(box->GetWorldMax(), original.GetWorldMax());
    EXPECT_TRUE(box->HasOutwardFaces());
  }
}

// One ray against the unit box at the origin, as each program answers it.
struct Answer {
  // Ray results for one program: the expected return value, the distance left in the in/out
  // argument, and the face index.
  bool hit;
  float distance;  // after the query
  // The index is passed to GetPlane on the same box. The value -1 means the plane argument must
  // keep the sentinel that Check puts in it.
  int face;        // plane reported, or -1 for untouched
};

struct RayCase {
  const char* name;
  D3DXVECTOR3 origin;
  D3DXVECTOR3 direction;
  // The distance handed in, which is the furthest the ray may reach. A miss leaves it unchanged.
  float limit;
  Answer game;
  Answer launcher;
};

// Printing only the name keeps gtest's failure messages readable for this parameter type.
std::ostream& operator<<(std::ostream& os, const RayCase& c) {
  return os << c.name;
}

class ObbRayByProgram : public LauncherBoxes, public ::testing::WithParamInterface<RayCase> {
 protected:
  static void Check(const CPObb& box, const RayCase& c, const Answer& expected) {
    // The sentinel plane shows whether IntersectRay wrote a plane. The distance starts at the
    // case's limit and is read back after the call.
    const D3DXPLANE untouched(11, 12, 13, 14);
    D3DXPLANE plane = untouched;
    float distance = c.limit;
    EXPECT_EQ(box.IntersectRay(c.origin, c.direction, distance, plane), expected.hit);
    EXPECT_NEAR(distance, expected.distance, 1e-5);
    if (expected.face < 0) {
      EXPECT_EQ(plane, untouched);
    } else {
      EXPECT_EQ(plane, box.GetPlane(expected.face));
      // Either way the normal points back towards the origin of the ray.
      EXPECT_LT(plane.a * c.direction.x + plane.b * c.direction.y + plane.c * c.direction.z, 0.0f);
    }
  }
};

// The game reports the face the ray leaves through, the launcher the face it
// enters through.
TEST_P(ObbRayByProgram, TheLauncherReportsTheNearFaceAndTheGameTheFarFace) {
  // The launcher runs first because the fixture sets that program. The game box is then built
  // after the switch, so it takes inward faces, and it needs its own Update.
  const RayCase& c = GetParam();
  {
    SCOPED_TRACE("launcher");
    Check(UnitBox(), c, c.launcher);
  }
  SetProgram(EProgram::Game);
  CPSmartPtr<CPObb> game(new CPObb(D3DXVECTOR4(0, 0, 0, 0), D3DXVECTOR4(0.5f, 0.5f, 0.5f, 0)));
  game->Update();
  SCOPED_TRACE("game");
  Check(*game, c, c.game);
}

// On a miss, the distance stays at the limit of 100 and the plane stays untouched.
constexpr Answer kMiss100{false, 100, -1};

// Faces follow the box above: 1 is +x, 3 is -x, 2 is +y, 4 is -y, 5 is +z and 0 is -z. For AlongX,
// the ray from x = -5 meets x = -0.5 after 4.5 and x = 0.5 after 5.5. SegmentIntoTheBox stops at
// 5, so only the launcher's near-face answer exists, and the game keeps 5. A start inside or on a
// face gives a hit at distance 0 with no plane.
INSTANTIATE_TEST_SUITE_P(
    UnitBox, ObbRayByProgram,
    ::testing::Values(
        RayCase{"AlongX", {-5, 0.1f, 0.2f}, {1, 0, 0}, 100, {true, 5.5f, 1}, {true, 4.5f, 3}},
        RayCase{"AgainstX", {5, 0.1f, 0.2f}, {-1, 0, 0}, 100, {true, 5.5f, 3}, {true, 4.5f, 1}},
        RayCase{"UpY", {0.1f, -5, 0.2f}, {0, 1, 0}, 100, {true, 5.5f, 2}, {true, 4.5f, 4}},
        RayCase{"DownY", {0.1f, 5, 0.2f}, {0, -1, 0}, 100, {true, 5.5f, 4}, {true, 4.5f, 2}},
        RayCase{"AlongZ", {0.1f, 0.2f, -5}, {0, 0, 1}, 100, {true, 5.5f, 5}, {true, 4.5f, 0}},
        RayCase{"AgainstZ", {0.1f, 0.2f, 5}, {0, 0, -1}, 100, {true, 5.5f, 0}, {true, 4.5f, 5}},
        // A segment that reaches the near face but not the far one.
        RayCase{"SegmentIntoTheBox", {-5, 0.1f, 0.2f}, {1, 0, 0}, 5, {false, 5, -1}, {true, 4.5f, 3}},
        // The limit is exclusive.
        RayCase{"SegmentEndingOnTheNearFace",
                {-5, 0.1f, 0.2f},
                {1, 0, 0},
                4.5f,
                {false, 4.5f, -1},
                {false, 4.5f, -1}},
        // In through x = -0.5 (y = -0.4), out through y = 0.5 (x = 0.4).
        RayCase{"Diagonal",
                {-5, -4.9f, 0.2f},
                {0.70710678f, 0.70710678f, 0},
                100,
                {true, 5.4f / 0.70710678f, 2},
                {true, 4.5f / 0.70710678f, 3}},
        RayCase{"FromInside", {0.1f, -0.2f, 0.3f}, {1, 0, 0}, 100, {true, 0, -1}, {true, 0, -1}},
        RayCase{"FromAPointOnAFace", {0.5f, 0, 0}, {1, 0, 0}, 100, {true, 0, -1}, {true, 0, -1}},
        RayCase{"PointingAway", {-5, 0, 0}, {-1, 0, 0}, 100, kMiss100, kMiss100},
        RayCase{"BeyondTheBox", {5, 0.1f, 0.2f}, {1, 0, 0}, 100, kMiss100, kMiss100},
        RayCase{"ParallelOutside", {-5, 2, 0}, {1, 0, 0}, 100, kMiss100, kMiss100},
        RayCase{"PassingBeside", {-5, 0.6f, 0}, {1, 0, 0}, 100, kMiss100, kMiss100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LauncherBoxes, ARayHitsATurnedAndMovedBoxAtItsNearFace) {
  D3DXMATRIX rotate, move, world;
  // With row vectors, rotate * move turns the box 45 degrees about y first and then moves it to x
  // = 10, so one vertical edge points back along -x towards the ray.
  gfx::D3DXMatrixRotationY(&rotate, gfx::D3DX_PI / 4);
  gfx::D3DXMatrixTranslation(&move, 10, 0, 0);
  world = rotate * move;
  CPObb box = Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}, &world);
  D3DXPLANE plane;
  float distance = 100;
  ASSERT_TRUE(box.IntersectRay({0, 0.1f, 0}, {1, 0, 0}, distance, plane));
  // Turned by 45 degrees the box reaches sqrt(0.5) before its centre.
  EXPECT_NEAR(distance, 10 - std::sqrt(0.5f), 1e-4);
  // The near face's normal faces the ray's origin, so its x component is negative.
  EXPECT_LT(plane.a, 0);
}

// ---- the bounding box record ------------------------------------------------------

TEST_F(LauncherBoxes, SetFromObbsOverBoxesHeldByValue) {
  CPBoundingBox bounds;
  // These values are preset to show that SetFromObbs on an empty list resets only the extent. The
  // minimum becomes 1e6 and the maximum -1e6, while centre and half-extents keep their old values.
  bounds.centre = D3DXVECTOR3(7, 7, 7);
  bounds.halfExtents = D3DXVECTOR3(8, 8, 8);
  bounds.SetFromObbs(std::vector<CPObb>{});
  EXPECT_EQ(bounds.minimum, D3DXVECTOR3(1e6f, 1e6f, 1e6f));
  EXPECT_EQ(bounds.maximum, D3DXVECTOR3(-1e6f, -1e6f, -1e6f));
  EXPECT_EQ(bounds.centre, D3DXVECTOR3(7, 7, 7));
  EXPECT_EQ(bounds.halfExtents, D3DXVECTOR3(8, 8, 8));

  // The second box spans x 4..6, y -4..-2 and z -4..4. Its union with (-1..1) on every axis gives
  // (-1, -4, -4) to (6, 1, 4), with centre (2.5, -1.5, 0) and half-extents (3.5, 2.5, 4).
  const std::vector<CPObb> parts = {Box({0, 0, 0}, {1, 1, 1}), Box({5, -3, 0}, {1, 1, 4})};
  bounds.SetFromObbs(parts);
  EXPECT_EQ(bounds.minimum, D3DXVECTOR3(-1, -4, -4));
  EXPECT_EQ(bounds.maximum, D3DXVECTOR3(6, 1, 4));
  EXPECT_EQ(bounds.centre, D3DXVECTOR3(2.5f, -1.5f, 0));
  EXPECT_EQ(bounds.halfExtents, D3DXVECTOR3(3.5f, 2.5f, 4));
}

TEST_F(LauncherBoxes, MergeRenderGrowsAndMeasuresFromTheMinimum) {
  CPBoundingBox render;
  render.SetFromObbs(std::vector<CPObb>{});  // no main box extent yet
  // Because the empty reset left the minimum above the maximum, the first merge takes the merged
  // box's extent exactly.
  render.MergeRender(Bounds({1, 2, 3}, {3, 4, 7}));
  EXPECT_EQ(render.minimum, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(render.maximum, D3DXVECTOR3(3, 4, 7));
  EXPECT_EQ(render.halfExtents, D3DXVECTOR3(1, 1, 2));
  EXPECT_EQ(render.centre, D3DXVECTOR3(2, 3, 5));

  // The union is (1, -2, 3) to (5, 4, 7). The half-extents are (max - min) / 2 = (2, 3, 2), and
  // the centre is minimum + half = (3, 1, 5).
  render.MergeRender(Bounds({2, -2, 4}, {5, 3, 5}));
  EXPECT_EQ(render.minimum, D3DXVECTOR3(1, -2, 3));
  EXPECT_EQ(render.maximum, D3DXVECTOR3(5, 4, 7));
  EXPECT_EQ(render.halfExtents, D3DXVECTOR3(2, 3, 2));
  EXPECT_EQ(render.centre, D3DXVECTOR3(3, 1, 5));
}

TEST_F(LauncherBoxes, APointOnAFaceIsOutsideTheRecord) {
  CPBoundingBox bounds;
  bounds.SetFromObb(UnitBox());
  // The record's containment is strict: x = 0.5 equals the maximum and is outside. The oriented
  // box's ContainsPoint counts the same face as inside.
  EXPECT_FALSE(bounds.ContainsPoint({0.5f, 0.1f, -0.2f}));
  EXPECT_TRUE(bounds.ContainsPoint({0.49f, 0.1f, -0.2f}));
}

struct SphereCase {
  const char* name;
  D3DXVECTOR3 centre;
  float radius;
  bool meets;
};

std::ostream& operator<<(std::ostream& os, const SphereCase& c) {
  return os << c.name;
}

class BoundsSphere : public LauncherBoxes, public ::testing::WithParamInterface<SphereCase> {};

// The box from -0.5 to 0.5 on every axis.
TEST_P(BoundsSphere, MeetsTheBox) {
  const SphereCase& c = GetParam();
  const CPBoundingBox bounds = Bounds({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
  // A sphere meets the box when its distance from the nearest point of the box is at most the
  // radius, so touching counts.
  EXPECT_EQ(bounds.IntersectsSphere(c.centre, c.radius), c.meets);
}

// TouchingAnEdge works from the nearest point (0.5, 0.5, 0): the offset (3, 4, 0) has length 5.
// BesideACorner has an offset of 0.8 on each axis, under 1 on every axis, but its length 0.8 *
// sqrt(3), about 1.386, exceeds 1 while staying under 1.4.
INSTANTIATE_TEST_SUITE_P(UnitBox, BoundsSphere,
                         ::testing::Values(SphereCase{"TouchingAFace", {1.5f, 0, 0}, 1, true},
                                           SphereCase{"JustShortOfAFace", {1.5f, 0, 0}, 0.999f, false},
                                           SphereCase{"TouchingTheMinimumFace", {0, -1.5f, 0}, 1, true},
                                           SphereCase{
                                               "CentreInsideWithNoRadius", {0.1f, 0.2f, 0.3f}, 0, true},
                                           SphereCase{"AroundTheWholeBox", {0, 0, 0}, 100, true},
                                           // 3-4-5 from the edge at x = y = 0.5.
                                           SphereCase{"TouchingAnEdge", {3.5f, 4.5f, 0}, 5, true},
                                           SphereCase{"ShortOfAnEdge", {3.5f, 4.5f, 0}, 4.99f, false},
                                           // Within both face distances, yet beyond the corner.
                                           SphereCase{"BesideACorner", {1.3f, 1.3f, 1.3f}, 1.0f, false},
                                           SphereCase{"ReachingACorner", {1.3f, 1.3f, 1.3f}, 1.4f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the shadow widening ----------------------------------------------------------

TEST_F(LauncherBoxes, RefitWithTheIdentityLeavesTheBoxAsItWas) {
  // The identity maps each corner onto itself, so Refit adds nothing beyond the box.
  gfx::D3DXMatrixIdentity(&g_ShadowProjection);
  CPBoundingBox bounds = Bounds({-1, 2, -3}, {4, 5, 6});
  bounds.Refit();
  EXPECT_EQ(bounds.minimum, D3DXVECTOR3(-1, 2, -3));
  EXPECT_EQ(bounds.maximum, D3DXVECTOR3(4, 5, 6));
}

TEST_F(LauncherBoxes, RefitAddsTheShadowOfADirectionalLight) {
  // Light from the direction (1, 1, 0) onto the ground plane y = 0: a point
  // (x, y, z) casts its shadow at (x - y, 0, z).
  const D3DXVECTOR4 light(1, 1, 0, 0);
  const D3DXPLANE ground(0, 1, 0, 0);
  gfx::D3DXMatrixShadow(&g_ShadowProjection, &light, &ground);
  CPBoundingBox bounds = Bounds({0, 0, 0}, {1, 2, 1});
  // Refit projects the eight corners through g_ShadowProjection and widens the minimum and maximum
  // to cover them. The corner (0, 2, 0) lands at (-2, 0, 0), which gives the new minimum x.
  bounds.Refit();
  EXPECT_EQ(bounds.minimum, D3DXVECTOR3(-2, 0, 0));
  EXPECT_EQ(bounds.maximum, D3DXVECTOR3(1, 2, 1));
  // Centre and half-extents wait for UpdateCentre.
  EXPECT_EQ(bounds.centre, D3DXVECTOR3(0.5f, 1, 0.5f));
  EXPECT_EQ(bounds.halfExtents, D3DXVECTOR3(0.5f, 1, 0.5f));
  bounds.UpdateCentre();
  EXPECT_EQ(bounds.centre, D3DXVECTOR3(-0.5f, 1, 0.5f));
}

TEST_F(LauncherBoxes, RefitDividesAPointLightsShadowByW) {
  // A light at height 10 above the ground plane y = 0: a point at height 5
  // casts its shadow twice as far from the foot of the light.
  const D3DXVECTOR4 light(0, 10, 0, 1);
  const D3DXPLANE ground(0, 1, 0, 0);
  gfx::D3DXMatrixShadow(&g_ShadowProjection, &light, &ground);
  CPBoundingBox bounds = Bounds({0, 0, 0}, {1, 5, 1});
  // The top corner (1, 5, 1) is at half the light's height, so its shadow lands at (2, 0, 2) and
  // raises the maximum x and z to 2.
  bounds.Refit();
  EXPECT_EQ(bounds.minimum, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(bounds.maximum, D3DXVECTOR3(2, 5, 2));

  // Corners at the light's own height have no shadow point (w = 0) and are
  // skipped; the corners on the ground are their own shadows.
  CPBoundingBox tall = Bounds({0, 0, 0}, {1, 10, 1});
  tall.Refit();
  EXPECT_EQ(tall.minimum, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(tall.maximum, D3DXVECTOR3(1, 10, 1));
}

TEST_F(LauncherBoxes, RefitBeforeAnyProjectionIsSetChangesNothing) {
  // Refit is run with a default-constructed projection; the box must come back as it was, with a
  // finite centre.
  g_ShadowProjection = D3DXMATRIX();
  CPBoundingBox bounds = Bounds({-1, 2, -3}, {4, 5, 6});
  bounds.Refit();
  EXPECT_EQ(bounds.minimum, D3DXVECTOR3(-1, 2, -3));
  EXPECT_EQ(bounds.maximum, D3DXVECTOR3(4, 5, 6));
  EXPECT_TRUE(std::isfinite(bounds.centre.x));
}

}  // namespace
