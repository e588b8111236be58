// Line sensors over level triangles and other bodies: what a wheel reads.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/physics/PhysicsTestSupport.h"

namespace {

using namespace phystest;

// Used to place the slope's corners: at y = ±10 the height is ±10 · kTan30, about ±5.77, so the
// plane passes through the origin and climbs 30 degrees along +y.
const float kTan30 = std::tan(0.5235988f);

// One row of the table. `build` fills a fresh terrain, the body gets bodyPos and bodyRotation, and
// start and line place the sensor in the body's frame. depth, normal and point are checked only
// when `hit` is true, so the rows that expect a miss leave them empty.
struct SensorCase {
  const char* name;
  std::function<void(TestTerrain&)> build;
  Vec3 bodyPos;
  Quat bodyRotation;
  Vec3 start;  // body frame
  Vec3 line;   // body frame
  bool hit;
  float depth;
  Vec3 normal;
  Vec3 point;
};

// gtest calls this overload to print a parameter in failure output, so a failing row shows its
// name instead of a dump of the struct's bytes.
void PrintTo(const SensorCase& c, std::ostream* out) {
  *out << c.name;
}

class SensorsOverTerrain : public testing::TestWithParam<SensorCase> {};

TEST_P(SensorsOverTerrain, ReadDepthNormalAndPoint) {
  const SensorCase& c = GetParam();
  // Gravity is zero, so nothing pulls the body away from bodyPos during the one step, and each
  // reading depends only on the pose and the terrain.
  phys::Simulator simulator(phys::SizeInfo{}, V3(0, 0, 0));
  TestTerrain terrain;
  c.build(terrain);
  terrain.Install(simulator);
  phys::RigidBody* body = simulator.CreateRigidBody();
  body->SetPos(c.bodyPos);
  body->SetRotation(c.bodyRotation);
  phys::Sensor* sensor = body->AddSensor();
  sensor->SetLineSensor(c.start, c.line);

  // A single Advance of exactly one step length is expected to report one step taken.
  EXPECT_EQ(simulator.Advance(phys::Simulator::kStepSeconds), 1);

  // The expected unit vector is the body-frame line divided by its length: V3(0, 0, -2) has length
  // 2 and gives (0, 0, -1).
  const float length = Distance(c.line, V3(0, 0, 0));
  // The start reads back as set, in the body frame, unmoved by the body's position or rotation.
  EXPECT_VEC_NEAR(sensor->GetLinePos(), c.start.x, c.start.y, c.start.z, 1e-6f);
  EXPECT_VEC_NEAR(sensor->GetLineUnitVector(), c.line.x / length, c.line.y / length, c.line.z / length,
                  1e-6f);
  // A miss reads as a depth of zero or less and material -1; only those two readings are checked
  // for it.
  if (!c.hit) {
    EXPECT_LE(sensor->GetDetectDepth(), 0.0f);
    EXPECT_EQ(sensor->GetDetectMaterial(), -1);
    return;
  }
  // Depth is the part of the line beyond the hit, the line length minus the distance from its
  // start to the surface. In Flat the start is at z = 1 and the floor 1 below, so 2 - 1 = 1; in
  // OffsetStart the start is at 1 + 0.25, so 2 - 1.25 = 0.75.
  EXPECT_NEAR(sensor->GetDetectDepth(), c.depth, 1e-4f);
  // The normal faces back toward the line's start whatever the winding: FlatWoundClockwise and
  // SlopeFromBehind expect the same normals as their counter-clockwise twins, and FromBelow and
  // WallBehind expect one pointing against the triangles' front.
  EXPECT_VEC_NEAR(sensor->GetDetectNormal(), c.normal.x, c.normal.y, c.normal.z, 1e-4f);
  EXPECT_VEC_NEAR(sensor->GetDetectContactPoint(), c.point.x, c.point.y, c.point.z, 1e-4f);
  // A null detected body marks a terrain hit; the material is the triangle's materialID, 7 for
  // every builder here.
  EXPECT_EQ(sensor->GetDetectBody(), nullptr);
  EXPECT_EQ(sensor->GetDetectMaterial(), 7);
}

void Flat(TestTerrain& t) {
  t.AddSquare(0, 0, 10, 0, false, 7);
}
void FlatClockwise(TestTerrain& t) {
  t.AddSquare(0, 0, 10, 0, true, 7);
}
// Two 4-wide squares spanning x = -7..-3 and 3..7, so a line at x = 0 falls through the gap and
// one at x = 4 lands on the right square.
void Gap(TestTerrain& t) {
  t.AddSquare(-5, 0, 2, 0, false, 7);
  t.AddSquare(5, 0, 2, 0, false, 7);
}
// A plane through the origin rising along +y by 30 degrees.
void Slope(TestTerrain& t) {
  const Vec3 a = V3(-10, -10, -10 * kTan30), b = V3(10, -10, -10 * kTan30), c = V3(10, 10, 10 * kTan30),
             d = V3(-10, 10, 10 * kTan30);
  // Wound a, b, c like AddSquare's counter-clockwise order, which gives the face normal (0, -sin
  // 30, cos 30) that the Slope row expects.
  t.AddTriangle(a, b, c, 7);
  t.AddTriangle(a, c, d, 7);
}
// A roof: two slopes meeting in a ridge along y at x = 0, z = 1.
void Ridge(TestTerrain& t) {
  // The first two triangles rise from z = 0 at x = -4 to the ridge; the last two fall along z = 1
  // - x / 4, which gives BesideTheRidge its height 0.75 at x = 1 and the normal (1, 0, 4)
  // normalised, (0.2425, 0, 0.9701).
  t.AddTriangle(V3(-4, -4, 0), V3(0, -4, 1), V3(0, 4, 1), 7);
  t.AddTriangle(V3(-4, -4, 0), V3(0, 4, 1), V3(-4, 4, 0), 7);
  t.AddTriangle(V3(0, -4, 1), V3(4, -4, 0), V3(4, 4, 0), 7);
  t.AddTriangle(V3(0, -4, 1), V3(4, 4, 0), V3(0, 4, 1), 7);
}
void Ceiling(TestTerrain& t) {
  // The same floor raised to z = 2 and still facing up, so a line rising from below meets its
  // back.
  t.AddSquare(0, 0, 10, 2, false, 7);
}
// A wall standing in the plane x = 2, facing +x.
void Wall(TestTerrain& t) {
  // The wall spans y and z from -5 to 5, so AlongTheWall's line, lying in the plane x = 2, is
  // expected to miss.
  t.AddTriangle(V3(2, -5, -5), V3(2, 5, -5), V3(2, 5, 5), 7);
  t.AddTriangle(V3(2, -5, -5), V3(2, 5, 5), V3(2, -5, 5), 7);
}
// A slope whose triangles face down, tilted 30 degrees about x.
void SlopeWoundDown(TestTerrain& t) {
  const Vec3 a = V3(-10, -10, -10 * kTan30), b = V3(10, -10, -10 * kTan30), c = V3(10, 10, 10 * kTan30),
             d = V3(-10, 10, 10 * kTan30);
  // Slope's corners with the last two swapped in each triangle, so the faces point down;
  // SlopeFromBehind still expects the upward normal.
  t.AddTriangle(a, c, b, 7);
  t.AddTriangle(a, d, c, 7);
}

// Every row using kUnturned expects hits straight below bodyPos, so this value-initialised Quat
// must act as no rotation.
const Quat kUnturned{};
const float kCos30 = std::cos(0.5235988f), kSin30 = 0.5f;

// The naming lambda makes each case's name its test name, so names must stay unique. TurnedBody: a
// quarter turn about z carries the start (1, 0, 0) to world (0, 1, 0). TiltedBody: tilted 0.5 rad
// about x, the line meets the floor 1 / cos 0.5, about 1.14, from its start, so depth is about
// 0.86 and the point lies tan 0.5 along y.
INSTANTIATE_TEST_SUITE_P(
    Cases, SensorsOverTerrain,
    testing::Values(
        SensorCase{"Flat", Flat, V3(1, 2, 1), kUnturned, V3(0, 0, 0), V3(0, 0, -2), true, 1.0f, V3(0, 0, 1),
                   V3(1, 2, 0)},
        SensorCase{"FlatWoundClockwise", FlatClockwise, V3(1, 2, 1), kUnturned, V3(0, 0, 0), V3(0, 0, -2),
                   true, 1.0f, V3(0, 0, 1), V3(1, 2, 0)},
        SensorCase{"OffsetStart", Flat, V3(0, 0, 1), kUnturned, V3(0.5f, -0.5f, 0.25f), V3(0, 0, -2), true,
                   0.75f, V3(0, 0, 1), V3(0.5f, -0.5f, 0)},
        SensorCase{"TooShort", Flat, V3(0, 0, 3), kUnturned, V3(0, 0, 0), V3(0, 0, -2), false, 0, {}, {}},
        SensorCase{"OverTheGap", Gap, V3(0, 0, 1), kUnturned, V3(0, 0, 0), V3(0, 0, -2), false, 0, {}, {}},
        SensorCase{"BesideTheGap", Gap, V3(4, 0, 1), kUnturned, V3(0, 0, 0), V3(0, 0, -2), true, 1.0f,
                   V3(0, 0, 1), V3(4, 0, 0)},
        SensorCase{"Slope", Slope, V3(0, 0, 2), kUnturned, V3(0, 0, 0), V3(0, 0, -3), true, 1.0f,
                   V3(0, -kSin30, kCos30), V3(0, 0, 0)},
        SensorCase{"OnTheSharedDiagonal", Flat, V3(3, 3, 1), kUnturned, V3(0, 0, 0), V3(0, 0, -2), true, 1.0f,
                   V3(0, 0, 1), V3(3, 3, 0)},
        SensorCase{"BesideTheRidge", Ridge, V3(1, 1, 2), kUnturned, V3(0, 0, 0), V3(0, 0, -2), true, 0.75f,
                   V3(0.2425356f, 0, 0.9701425f), V3(1, 1, 0.75f)},
        SensorCase{"TurnedBody", Flat, V3(0, 0, 1), AxisAngle(V3(0, 0, 1), 1.5707964f), V3(1, 0, 0),
                   V3(0, 0, -2), true, 1.0f, V3(0, 0, 1), V3(0, 1, 0)},
        SensorCase{"TiltedBody", Flat, V3(0, 0, 1), AxisAngle(V3(1, 0, 0), 0.5f), V3(0, 0, 0), V3(0, 0, -2),
                   true, 2.0f - 1.0f / std::cos(0.5f), V3(0, 0, 1), V3(0, std::tan(0.5f), 0)},
        SensorCase{"FromBelow", Ceiling, V3(0, 0, 1), kUnturned, V3(0, 0, 0), V3(0, 0, 2), true, 1.0f,
                   V3(0, 0, -1), V3(0, 0, 2)},
        // Sideways lines: the wall counts from its front and from its back.
        SensorCase{"WallInFront", Wall, V3(5, 1, 0), kUnturned, V3(0, 0, 0), V3(-4, 0, 0), true, 1.0f,
                   V3(1, 0, 0), V3(2, 1, 0)},
        SensorCase{"WallBehind", Wall, V3(0, 1, 0), kUnturned, V3(0, 0, 0), V3(4, 0, 0), true, 2.0f,
                   V3(-1, 0, 0), V3(2, 1, 0)},
        SensorCase{"AlongTheWall", Wall, V3(2, 0, 1), kUnturned, V3(0, 0, 0), V3(0, 3, 0), false, 0, {}, {}},
        SensorCase{"SlopeFromBehind", SlopeWoundDown, V3(0, 0, 2), kUnturned, V3(0, 0, 0), V3(0, 0, -3), true,
                   1.0f, V3(0, -kSin30, kCos30), V3(0, 0, 0)},
        // The line's start lies on the surface: a hit at its start; its end
        // lies on the surface: no hit.
        SensorCase{"StartsOnTheSurface", Flat, V3(1, 2, 0), kUnturned, V3(0, 0, 0), V3(0, 0, -2), true, 2.0f,
                   V3(0, 0, 1), V3(1, 2, 0)},
        SensorCase{
            "EndsOnTheSurface", Flat, V3(1, 2, 2), kUnturned, V3(0, 0, 0), V3(0, 0, -2), false, 0, {}, {}}),
    [](const testing::TestParamInfo<SensorCase>& info) { return std::string(info.param.name); });

struct SensorScene : testing::Test {
  phys::Simulator simulator{phys::SizeInfo{}, V3(0, 0, 0)};
  TestTerrain terrain;
};

TEST_F(SensorScene, OnTheRidgeEitherFaceCounts) {
  // The line at x = 0 runs down the ridge, the edge both roof faces share, so either face's normal
  // is accepted and only |n.x| and n.z are checked; depth is 2 - 1 = 1.
  Ridge(terrain);
  terrain.Install(simulator);
  phys::RigidBody* body = simulator.CreateRigidBody();
  body->SetPos(V3(0, 1, 2));
  phys::Sensor* sensor = body->AddSensor();
  sensor->SetLineSensor(V3(0, 0, 0), V3(0, 0, -2));
  RunSteps(simulator, 1);

  EXPECT_NEAR(sensor->GetDetectDepth(), 1.0f, 1e-5f);
  EXPECT_VEC_NEAR(sensor->GetDetectContactPoint(), 0, 1, 1, 1e-5f);
  const Vec3 n = sensor->GetDetectNormal();
  EXPECT_NEAR(std::fabs(n.x), 0.2425356f, 1e-5f);
  EXPECT_NEAR(n.z, 0.9701425f, 1e-5f);
}

TEST_F(SensorScene, ATriangleOutsideTheCandidatesIsUnseen) {
  terrain.AddSquare(0, 0, 10, 0);    // triangles 0 and 1
  terrain.AddSquare(0, 0, 1, 0.5f);  // triangles 2 and 3: a raised step
  // With allCandidates off, Serve hands out `candidates` as it stands instead of refilling it with
  // every triangle.
  terrain.allCandidates = false;
  terrain.candidates = {0, 1};
  terrain.Install(simulator);
  phys::RigidBody* body = simulator.CreateRigidBody();
  body->SetPos(V3(0.2f, 0.1f, 1));
  phys::Sensor* sensor = body->AddSensor();
  sensor->SetLineSensor(V3(0, 0, 0), V3(0, 0, -2));

  RunSteps(simulator, 1);
  EXPECT_NEAR(sensor->GetDetectDepth(), 1.0f, 1e-5f) << "the sensor saw the step";

  // Serve reads the vector at each query, so the change counts from the next step: the step at z =
  // 0.5 gives depth 2 - 0.5 = 1.5.
  terrain.candidates = {0, 1, 2, 3};
  RunSteps(simulator, 1);
  EXPECT_NEAR(sensor->GetDetectDepth(), 1.5f, 1e-5f);
}

// Each body meets its own candidates, whatever the bodies before it in the
// same step were handed: bodies with a user value get a raised floor, the
// others the floor below it.
TEST_F(SensorScene, EachBodyMeetsItsOwnCandidates) {
  // Both floors cover the same 20 by 20 area, so the candidate list alone decides which one a body
  // meets.
  terrain.AddSquare(0, 0, 10, 0);     // triangles 0 and 1
  terrain.AddSquare(0, 0, 10, 0.5f);  // triangles 2 and 3
  struct PerBody {
    TestTerrain* terrain;
    // The lists are members, so the pointers handed to `out` stay valid after Serve returns, for
    // as long as perBody lives.
    std::vector<int32_t> floor{0, 1}, raised{2, 3};
    static void Serve(const Vec3& lo, const Vec3& hi, phys::RigidBody* body, phys::TerrainTriangles& out,
                      void* context) {
      auto& self = *static_cast<PerBody*>(context);
      // The base Serve fills the arrays and records the query; only the candidate list is then
      // replaced with this body's.
      TestTerrain::Serve(lo, hi, body, out, self.terrain);
      // Any non-null user data picks the raised floor; `raised` serves only as a non-null address.
      const std::vector<int32_t>& own = body->GetUserData() ? self.raised : self.floor;
      out.candidates = own.data();
      out.candidateCount = int32_t(own.size());
    }
  };
  PerBody perBody{&terrain};
  simulator.SetTerrainTriangleQueryCallback(&PerBody::Serve, &perBody);
  int raised = 0;

  // Sensors over one spot, the raised floor's first.
  phys::Sensor* sensors[2];
  // The raised floor's body is created first, so a layer that reused the first body's candidates
  // for the next would make the second sensor read 1.5 as well.
  for (int i = 0; i < 2; ++i) {
    phys::RigidBody* body = simulator.CreateRigidBody();
    body->SetPos(V3(0.2f, 0.1f, 1));
    body->SetUserData(i == 0 ? &raised : nullptr);
    sensors[i] = body->AddSensor();
    sensors[i]->SetLineSensor(V3(0, 0, 0), V3(0, 0, -2));
  }
  RunSteps(simulator, 1);
  EXPECT_NEAR(sensors[0]->GetDetectDepth(), 1.5f, 1e-5f);
  EXPECT_NEAR(sensors[1]->GetDetectDepth(), 1.0f, 1e-5f) << "the floor's sensor saw the raised floor";

  // Boxes, the raised floor's first.
  simulator.SetGravity(V3(0, 0, -kGravity));
  // Boxes of edge 1 settle with their centres half an edge above the floor they meet: 0.5 + 0.5 =
  // 1 on the raised floor, 0 + 0.5 on the other.
  phys::RigidBody* onRaised = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(5, 5, 2));
  onRaised->SetUserData(&raised);
  phys::RigidBody* onFloor = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(-5, -5, 2));
  RunSteps(simulator, 120);
  EXPECT_NEAR(onRaised->GetPos().z, 1.0f, 2e-3f);
  EXPECT_NEAR(onFloor->GetPos().z, 0.5f, 2e-3f);
}

TEST_F(SensorScene, ABoxFallsThroughATriangleOutsideTheCandidates) {
  terrain.AddSquare(0, 0, 10, 0);
  terrain.allCandidates = false;
  // AddSquare's triangle 0 is a, b, c, the half where x > y; triangle 1 covers the half where y >
  // x.
  terrain.candidates = {0};  // half the square
  terrain.Install(simulator);
  simulator.SetGravity(V3(0, 0, -kGravity));
  phys::RigidBody* held = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(5, -5, 1));  // over triangle 0
  phys::RigidBody* lost = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(-5, 5, 1));  // over triangle 1
  RunSteps(simulator, 120);
  EXPECT_NEAR(held->GetPos().z, 0.5f, 2e-3f);
  EXPECT_LT(lost->GetPos().z, -5.0f);
}

TEST_F(SensorScene, SeesOtherBodiesButNeverItsOwn) {
  terrain.AddSquare(0, 0, 10, -3);
  terrain.Install(simulator);
  // The box's centre is at z = 1 and the line ends at z = -2, above the terrain at -3, so the box
  // itself is all that lies in reach.
  phys::RigidBody* car = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, 1));
  phys::Sensor* sensor = car->AddSensor();
  sensor->SetLineSensor(V3(0, 0, 0), V3(0, 0, -3));  // starts inside its own box

  RunSteps(simulator, 1);
  EXPECT_LE(sensor->GetDetectDepth(), 0.0f) << "nothing but its own box lies within reach";

  phys::AnimatedBody* block = simulator.CreateAnimatedBody();
  phys::Geometry* blockBox = block->AddGeometry();
  blockBox->SetBoxSize(V3(1, 1, 1));
  blockBox->SetMaterialIndex(3);
  block->SetPos(V3(0, 0, -1));  // top face at z = -0.5
  block->UpdateBoundingInfo();
  RunSteps(simulator, 1);
  // From z = 1 to the top face at -0.5 is 1.5, so depth is 3 - 1.5 = 1.5, and the hit reports the
  // block and its geometry's material index.
  EXPECT_NEAR(sensor->GetDetectDepth(), 1.5f, 1e-5f);
  EXPECT_EQ(sensor->GetDetectBody(), block);
  EXPECT_EQ(sensor->GetDetectMaterial(), 3);
  EXPECT_VEC_NEAR(sensor->GetDetectNormal(), 0, 0, 1, 1e-5f);
  EXPECT_VEC_NEAR(sensor->GetDetectContactPoint(), 0, 0, -0.5f, 1e-5f);

  // A body nearer than the terrain hides it; an inactive one does not.
  sensor->SetLineSensor(V3(0, 0, 0), V3(0, 0, -5));
  // Lengthened to 5, the line reaches z = -4 and crosses both the block and the terrain at -3; the
  // block is nearer and is reported. Once the block is inactive the terrain remains, at depth 5 -
  // 4 = 1.
  RunSteps(simulator, 1);
  EXPECT_EQ(sensor->GetDetectBody(), block);
  block->Active(false);
  RunSteps(simulator, 1);
  EXPECT_EQ(sensor->GetDetectBody(), nullptr);
  EXPECT_NEAR(sensor->GetDetectDepth(), 1.0f, 1e-5f) << "the terrain at z = -3";
}

TEST_F(SensorScene, AnInactiveBodysSensorsReadNoHit) {
  terrain.AddSquare(0, 0, 10, 0);
  terrain.Install(simulator);
  phys::RigidBody* body = simulator.CreateRigidBody();
  body->SetPos(V3(0, 0, 1));
  phys::Sensor* sensor = body->AddSensor();
  sensor->SetLineSensor(V3(0, 0, 0), V3(0, 0, -2));
  RunSteps(simulator, 1);
  ASSERT_GT(sensor->GetDetectDepth(), 0.0f);

  body->Active(false);
  // The reading clears as soon as the body is made inactive, before any step, and stays clear
  // through the next.
  EXPECT_LE(sensor->GetDetectDepth(), 0.0f);
  RunSteps(simulator, 1);
  EXPECT_LE(sensor->GetDetectDepth(), 0.0f);
}

}  // namespace
