// The collision world's road grid: the plane geometry it is built on, the
// cells a triangle is listed in, clamping, the ground height under a point,
// and building it again for another level.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/scene/PRenderObject.h"
#include "racing/world/PPhysicWorld.h"

using gfx::D3DXVECTOR3;

namespace {

// Only a position; Mesh copies it into a zeroed SPVertex.
struct Vertex2 {
  float x, y, z;
};

// The world is made with the fixture; TearDown drops it and the road before the garbage passes, so
// they can be collected.
class RoadGrid : public ::testing::Test {
 protected:
  void SetUp() override { SetProgram(EProgram::Launcher); }
  void TearDown() override {
    world = nullptr;
    road = nullptr;
    for (int i = 0; i < 4; ++i) CollectGarbage();
    SetProgram(EProgram::Game);
  }

  // A road object at the origin whose mesh holds the triangles.
  CPSmartPtr<CPRenderObject> Mesh(const std::vector<Vertex2>& vertices,
                                  const std::vector<uint16_t>& indices) {
    // The mesh's owner is this road object; its world matrix places the vertices when the grid is
    // built.
    road = new CPGameObject("road_phys1");
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(road.Get());
    for (const Vertex2& v : vertices) {
      // Value-initialised so every field but the position is zero.
      SPVertex s{};
      s.x = v.x, s.y = v.y, s.z = v.z;
      mesh->modelVertices.push_back(s);
    }
    mesh->indices = indices;
    return mesh;
  }

  CPSmartPtr<CPGameObject> road;
  CPSmartPtr<CPPhysicWorld> world = new CPPhysicWorld();
};

// Classifies p against the directed segment a to b: left or right of it, or on its line beyond b,
// behind a, between them, or at either end. Distances along the line are 3D, so (4, 0, 1) is
// sqrt(17) from a, more than 4, and counts as beyond.
TEST(RoadGeometry, ClassifyPoint) {
  const D3DXVECTOR3 a(0, 0, 0), b(4, 0, 0);
  struct Case {
    D3DXVECTOR3 p;
    EPointClass expected;
  };
  for (const Case& c :
       {Case{D3DXVECTOR3(2, 1, 0), POINT_LEFT}, Case{D3DXVECTOR3(2, -1, 0), POINT_RIGHT},
        Case{D3DXVECTOR3(6, 0, 0), POINT_BEYOND}, Case{D3DXVECTOR3(-1, 0, 0), POINT_BEHIND},
        Case{D3DXVECTOR3(2, 0, 0), POINT_BETWEEN}, Case{D3DXVECTOR3(0, 0, 0), POINT_ORIGIN},
        Case{D3DXVECTOR3(4, 0, 0), POINT_DESTINATION},
        // On the line but at another height: the lengths are 3D.
        Case{D3DXVECTOR3(2, 0, 1), POINT_BETWEEN}, Case{D3DXVECTOR3(4, 0, 1), POINT_BEYOND}}) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z);
    EXPECT_EQ(ClassifyPoint(c.p, a, b), c.expected);
  }
}

// Each point is checked with both windings and must give the same answer. Points on an edge or
// corner count as inside, including (2, 2) on the hypotenuse; z plays no part, so (1, 1, 50) is
// inside.
TEST(RoadGeometry, PointInTriangleForBothWindingsAndTheBoundary) {
  const D3DXVECTOR3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
  struct Case {
    D3DXVECTOR3 p;
    bool inside;
  };
  for (const Case& k :
       {Case{D3DXVECTOR3(1, 1, 0), true}, Case{D3DXVECTOR3(2, 0, 0), true}, Case{D3DXVECTOR3(0, 0, 0), true},
        Case{D3DXVECTOR3(2, 2, 0), true}, Case{D3DXVECTOR3(3, 3, 0), false},
        Case{D3DXVECTOR3(-1, 1, 0), false}, Case{D3DXVECTOR3(1, 1, 50), true}}) {
    SCOPED_TRACE(testing::Message() << k.p.x << "," << k.p.y);
    EXPECT_EQ(PointInTriangle(k.p, a, b, c), k.inside);
    EXPECT_EQ(PointInTriangle(k.p, a, c, b), k.inside);
  }
}

// Each pair is also checked with its segments swapped, so the result must not depend on order.
// Collinear overlapping segments are reported as not crossing, while a shared end point or an end
// lying on the other segment counts.
TEST(RoadGeometry, SegmentsIntersect) {
  struct Case {
    const char* what;
    D3DXVECTOR3 p1, p2, p3, p4;
    bool expected;
  };
  const Case cases[] = {
      {"crossing", {0, 0, 0}, {4, 4, 0}, {0, 4, 0}, {4, 0, 0}, true},
      {"collinear, overlapping", {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {6, 0, 0}, false},
      {"parallel", {0, 0, 0}, {4, 0, 0}, {0, 1, 0}, {4, 1, 0}, false},
      {"ends touching", {0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}, true},
      {"bounds touching, segments apart", {0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {3, 0, 0}, false},
      {"bounds apart", {0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, -1, 0}, false},
      {"one end on the other", {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {2, 3, 0}, true},
      {"crossing, other slopes", {0, 0, 0}, {4, 1, 0}, {1, 3, 0}, {3, -3, 0}, true},
      {"apart, bounds overlapping", {0, 0, 0}, {4, 4, 0}, {3, 0, 0}, {4, 2, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SegmentsIntersect(c.p1, c.p2, c.p3, c.p4), c.expected);
    EXPECT_EQ(SegmentsIntersect(c.p3, c.p4, c.p1, c.p2), c.expected);
  }
}

// Cells are 4 units wide. The grid runs from the origin to the far corner, ceil(30 / 4) = 8 cells,
// plus 10 spare. Triangle 1 is (0, 2, 3), hence index 3 at its third place.
TEST_F(RoadGrid, ARoadAtPositiveCoordinatesStillStartsItsGridAtTheOrigin) {
  // A quad from (10, 10) to (30, 30) at height 5, as two triangles.
  world->BuildGrid(Mesh({{10, 10, 5}, {30, 10, 5}, {30, 30, 5}, {10, 30, 5}}, {0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(world->GetGridOrigin(), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(world->GetGridWidth(), 8 + 10);  // ceil(30 / 4) + the spare cells
  EXPECT_EQ(world->GetGridHeight(), 8 + 10);
  ASSERT_EQ(world->GetVertexCount(), 4);
  ASSERT_EQ(world->GetTriangleCount(), 2);
  EXPECT_EQ(world->GetTriangles()[1].indices[2], 3);
  EXPECT_EQ(world->GetTriangles()[1].materialID, 0);
  EXPECT_EQ(world->GetVertices()[2].x, 30.0f);

  // Cell (4, 4) lies inside the quad: both triangles touch it at its
  // diagonal. Cell (1, 1) is outside.
  const SPGridCell& inside = world->GetCell(4, 4);
  // Cell (4, 4) spans 16 to 20 on both axes, and the shared diagonal from (10, 10) to (30, 30)
  // crosses it from corner to corner.
  EXPECT_EQ(inside.count, 2);
  EXPECT_EQ(inside.triangles, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(world->GetCell(1, 1).count, 0);
  EXPECT_TRUE(world->CellHasTriangle(0, D3DXVECTOR3(17, 17, 0)));
  EXPECT_FALSE(world->CellHasTriangle(0, D3DXVECTOR3(5, 5, 0)));
  EXPECT_FLOAT_EQ(world->GetGroundHeight(D3DXVECTOR3(12, 12, 0)), 5.0f);
  EXPECT_FLOAT_EQ(world->GetGroundHeight(D3DXVECTOR3(2, 2, 0)), 0.0f);  // an empty cell
}

// The cells cover 0 to 56 on each axis; the triangle is x + y <= 40. Cell (5, 5) touches it only
// at the corner (20, 20) and still lists it, while (5, 6), at 20 + 24 = 44, does not.
TEST_F(RoadGrid, ATriangleLargerThanACellIsInEveryCellItOverlaps) {
  world->BuildGrid(Mesh({{0, 0, 1}, {40, 0, 1}, {0, 40, 1}}, {0, 1, 2}));
  for (int x = 0; x < 14; ++x) {
    for (int y = 0; y < 14; ++y) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      // The closed square meets the triangle x + y <= 40 when its lower
      // corner does.
      const bool overlaps = 4 * x + 4 * y <= 40;
      EXPECT_EQ(world->GetCell(x, y).count, overlaps ? 1 : 0);
    }
  }
}

// The grid is ceil(20 / 4) + 10 = 15 cells a side, so `last` is 14. Coordinates are clamped: -100
// to 0, 1e9 and 1e30 to 14, NaN to 0. The point (7.9, 8) falls in cell 1, 2, and y = 9 in row 2.
// GetCell clamps the same way.
TEST_F(RoadGrid, PointsOutsideTheGridUseTheNearestEdgeCell) {
  world->BuildGrid(Mesh({{0, 0, 0}, {20, 0, 0}, {0, 20, 0}}, {0, 1, 2}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    D3DXVECTOR3 p;
    float x, y;
  };
  const float last = static_cast<float>(world->GetGridWidth() - 1);
  for (const Case& c : {Case{D3DXVECTOR3(-100, -5, 0), 0, 0}, Case{D3DXVECTOR3(1e9f, 9, 0), last, 2},
                        Case{D3DXVECTOR3(nan, 1e30f, 0), 0, last}, Case{D3DXVECTOR3(7.9f, 8, 0), 1, 2}}) {
    const gfx::D3DXVECTOR2 cell = world->GetCellCoords(c.p);
    EXPECT_EQ(cell.x, c.x);
    EXPECT_EQ(cell.y, c.y);
  }
  EXPECT_EQ(&world->GetCell(-3, 1000), &world->GetCell(0, world->GetGridHeight() - 1));
}

// Cell 300 spans x 1200 to 1204, so the point lies over the triangle, yet the nearest vertex is
// 1200 units away, past the 1000 limit, giving 0. At x = 300 the vertex at the origin is 300 away
// and gives its height, 7.
TEST_F(RoadGrid, TheGroundHeightIsTheNearestVertexWithin1000Units) {
  // A long thin triangle: the cell under (1200, 0.5) lists it, but all its
  // vertices lie 1200 units away.
  world->BuildGrid(Mesh({{0, 0, 7}, {2400, 0, 7}, {2400, 4, 7}}, {0, 1, 2}));
  ASSERT_GT(world->GetCell(300, 0).count, 0);
  EXPECT_FLOAT_EQ(world->GetGroundHeight(D3DXVECTOR3(1200, 0.5f, 0)), 0.0f);
  EXPECT_FLOAT_EQ(world->GetGroundHeight(D3DXVECTOR3(300, 0.1f, 0)), 7.0f);
}

// UpdateTransform runs before BuildGrid so the stored vertices already hold the offset: x 4 + 100
// = 104, z 0 + 2 = 2.
TEST_F(RoadGrid, TheMeshIsPlacedByItsOwnersWorldMatrix) {
  CPSmartPtr<CPRenderObject> mesh = Mesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {0, 1, 2});
  road->SetPosition(D3DXVECTOR3(100, 50, 2));
  road->UpdateTransform();
  world->BuildGrid(mesh);
  EXPECT_EQ(world->GetVertices()[1].x, 104.0f);
  EXPECT_EQ(world->GetVertices()[1].z, 2.0f);
  EXPECT_FLOAT_EQ(world->GetGroundHeight(D3DXVECTOR3(101, 51, 0)), 2.0f);
}

// 400 units give ceil(400 / 4) + 10 = 110 cells, 8 units give 2 + 10 = 12. Cell (50, 50) clamps to
// (11, 11), which lies past the new mesh, so no old triangle is left there.
TEST_F(RoadGrid, BuildingAgainReplacesTheFirstGrid) {
  world->BuildGrid(Mesh({{0, 0, 3}, {400, 0, 3}, {0, 400, 3}}, {0, 1, 2}));
  EXPECT_EQ(world->GetGridWidth(), 110);
  world->BuildGrid(Mesh({{0, 0, 9}, {8, 0, 9}, {0, 8, 9}, {8, 8, 9}}, {0, 1, 2, 1, 3, 2}));
  EXPECT_EQ(world->GetGridWidth(), 12);
  EXPECT_EQ(world->GetTriangleCount(), 2);
  EXPECT_EQ(world->GetVertexCount(), 4);
  EXPECT_FLOAT_EQ(world->GetGroundHeight(D3DXVECTOR3(1, 1, 0)), 9.0f);
  EXPECT_EQ(world->GetCell(50, 50).count, 0);
  world->ClearGrid();
  EXPECT_EQ(world->GetTriangleCount(), 0);
  EXPECT_FLOAT_EQ(world->GetGroundHeight(D3DXVECTOR3(1, 1, 0)), 0.0f);
}

// Index 9 is out of range: the triangle still counts but is placed in no cell, so cell (0, 0)
// lists only triangle 0.
TEST_F(RoadGrid, BadMeshesBuildNoGridAndNothingBreaks) {
  // A triangle naming a vertex the mesh lacks stays out of the grid.
  world->BuildGrid(Mesh({{0, 0, 1}, {8, 0, 1}, {0, 8, 1}}, {0, 1, 2, 0, 1, 9}));
  EXPECT_EQ(world->GetTriangleCount(), 2);
  EXPECT_EQ(world->GetCell(0, 0).triangles, (std::vector<int32_t>{0}));
  EXPECT_FLOAT_EQ(world->GetGroundHeight(D3DXVECTOR3(1, 1, 0)), 1.0f);

  // Too wide to grid, or not finite: no grid at all.
  for (const float far : {1e9f, std::numeric_limits<float>::infinity()}) {
    // Whether too wide or infinite, the grid is 0 wide, yet GetCell still gives a cell with count
    // 0 and the ground height is 0.
    world->BuildGrid(Mesh({{0, 0, 1}, {far, 0, 1}, {0, far, 1}}, {0, 1, 2}));
    EXPECT_EQ(world->GetGridWidth(), 0);
    EXPECT_EQ(world->GetCell(3, 3).count, 0);
    EXPECT_FLOAT_EQ(world->GetGroundHeight(D3DXVECTOR3(1, 1, 0)), 0.0f);
  }
  world->BuildGrid(nullptr);
  EXPECT_EQ(world->GetVertexCount(), 0);
}

// The fixture's world is the one both engine getters return; making a CPPhysicWorld is enough for
// that.
TEST_F(RoadGrid, ItIsThePhysicsWorldTheEngineReaches) {
  EXPECT_EQ(GetPhysicWorld(), world.Get());
  EXPECT_EQ(GetRacePhysicWorld(), world.Get());
  world->BuildGrid(Mesh({{0, 0, 4}, {8, 0, 4}, {0, 8, 4}}, {0, 1, 2}));
  EXPECT_FLOAT_EQ(GetPhysicWorld()->GetGroundHeight(D3DXVECTOR3(1, 1, 0)), 4.0f);
}

}  // namespace
