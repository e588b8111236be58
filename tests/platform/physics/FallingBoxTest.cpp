// A box dropped on two level triangles comes to rest on them, the way a car
// body meets the road.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/physics/PhysicsTestSupport.h"

namespace {

using namespace phystest;

struct Drop {
  const char* name;
  bool clockwise;  // the triangles' winding seen from above
  Quat rotation;   // the box's rotation about z
};

void PrintTo(const Drop& drop, std::ostream* out) {
  *out << drop.name;
}

class FallingBox : public testing::TestWithParam<Drop> {};

TEST_P(FallingBox, RestsOnTheTrianglesWithoutDriftOrTurn) {
  phys::Simulator simulator(phys::SizeInfo{}, V3(0, 0, -kGravity));
  TestTerrain terrain;
  terrain.AddSquare(0, 0, 10, 0, GetParam().clockwise);
  terrain.Install(simulator);
  phys::RigidBody* box = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0.3f, -0.2f, 5.0f));
  box->SetRotation(GetParam().rotation);

  RunSteps(simulator, 180);

  EXPECT_VEC_NEAR(box->GetPos(), 0.3f, -0.2f, 0.5f, 1e-3f);
  const Quat q = box->GetRotation(), start = GetParam().rotation;
  const float alignment = std::fabs(q.x * start.x + q.y * start.y + q.z * start.z + q.w * start.w);
  EXPECT_NEAR(alignment, 1.0f, 1e-6f) << "the box turned";
  EXPECT_NEAR(Distance(box->GetVelocity(), V3(0, 0, 0)), 0.0f, 1e-3f);

  // At rest it stays: no creeping over another two seconds.
  const Vec3 rest = box->GetPos();
  RunSteps(simulator, 120);
  EXPECT_NEAR(Distance(box->GetPos(), rest), 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Drops, FallingBox,
                         testing::Values(Drop{"CounterClockwise", false, Quat{}},
                                         Drop{"Clockwise", true, Quat{}},
                                         Drop{"TurnedAboutZ", false, AxisAngle(V3(0, 0, 1), 0.6f)}),
                         [](const testing::TestParamInfo<Drop>& info) {
                           return std::string(info.param.name);
                         });

TEST(FallingBoxInactive, StaysWhereItIs) {
  phys::Simulator simulator(phys::SizeInfo{}, V3(0, 0, -kGravity));
  TestTerrain terrain;
  terrain.AddSquare(0, 0, 10, 0);
  terrain.Install(simulator);
  phys::RigidBody* box = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, 5));
  box->Active(false);
  EXPECT_FALSE(box->IsActive());

  RunSteps(simulator, 60);
  EXPECT_VEC_NEAR(box->GetPos(), 0, 0, 5, 0.0f);
  EXPECT_TRUE(terrain.queries.empty());

  // Active again, it falls.
  box->Active(true);
  RunSteps(simulator, 30);
  EXPECT_LT(box->GetPos().z, 4.5f);
}

// The poses of every step of one drop, as raw bytes.
std::vector<unsigned char> Trajectory() {
  phys::Simulator simulator(phys::SizeInfo{}, V3(0, 0, -kGravity));
  TestTerrain terrain;
  terrain.AddSquare(0, 0, 10, 0);
  terrain.Install(simulator);
  // Two boxes that land on each other tumble: every part of the step counts.
  phys::RigidBody* a = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0.3f, -0.2f, 5.0f));
  phys::RigidBody* b = MakeBox(simulator, V3(1, 2, 0.5f), 3.0f, V3(0.1f, 0.4f, 2.0f));
  a->SetRotation(AxisAngle(V3(0.6f, 0.8f, 0), 0.4f));
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 240; ++i) {
    RunSteps(simulator, 1);
    for (phys::RigidBody* body : {a, b}) {
      const phys::Transform t = body->GetTransform();
      const auto* raw = reinterpret_cast<const unsigned char*>(&t);
      bytes.insert(bytes.end(), raw, raw + sizeof t);
    }
  }
  return bytes;
}

TEST(FallingBoxDeterminism, TwoRunsGiveIdenticalPoses) {
  const std::vector<unsigned char> first = Trajectory();
  const std::vector<unsigned char> second = Trajectory();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size()));
}

}  // namespace
