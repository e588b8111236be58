/*
 * Checks the oriented box CPObb and the axis-aligned CPBoundingBox built from such boxes. An
 * oriented box takes a centre and half extents. The world matrix must be set before Update, which
 * derives the corners, the inward face planes and the world extent that the queries read.
 * CPBoundingBox takes the world extents of a list of boxes through SetFromObbs and can be widened
 * with Merge. The fixture hands out boxes through CPSmartPtr and runs CollectGarbage after each
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/PBoundingBox.h"
#include "engine/core/PObb.h"
#include "engine/kernel/PGarbage.h"

using gfx::D3DXMATRIX;
using gfx::D3DXPLANE;
using gfx::D3DXVECTOR3;
using gfx::D3DXVECTOR4;

namespace {

class Boxes : public ::testing::Test {
 protected:
  // Runs after each test body, when the test's smart pointers have gone out of scope.
  void TearDown() override { CollectGarbage(); }

  // An updated box with the given world matrix (identity by default).
  static CPSmartPtr<CPObb> Box(D3DXVECTOR3 centre, D3DXVECTOR3 half, const D3DXMATRIX* world = nullptr) {
    // The w values 7 and 9 are markers; a later test checks that they are carried through Update
    // unchanged.
    CPSmartPtr<CPObb> box(new CPObb(D3DXVECTOR4(centre, 7.0f), D3DXVECTOR4(half, 9.0f)));
    // The matrix has to be in place before Update, because Update derives the world corners and
    // extent from it.
    if (world) box->worldMatrix = *world;
    box->Update();
    return box;
  }
  static CPSmartPtr<CPObb> UnitBox() { return Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}); }
};

void ExpectPlane(const D3DXPLANE& p, float a, float b, float c, float d) {
  EXPECT_FLOAT_EQ(p.a, a);
  EXPECT_FLOAT_EQ(p.b, b);
  EXPECT_FLOAT_EQ(p.c, c);
  EXPECT_NEAR(p.d, d, 1e-6);
}

// ---- the oriented box --------------------------------------------------------

TEST_F(Boxes, ObbIsAnEngineObjectOfItsOwnSizeAndName) {
  auto box = UnitBox();
  EXPECT_EQ(box->GetSize(), 424);
  EXPECT_EQ(box->GetDescription(), "CPObb");
}

TEST_F(Boxes, CornersFollowTheNumberingAndThePlanesFaceInward) {
  auto box = Box({1, 2, 3}, {1, 2, 3});
  // Centre (1,2,3) with half extents (1,2,3) spans 0..2, 0..4, 0..6. Corners 0-3 go round the z =
  // 0 face, and 4-7 repeat that order at z = 6.
  const float expected[8][3] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0},
                                {0, 0, 6}, {2, 0, 6}, {2, 4, 6}, {0, 4, 6}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(box->GetCorner(i).x, expected[i][0]);
    EXPECT_FLOAT_EQ(box->GetCorner(i).y, expected[i][1]);
    EXPECT_FLOAT_EQ(box->GetCorner(i).z, expected[i][2]);
    EXPECT_FLOAT_EQ(box->GetCorner(i).w, 1.0f);
  }
  // Faces: z min, x max, y max, x min, y min, z max; normals into the box,
  // scaled by the areas of the corner triangles.
  ExpectPlane(box->GetPlane(0), 0, 0, 8, 0);
  // The x max face is 4 by 6, so its normal has length 24. The plane -24x + 48 = 0 passes through
  // x = 2, and the same face-area scaling gives 8 for the z faces and 12 for the y faces.
  ExpectPlane(box->GetPlane(1), -24, 0, 0, 48);
  ExpectPlane(box->GetPlane(2), 0, -12, 0, 48);
  ExpectPlane(box->GetPlane(3), 24, 0, 0, 0);
  ExpectPlane(box->GetPlane(4), 0, 12, 0, 0);
  ExpectPlane(box->GetPlane(5), 0, 0, -8, 48);
  EXPECT_EQ(box->GetWorldMin(), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(box->GetWorldMax(), D3DXVECTOR3(2, 4, 6));
}

TEST_F(Boxes, TheWorldMatrixPlacesTheCornersAndTheWorldExtent) {
  D3DXMATRIX rotate, move, world;
  gfx::D3DXMatrixRotationZ(&rotate, gfx::D3DX_PI / 2);
  gfx::D3DXMatrixTranslation(&move, 10, 0, 0);
  // The rotation is applied first, then the move. The quarter turn about Z swaps the x and y
  // spans: x becomes 10±2 and y becomes ±1, while z stays ±3.
  world = rotate * move;
  auto box = Box({0, 0, 0}, {1, 2, 3}, &world);
  EXPECT_NEAR(box->GetWorldMin().x, 8, 1e-5);
  EXPECT_NEAR(box->GetWorldMax().x, 12, 1e-5);
  EXPECT_NEAR(box->GetWorldMin().y, -1, 1e-5);
  EXPECT_NEAR(box->GetWorldMax().y, 1, 1e-5);
  EXPECT_NEAR(box->GetWorldMin().z, -3, 1e-5);
  EXPECT_NEAR(box->GetWorldMax().z, 3, 1e-5);
  EXPECT_TRUE(box->ContainsPoint({11.9f, 0.9f, 2.9f}));
  // The y value 1.5 is within the unturned half extent of 2 but outside the turned span of ±1.
  EXPECT_FALSE(box->ContainsPoint({10.9f, 1.5f, 0}));
}

TEST_F(Boxes, TinyNegativeAndUndefinedHalfExtentsAreStoredBackAsTheMinimum) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The half extents 0, -2 and NaN each test a separate path to the minimum.
  CPSmartPtr<CPObb> box(new CPObb(D3DXVECTOR4(0, 0, 0, 0), D3DXVECTOR4(0.0f, -2.0f, nan, 0)));
  EXPECT_EQ(box->GetHalfExtents().x, 0.0f);  // untouched until the update
  box->Update();
  EXPECT_EQ(box->GetHalfExtents().x, CPObb::kMinHalfExtent);
  EXPECT_EQ(box->GetHalfExtents().y, CPObb::kMinHalfExtent);
  EXPECT_EQ(box->GetHalfExtents().z, CPObb::kMinHalfExtent);
  // A height of 0.002 is twice the stored minimum, so the minimum itself is 0.001 per side.
  EXPECT_NEAR(box->GetWorldMax().y - box->GetWorldMin().y, 0.002f, 1e-7);

  auto kept = Box({0, 0, 0}, {0.001f, 0.5f, 2});
  // A half extent equal to 0.001 is kept as given rather than replaced.
  EXPECT_EQ(kept->GetHalfExtents().x, 0.001f);
  EXPECT_EQ(kept->GetCentre().w, 7.0f);  // carried, never read
  EXPECT_EQ(kept->GetHalfExtents().w, 9.0f);
}

struct RayCase {
  const char* name;
  D3DXVECTOR3 origin;
  D3DXVECTOR3 direction;
  // The starting value of the distance passed in, which acts as the longest reach of the ray.
  float limit;
  bool hit;
  float distance;  // after the query
  // Index of the plane expected to be written back, or -1 when the output plane must keep the
  // sentinel.
  int face;        // plane reported, or -1 for untouched
};

std::ostream& operator<<(std::ostream& os, const RayCase& c) {
  return os << c.name;
}

class ObbRay : public Boxes, public ::testing::WithParamInterface<RayCase> {};

// A unit box at the origin. A ray from outside is reported at the far face.
TEST_P(ObbRay, ReportsTheFaceTheRayLeavesThrough) {
  const RayCase& c = GetParam();
  auto box = UnitBox();
  // A sentinel plane. It shows whether IntersectRay wrote its plane output at all.
  const D3DXPLANE untouched(11, 12, 13, 14);
  D3DXPLANE plane = untouched;
  // The distance is both input and output. It limits the search, is overwritten on a hit, and
  // otherwise stays at the limit.
  float distance = c.limit;
  EXPECT_EQ(box->IntersectRay(c.origin, c.direction, distance, plane), c.hit);
  EXPECT_NEAR(distance, c.distance, 1e-5);
  if (c.face < 0) {
    EXPECT_EQ(plane, untouched);
  } else {
    EXPECT_EQ(plane, box->GetPlane(c.face));
    // The normal points back towards the origin of the ray.
    EXPECT_LT(plane.a * c.direction.x + plane.b * c.direction.y + plane.c * c.direction.z, 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    UnitBox, ObbRay,
    ::testing::Values(
        RayCase{"AlongXFromOutside", {-5, 0.1f, 0.2f}, {1, 0, 0}, 100, true, 5.5f, 1},
        RayCase{"SegmentReachingOnlyTheNearFace", {-5, 0.1f, 0.2f}, {1, 0, 0}, 5, false, 5, -1},
        RayCase{"SegmentEndingJustPastTheFarFace", {-5, 0.1f, 0.2f}, {1, 0, 0}, 5.6f, true, 5.5f, 1},
        RayCase{"AgainstXFromOutside", {5, 0.1f, 0.2f}, {-1, 0, 0}, 100, true, 5.5f, 3},
        RayCase{"DownY", {0.1f, 5, 0.2f}, {0, -1, 0}, 100, true, 5.5f, 4},
        RayCase{"UpY", {0.1f, -5, 0.2f}, {0, 1, 0}, 100, true, 5.5f, 2},
        RayCase{"AlongZ", {0.1f, 0.2f, -5}, {0, 0, 1}, 100, true, 5.5f, 5},
        RayCase{"AgainstZ", {0.1f, 0.2f, 5}, {0, 0, -1}, 100, true, 5.5f, 0},
        RayCase{"FromInside", {0.1f, -0.2f, 0.3f}, {1, 0, 0}, 100, true, 0, -1},
        RayCase{"FromAPointOnAFace", {0.5f, 0, 0}, {1, 0, 0}, 100, true, 0, -1},
        RayCase{"PointingAway", {-5, 0, 0}, {-1, 0, 0}, 100, false, 100, -1},
        RayCase{"ParallelOutside", {-5, 2, 0}, {1, 0, 0}, 100, false, 100, -1},
        RayCase{"PassingBeside", {-5, 0.6f, 0}, {1, 0, 0}, 100, false, 100, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Boxes, ARayHitsATurnedAndMovedBoxAtItsFarFace) {
  D3DXMATRIX rotate, move, world;
  gfx::D3DXMatrixRotationY(&rotate, gfx::D3DX_PI / 4);
  gfx::D3DXMatrixTranslation(&move, 10, 0, 0);
  world = rotate * move;
  auto box = Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}, &world);
  D3DXPLANE plane;
  float distance = 100;
  // The quarter-turn about Y leaves the y span at ±0.5, so the ray at y = 0.1 still crosses the
  // box. At z = 0 it meets the far vertical edge.
  ASSERT_TRUE(box->IntersectRay({0, 0.1f, 0}, {1, 0, 0}, distance, plane));
  // Turned by 45 degrees the box reaches sqrt(0.5) beyond its centre.
  EXPECT_NEAR(distance, 10 + std::sqrt(0.5f), 1e-4);
  // The inward normal of a face on the far +x side has a negative x component.
  EXPECT_LT(plane.a, 0);
}

TEST_F(Boxes, APointOnAFaceIsInsideTheObbButOutsideTheBoundingBox) {
  auto box = UnitBox();
  CPBoundingBox bounds;
  bounds.SetFromObbs({box});
  const D3DXVECTOR3 onFace(0.5f, 0.1f, -0.2f);
  EXPECT_TRUE(box->ContainsPoint(onFace));
  // The oriented box counts a point on its face as inside, while the bounding box test excludes
  // its boundary; 0.49 is accepted.
  EXPECT_FALSE(bounds.ContainsPoint(onFace));
  EXPECT_TRUE(bounds.ContainsPoint({0.49f, 0.1f, -0.2f}));
  EXPECT_FALSE(box->ContainsPoint({0.51f, 0, 0}));
}

// ---- the bounding box record ---------------------------------------------------

TEST_F(Boxes, SetFromObbsSpansTheWorldExtentsOfAllBoxes) {
  CPBoundingBox bounds;
  bounds.SetFromObbs(
      {Box({0, 0, 0}, {1, 1, 1}), Box({5, -3, 0}, {1, 1, 4}), Box({0, 0, 0}, {0.5f, 0.5f, 0.5f})});
  // The second box spans 4..6, -4..-2 and -4..4, and the third lies inside the first. The centre
  // is the midpoint of the span, (2.5,-1.5,0), and the half extents are half its size,
  // (3.5,2.5,4).
  EXPECT_EQ(bounds.minimum, D3DXVECTOR3(-1, -4, -4));
  EXPECT_EQ(bounds.maximum, D3DXVECTOR3(6, 1, 4));
  EXPECT_EQ(bounds.centre, D3DXVECTOR3(2.5f, -1.5f, 0));
  EXPECT_EQ(bounds.halfExtents, D3DXVECTOR3(3.5f, 2.5f, 4));
}

TEST_F(Boxes, NoBoxesGiveInvertedBoundsThatAMergeReplacesExactly) {
  CPBoundingBox bounds;
  bounds.centre = D3DXVECTOR3(7, 7, 7);
  bounds.halfExtents = D3DXVECTOR3(8, 8, 8);
  bounds.SetFromObbs({});
  // With no boxes, the minimum starts at 1e6 and the maximum at -1e6. Centre and half extents keep
  // their earlier values, 7 and 8.
  EXPECT_EQ(bounds.minimum, D3DXVECTOR3(1e6f, 1e6f, 1e6f));
  EXPECT_EQ(bounds.maximum, D3DXVECTOR3(-1e6f, -1e6f, -1e6f));
  EXPECT_EQ(bounds.centre, D3DXVECTOR3(7, 7, 7));
  EXPECT_EQ(bounds.halfExtents, D3DXVECTOR3(8, 8, 8));

  CPBoundingBox other;
  other.SetFromObbs({Box({1, 2, 3}, {1, 1, 2})});
  // The inverted bounds lose every per-axis comparison, so Merge takes the other's span exactly
  // and recomputes centre (1,2,3) and half extents (1,1,2) from it.
  bounds.Merge(other);
  EXPECT_EQ(bounds.minimum, other.minimum);
  EXPECT_EQ(bounds.maximum, other.maximum);
  EXPECT_EQ(bounds.centre, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(bounds.halfExtents, D3DXVECTOR3(1, 1, 2));
}

TEST_F(Boxes, MergeGrowsOnlyWhereTheOtherBoxReachesFurther) {
  CPBoundingBox a, b;
  a.SetFromObbs({Box({0, 0, 0}, {1, 1, 1})});
  b.SetFromObbs({Box({2, 0, 0}, {0.5f, 3, 0.5f})});
  a.Merge(b);
  EXPECT_EQ(a.minimum, D3DXVECTOR3(-1, -3, -1));
  // The second box spans 1.5..2.5 in x and ±3 in y, so it widens max x and both y bounds. Its z
  // span of ±0.5 lies within the first box, so z is unchanged.
  EXPECT_EQ(a.maximum, D3DXVECTOR3(2.5f, 3, 1));
  EXPECT_EQ(a.centre, D3DXVECTOR3(0.75f, 0, 0));
  EXPECT_EQ(a.halfExtents, D3DXVECTOR3(1.75f, 3, 1));
}

struct SegmentCase {
  const char* name;
  D3DXVECTOR3 origin;
  D3DXVECTOR3 direction;
  // How far along the direction the segment reaches from its origin.
  float length;
  bool overlaps;
};

std::ostream& operator<<(std::ostream& os, const SegmentCase& c) {
  return os << c.name;
}

class BoundsSegment : public Boxes, public ::testing::WithParamInterface<SegmentCase> {};

// The box from -0.5 to 0.5 on every axis.
TEST_P(BoundsSegment, SeparatingAxisTest) {
  const SegmentCase& c = GetParam();
  CPBoundingBox bounds;
  bounds.SetFromObbs({UnitBox()});
  EXPECT_EQ(bounds.IntersectsSegment(c.origin, c.direction, c.length), c.overlaps);
}

INSTANTIATE_TEST_SUITE_P(
    UnitBox, BoundsSegment,
    ::testing::Values(SegmentCase{"Through", {-5, 0.1f, 0.2f}, {1, 0, 0}, 10, true},
                      SegmentCase{"EndingInside", {-5, 0, 0}, {1, 0, 0}, 5, true},
                      SegmentCase{"TouchingTheNearFace", {-5, 0, 0}, {1, 0, 0}, 4.5f, true},
                      SegmentCase{"ShortOfTheNearFace", {-5, 0, 0}, {1, 0, 0}, 4.25f, false},
                      SegmentCase{"Inside", {0.1f, 0.1f, 0.1f}, {0, 1, 0}, 0.1f, true},
                      SegmentCase{"ParallelOutside", {-5, 0.75f, 0}, {1, 0, 0}, 10, false},
                      SegmentCase{"ParallelAlongAFace", {-5, 0.5f, 0}, {1, 0, 0}, 10, true},
                      SegmentCase{"PointingAway", {-5, 0, 0}, {-1, 0, 0}, 10, false},
                      // Inside every face slab, yet passing beside the edge at
                      // x = y = 0.5: only the cross axes separate it.
                      SegmentCase{"DiagonalPastAnEdge", {0, 1.25f, 0}, {1, -1, 0}, 1.25f, false},
                      SegmentCase{"DiagonalTouchingAnEdge", {0, 1, 0}, {1, -1, 0}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
