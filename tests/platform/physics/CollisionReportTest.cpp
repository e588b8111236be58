// Collision reports and the collision table: two boxes meeting at known
// velocities, and a box landing on the level.
#include <ostream>
#include <vector>

#include "tests/platform/physics/PhysicsTestSupport.h"

namespace {

using namespace phystest;

// Keeps each report together with the bodies' positions and the step count read inside the
// callback, since both change once the step goes on; positions are read from the bodies at that
// moment, not taken from the report.
struct Seen {
  phys::CollisionInfo info;
  Vec3 posA, posB;  // the bodies' positions when the report came
  int64_t step;
};

struct CollisionReport : testing::Test {
  phys::Simulator simulator{phys::SizeInfo{}, V3(0, 0, 0)};
  std::vector<Seen> reports;

  CollisionReport() { simulator.SetCollisionCallback(&CollisionReport::Collect, this); }

  // Static trampoline for the simulator's callback: the context is the fixture registered in the
  // constructor. For terrain contacts bodyB is null, so posB is left as a zero vector.
  static void Collect(const phys::CollisionInfo& info, void* context) {
    auto& self = *static_cast<CollisionReport*>(context);
    Seen seen{info, info.bodyA->GetPos(), info.bodyB ? info.bodyB->GetPos() : Vec3{},
              self.simulator.GetStepCount()};
    self.reports.push_back(seen);
  }

  // Box `left` (material 1) at x = 0 moving +x at 2 m/s towards box `right`
  // (material 0) at x = 1.21 moving -x at 1 m/s.
  phys::RigidBody* left = nullptr;
  phys::RigidBody* right = nullptr;
  // Centres 1.21 apart with unit boxes leave a 0.21 gap between facing sides, closed at 2 + 1 = 3
  // m/s. Both boxes keep the same collision id, so the table entry (0, 0) governs them while their
  // material ids differ.
  void TwoBoxes(int32_t leftMaterial = 1, int32_t rightMaterial = 0) {
    left = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, 0), leftMaterial);
    right = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(1.21f, 0, 0), rightMaterial);
    left->SetVelocity(V3(2, 0, 0));
    right->SetVelocity(V3(-1, 0, 0));
  }
};

TEST_F(CollisionReport, OneReportPerPairWithOrderMaterialsVelocityNormalAndPoints) {
  // The table is keyed by collision id, not by the material ids that TwoBoxes passes.
  simulator.GetCollisionTable().Set(0, 0, phys::kResponseImpulseAndReport);
  TwoBoxes(1, 0);
  RunSteps(simulator, 10);

  ASSERT_FALSE(reports.empty());
  const Seen& first = reports.front();
  // The step count read during a callback is the number of steps already finished, so a contact in
  // the sixth step reads 5.
  EXPECT_EQ(first.step, 5) << "the gap of 0.21 closes at 3 m/s in the sixth step";
  EXPECT_EQ(first.info.bodyA, left);
  EXPECT_EQ(first.info.bodyB, right);
  EXPECT_EQ(first.info.materialIdA, 1);
  EXPECT_EQ(first.info.materialIdB, 0);
  // relativeVelocity is A's velocity minus B's: 2 - (-1) = 3; the normal points from B towards A,
  // here along -x.
  EXPECT_VEC_NEAR(first.info.relativeVelocity, 3, 0, 0, 1e-4f);
  EXPECT_VEC_NEAR(first.info.normal, -1, 0, 0, 1e-5f);
  // A's point lies on A's leading face, B's on B's.
  EXPECT_NEAR(first.info.contactPointA.x, first.posA.x + 0.5f, 1e-4f);
  EXPECT_NEAR(first.info.contactPointB.x, first.posB.x - 0.5f, 1e-4f);
  // Depth is the overlap between A's leading side and B's trailing side, taken from the recorded
  // positions.
  EXPECT_NEAR(first.info.depth, first.posA.x + 0.5f - (first.posB.x - 0.5f), 1e-4f);
  // The boxes touch with four corners, but the pair is reported once a step.
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_NE(reports[i].step, reports[i - 1].step);
  // The impulse pushed: they no longer close on each other.
  EXPECT_GE(right->GetVelocity().x - left->GetVelocity().x, -1e-3f);
}

// Materials 0 and 5 put the right box in A, so the velocity (-1 - 2 = -3), normal and contact side
// all flip against the first test.
TEST_F(CollisionReport, TheHigherMaterialIsA) {
  simulator.GetCollisionTable().Set(0, 0, phys::kResponseReport);
  TwoBoxes(0, 5);
  RunSteps(simulator, 6);
  ASSERT_FALSE(reports.empty());
  const phys::CollisionInfo& info = reports.front().info;
  EXPECT_EQ(info.bodyA, right);
  EXPECT_EQ(info.materialIdA, 5);
  EXPECT_EQ(info.materialIdB, 0);
  EXPECT_VEC_NEAR(info.relativeVelocity, -3, 0, 0, 1e-4f);
  EXPECT_VEC_NEAR(info.normal, 1, 0, 0, 1e-5f);
  EXPECT_NEAR(info.contactPointA.x, reports.front().posA.x - 0.5f, 1e-4f);
}

struct Response {
  int32_t response;
  bool reported;
  bool pushed;
};

class CollisionTableResponse : public CollisionReport, public testing::WithParamInterface<Response> {};

TEST_P(CollisionTableResponse, DecidesPushAndReport) {
  const Response& r = GetParam();
  // kResponseImpulse is the table's default, so that case sets nothing and the Get below also
  // checks the default.
  if (r.response != phys::kResponseImpulse) simulator.GetCollisionTable().Set(0, 0, r.response);
  EXPECT_EQ(simulator.GetCollisionTable().Get(0, 0), r.response);
  TwoBoxes();
  RunSteps(simulator, 60);

  EXPECT_EQ(!reports.empty(), r.reported);
  if (r.pushed) {
    EXPECT_LT(left->GetPos().x, right->GetPos().x) << "they bounced off each other";
    EXPECT_LT(left->GetVelocity().x, 2.0f);
  } else {
    // They passed through each other untouched.
    EXPECT_VEC_NEAR(left->GetVelocity(), 2, 0, 0, 0.0f);
    EXPECT_VEC_NEAR(right->GetVelocity(), -1, 0, 0, 0.0f);
    EXPECT_GT(left->GetPos().x, right->GetPos().x);
  }
}

// Names each parameter in test output by its response value.
void PrintTo(const Response& r, std::ostream* out) {
  *out << "response " << r.response;
}

INSTANTIATE_TEST_SUITE_P(Table, CollisionTableResponse,
                         testing::Values(Response{phys::kResponseNone, false, false},
                                         Response{phys::kResponseImpulse, false, true},
                                         Response{phys::kResponseReport, true, false},
                                         Response{phys::kResponseImpulseAndReport, true, true}));

// Set(2, 0) must read back through Get(0, 2). Entries not set keep kResponseImpulse, and that
// includes terrain pairs. A response of 7 or an id of 64 must leave the table unchanged.
TEST_F(CollisionReport, TableEntriesAreSymmetricAndPerCollisionId) {
  phys::Simulator::CollisionTable& table = simulator.GetCollisionTable();
  table.Set(2, 0, phys::kResponseNone);
  EXPECT_EQ(table.Get(0, 2), phys::kResponseNone);
  EXPECT_EQ(table.Get(0, 0), phys::kResponseImpulse);
  EXPECT_EQ(table.Get(phys::kTerrainCollisionId, 0), phys::kResponseImpulse);
  table.Set(0, 0, 7);  // refused
  table.Set(64, 0, phys::kResponseNone);
  EXPECT_EQ(table.Get(0, 0), phys::kResponseImpulse);

  TwoBoxes();
  // With ids 0 and 2, the entry set to kResponseNone above applies, so the boxes move through each
  // other.
  right->SetCollisionID(2);
  RunSteps(simulator, 60);
  EXPECT_GT(left->GetPos().x, right->GetPos().x) << "ids 0 and 2 pass through each other";
}

TEST_F(CollisionReport, ABoxLandingOnTheLevelIsAWithTheTerrainAsB) {
  simulator.SetGravity(V3(0, 0, -kGravity));
  simulator.GetCollisionTable().Set(0, phys::kTerrainCollisionId, phys::kResponseImpulseAndReport);
  TestTerrain terrain;
  terrain.AddSquare(0, 0, 10, 0, false, 0);
  terrain.Install(simulator);
  phys::RigidBody* car = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, 1), 1);
  RunSteps(simulator, 60);

  ASSERT_FALSE(reports.empty());
  const phys::CollisionInfo& info = reports.front().info;
  EXPECT_EQ(info.bodyA, car);
  // The terrain side of a report has no body; the normal points up from the terrain towards the
  // box, as in the B-to-A rule above.
  EXPECT_EQ(info.bodyB, nullptr);
  EXPECT_EQ(info.materialIdA, 1);
  EXPECT_EQ(info.materialIdB, 0);
  EXPECT_VEC_NEAR(info.normal, 0, 0, 1, 1e-5f);
  EXPECT_LT(info.relativeVelocity.z, -2.0f);
  EXPECT_NEAR(info.contactPointB.z, 0.0f, 1e-4f);
  EXPECT_NEAR(info.contactPointA.z, reports.front().posA.z - 0.5f, 1e-4f);
  // One report per step while it rests, however many corners touch.
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_NE(reports[i].step, reports[i - 1].step);
}

// The two animated blocks overlap but give no report. The rigid box at z = 0.9 overlaps both
// blocks and must give exactly two reports, one for each pair.
TEST_F(CollisionReport, AnimatedBodiesMeetRigidOnesOnly) {
  simulator.GetCollisionTable().Set(0, 0, phys::kResponseReport);
  auto makeBlock = [&](Vec3 at) {
    phys::AnimatedBody* block = simulator.CreateAnimatedBody();
    block->AddGeometry()->SetBoxSize(V3(1, 1, 1));
    block->SetPos(at);
    return block;
  };
  makeBlock(V3(0, 0, 0));
  makeBlock(V3(0.5f, 0, 0));  // overlaps the first
  RunSteps(simulator, 2);
  EXPECT_TRUE(reports.empty());

  phys::RigidBody* ball = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, 0.9f));
  RunSteps(simulator, 1);
  EXPECT_EQ(reports.size(), 2u);
  for (const Seen& seen : reports) EXPECT_TRUE(seen.info.bodyA == ball || seen.info.bodyB == ball);
}

// The callback frees bodyB, the right box, on the first report. After that the pair gives no
// further calls, and the left box keeps its 2 m/s, so no impulse from the freed box reached it.
TEST_F(CollisionReport, FreeingABodyInsideTheCallbackIsSafe) {
  simulator.GetCollisionTable().Set(0, 0, phys::kResponseImpulseAndReport);
  TwoBoxes();
  struct Killer {
    phys::Simulator* simulator;
    int calls = 0;
    static void OnCollision(const phys::CollisionInfo& info, void* context) {
      auto& self = *static_cast<Killer*>(context);
      ++self.calls;
      self.simulator->FreeRigidBody(info.bodyB->AsRigidBody());
    }
  } killer{&simulator};
  simulator.SetCollisionCallback(&Killer::OnCollision, &killer);
  RunSteps(simulator, 10);
  EXPECT_EQ(killer.calls, 1);
  // The survivor flies on untouched by the freed body.
  EXPECT_NEAR(left->GetVelocity().x, 2.0f, 1e-3f);
  // Creating a body again after the free must still succeed.
  phys::RigidBody* again = simulator.CreateRigidBody();
  EXPECT_NE(again, nullptr);
}

}  // namespace
