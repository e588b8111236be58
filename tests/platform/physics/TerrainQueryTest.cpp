// The terrain query: who is asked about, how often, and over which bounds;
// and what the layer does with the triangles handed back.
#include "tests/platform/physics/PhysicsTestSupport.h"

namespace {

using namespace phystest;

struct TerrainQuery : testing::Test {
  phys::Simulator simulator{phys::SizeInfo{}, V3(0, 0, 0)};
  TestTerrain terrain;
  TerrainQuery() {
    terrain.AddSquare(0, 0, 50, -10);
    terrain.Install(simulator);
  }
};

TEST_F(TerrainQuery, OncePerActiveMovingBodyAndStepInCreationOrder) {
  phys::RigidBody* first = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, 0));
  phys::RigidBody* inactive = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(5, 0, 0));
  inactive->Active(false);
  phys::AnimatedBody* animated = simulator.CreateAnimatedBody();
  animated->AddGeometry()->SetBoxSize(V3(1, 1, 1));
  phys::RigidBody* particle = simulator.CreateRigidParticle();
  particle->AddGeometry()->SetBoxSize(V3(1, 1, 1));

  RunSteps(simulator, 3);

  ASSERT_EQ(terrain.queries.size(), 6u);
  for (size_t step = 0; step < 3; ++step) {
    EXPECT_EQ(terrain.queries[2 * step].body, first);
    EXPECT_EQ(terrain.queries[2 * step + 1].body, particle);
  }
  EXPECT_EQ(terrain.queries[0].body->GetUserData(), nullptr);
}

TEST_F(TerrainQuery, BoundsCoverGeometriesAndSensorLines) {
  phys::RigidBody* body = simulator.CreateRigidBody();
  phys::Geometry* box = body->AddGeometry();
  box->SetBoxSize(V3(1, 2, 3));
  box->SetTransform(phys::MakeTransform(Quat{}, V3(0.5f, 0, 0)));
  body->AddSensor()->SetLineSensor(V3(0, 0, 0), V3(0, 0, -5));
  body->UpdateBoundingInfo();
  body->SetPos(V3(10, 20, 30));
  body->SetRotation(AxisAngle(V3(0, 0, 1), 1.5707964f));  // local x along world y

  RunSteps(simulator, 1);
  ASSERT_EQ(terrain.queries.size(), 1u);
  // Body frame: x 0..1, y -1..1, z -5..1.5; turned, x and y trade places.
  EXPECT_VEC_NEAR(terrain.queries[0].minBound, 9, 20, 25, 1e-4f);
  EXPECT_VEC_NEAR(terrain.queries[0].maxBound, 11, 21, 31.5f, 1e-4f);

  // A cylinder added later widens them without an explicit update.
  phys::Geometry* wheel = body->AddGeometry();
  wheel->SetCylinder(2, 4);  // along the body's y: world x once turned
  wheel->SetTransform(phys::MakeTransform(Quat{}, V3(0, 0, 2)));
  body->SetPos(V3(0, 0, 0));
  RunSteps(simulator, 1);
  ASSERT_EQ(terrain.queries.size(), 2u);
  EXPECT_VEC_NEAR(terrain.queries[1].minBound, -2, -1, -5, 1e-4f);
  EXPECT_VEC_NEAR(terrain.queries[1].maxBound, 2, 1, 3, 1e-4f);
}

TEST_F(TerrainQuery, WithoutACallbackThereIsNoTerrain) {
  simulator.SetGravity(V3(0, 0, -kGravity));
  phys::RigidBody* box = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, -9));
  RunSteps(simulator, 60);
  EXPECT_NEAR(box->GetPos().z, -9.5f, 2e-3f);

  simulator.SetTerrainTriangleQueryCallback(nullptr);
  const size_t asked = terrain.queries.size();
  RunSteps(simulator, 60);
  EXPECT_EQ(terrain.queries.size(), asked);
  EXPECT_LT(box->GetPos().z, -11.0f);
}

TEST_F(TerrainQuery, BadCandidatesAndTrianglesAreSkipped) {
  simulator.SetGravity(V3(0, 0, -kGravity));
  // Triangle 2 points past the vertex array, triangle 3 has no area.
  phys::Triangle broken;
  broken.indices[0] = 0;
  broken.indices[1] = 1;
  broken.indices[2] = 1000;
  terrain.triangles.push_back(broken);
  terrain.AddTriangle(V3(0, 0, 0), V3(1, 1, 0), V3(2, 2, 0));
  terrain.allCandidates = false;
  terrain.candidates = {-1, 2, 99, 3, 0, 1, 1};
  phys::RigidBody* box = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, -9));
  // A sensor straight through the line that triangle 3 collapses to sees
  // the square below.
  phys::RigidBody* sensing = simulator.CreateRigidBody();
  sensing->SetPos(V3(1, 1, 1));
  phys::Sensor* sensor = sensing->AddSensor();
  sensor->SetLineSensor(V3(0, 0, 0), V3(0, 0, -20));

  RunSteps(simulator, 1);
  EXPECT_NEAR(sensor->GetDetectDepth(), 9.0f, 1e-4f);
  RunSteps(simulator, 119);
  EXPECT_NEAR(box->GetPos().z, -9.5f, 2e-3f);
}

TEST_F(TerrainQuery, NewArraysAreTakenUp) {
  simulator.SetGravity(V3(0, 0, -kGravity));
  phys::RigidBody* box = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, -9));
  RunSteps(simulator, 60);
  ASSERT_NEAR(box->GetPos().z, -9.5f, 2e-3f);

  // The level's road moves up: new arrays, new ground.
  TestTerrain raised;
  raised.AddSquare(0, 0, 50, -8);
  raised.Install(simulator);
  box->SetPos(V3(0, 0, -7));
  RunSteps(simulator, 60);
  EXPECT_NEAR(box->GetPos().z, -7.5f, 2e-3f);
}

}  // namespace
