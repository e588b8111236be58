// Rigid-body dynamics as the racing code uses it: impulses, momentum, the
// inertia helpers, rotations and transforms, capacities, forces and
// controllers, animated and particle bodies, and the fixed step.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/physics/PhysicsTestSupport.h"

namespace {

using namespace phystest;

constexpr float kDt = phys::Simulator::kStepSeconds;

struct Dynamics : testing::Test {
  phys::Simulator simulator{phys::SizeInfo{}, V3(0, 0, 0)};
};

TEST_F(Dynamics, AnOffsetImpulseChangesBothVelocitiesAtOnce) {
  phys::RigidBody* body = MakeBox(simulator, V3(1, 2, 3), 2.0f, V3(5, 6, 7));
  const Vec3 inertia = body->GetInertiaTensor();  // (13, 10, 5) / 6
  body->ApplyImpulse(V3(0, 0, 4), V3(6, 6, 7));   // one unit along +x from the centre

  EXPECT_VEC_NEAR(body->GetVelocity(), 0, 0, 2, 1e-6f);
  // r x J = (1, 0, 0) x (0, 0, 4) = (0, -4, 0)
  EXPECT_VEC_NEAR(body->GetAngularVelocity(), 0, -4.0f / inertia.y, 0, 1e-5f);
  EXPECT_VEC_NEAR(body->GetVelocityAtPoint(V3(1, 0, 0)), 0, 0, 2 + 4.0f / inertia.y, 1e-5f);

  body->ApplyImpulse(V3(2, 0, 0));  // at the centre: no turn
  EXPECT_VEC_NEAR(body->GetVelocity(), 1, 0, 2, 1e-6f);
  EXPECT_VEC_NEAR(body->GetAngularVelocity(), 0, -4.0f / inertia.y, 0, 1e-5f);
}

TEST_F(Dynamics, AngularMomentumIsTakenInWorldAxes) {
  phys::RigidBody* body = MakeBox(simulator, V3(1, 2, 3), 12.0f, V3(0, 0, 0));
  body->SetRotation(AxisAngle(V3(0, 0, 1), 1.5707964f));  // body x along world y
  body->SetAngularMomentum(V3(0, 26, 0));                 // about the body's x: inertia 13
  EXPECT_VEC_NEAR(body->GetAngularVelocity(), 0, 2, 0, 1e-5f);
  EXPECT_VEC_NEAR(body->GetAngularMomentum(), 0, 26, 0, 1e-4f);
}

TEST(InertiaTensor, BoxAndCylinder) {
  EXPECT_VEC_NEAR(phys::BoxInertiaTensor(V3(1, 2, 3), 12.0f), 13, 10, 5, 1e-5f);
  // Diameter 2, height 3, mass 12: about the axis (y) m r^2 / 2, across m (3 r^2 + h^2) / 12.
  EXPECT_VEC_NEAR(phys::CylinderInertiaTensor(2, 3, 12.0f), 12, 6, 12, 1e-5f);
}

TEST(Rotation, QuaternionsAndTransformsRoundTrip) {
  const Quat q = AxisAngle(V3(0.48f, 0.6f, 0.64f), 2.5f);
  const Quat back = phys::RotationOf(phys::MakeTransform(q, V3(1, 2, 3)));
  EXPECT_NEAR(back.x, q.x, 1e-6f);
  EXPECT_NEAR(back.y, q.y, 1e-6f);
  EXPECT_NEAR(back.z, q.z, 1e-6f);
  EXPECT_NEAR(back.w, q.w, 1e-6f);

  // A half turn, where the trace is smallest.
  const Quat half = AxisAngle(V3(0, 1, 0), 3.1415927f);
  const Quat halfBack = phys::RotationOf(phys::MakeTransform(half, {}));
  EXPECT_NEAR(std::fabs(halfBack.y), 1.0f, 1e-6f);

  // Columns are the turned axes: a quarter turn about z takes x to y.
  const phys::Transform t = phys::MakeTransform(AxisAngle(V3(0, 0, 1), 1.5707964f), V3(1, 2, 3));
  EXPECT_VEC_NEAR(t.rot[0], 0, 1, 0, 1e-6f);
  EXPECT_VEC_NEAR(t.rot[1], -1, 0, 0, 1e-6f);
  EXPECT_VEC_NEAR(t.rot[2], 0, 0, 1, 1e-6f);
  EXPECT_VEC_NEAR(t.pos, 1, 2, 3, 0.0f);
}

TEST_F(Dynamics, BodiesKeepTheirQuaternionAndGiveTheirTransform) {
  phys::RigidBody* body = simulator.CreateRigidBody();
  const Quat q = AxisAngle(V3(0.6f, 0, 0.8f), 0.7f);
  body->SetRotation({q.x * 3, q.y * 3, q.z * 3, q.w * 3});  // normalised on the way in
  body->SetPos(V3(4, 5, 6));
  const Quat got = body->GetRotation();
  EXPECT_NEAR(got.x, q.x, 1e-6f);
  EXPECT_NEAR(got.y, q.y, 1e-6f);
  EXPECT_NEAR(got.z, q.z, 1e-6f);
  EXPECT_NEAR(got.w, q.w, 1e-6f);

  const phys::Transform expected = phys::MakeTransform(q, V3(4, 5, 6));
  const phys::Transform t = body->GetTransform();
  for (int i = 0; i < 3; ++i) {
    EXPECT_VEC_NEAR(t.rot[i], expected.rot[i].x, expected.rot[i].y, expected.rot[i].z, 1e-6f);
  }
  EXPECT_VEC_NEAR(t.pos, 4, 5, 6, 0.0f);

  body->SetRotation({0, 0, 0, 0});  // refused
  EXPECT_NEAR(body->GetRotation().w, q.w, 1e-6f);
}

TEST(Capacity, CreationsBeyondTheSizeInfoAreRefused) {
  phys::SizeInfo sizes;
  sizes.rigidBodiesCount = 1;
  sizes.animatedBodiesCount = 1;
  sizes.rigidParticleCount = 1;
  sizes.geometriesCount = 2;
  sizes.sensorsCount = 1;
  sizes.controllersCount = 1;
  phys::Simulator simulator(sizes, V3(0, 0, 0));

  phys::RigidBody* body = simulator.CreateRigidBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(simulator.CreateRigidBody(), nullptr);
  EXPECT_NE(simulator.CreateRigidParticle(), nullptr);
  EXPECT_EQ(simulator.CreateRigidParticle(), nullptr);
  phys::AnimatedBody* animated = simulator.CreateAnimatedBody();
  EXPECT_NE(animated, nullptr);
  EXPECT_EQ(simulator.CreateAnimatedBody(), nullptr);
  EXPECT_NE(body->AddGeometry(), nullptr);
  EXPECT_NE(animated->AddGeometry(), nullptr);
  EXPECT_EQ(body->AddGeometry(), nullptr);
  EXPECT_NE(body->AddSensor(), nullptr);
  EXPECT_EQ(body->AddSensor(), nullptr);
  struct Idle : phys::ControllerCallback {
    void ControllerStep(phys::Controller*, float) override {}
  } idle;
  EXPECT_NE(body->AddController(&idle, 1), nullptr);
  EXPECT_EQ(body->AddController(&idle, 1), nullptr);

  // Freeing gives the room back.
  simulator.FreeRigidBody(body);
  body = simulator.CreateRigidBody();
  ASSERT_NE(body, nullptr);
  EXPECT_NE(body->AddGeometry(), nullptr);
  EXPECT_NE(body->AddSensor(), nullptr);
  EXPECT_NE(body->AddController(&idle, 1), nullptr);
}

struct Pusher : phys::ControllerCallback {
  std::vector<Vec3> forces;  // one per call; past the end, nothing
  int calls = 0;
  std::vector<float> timeSteps;
  void ControllerStep(phys::Controller* controller, float timeStep) override {
    timeSteps.push_back(timeStep);
    if (size_t(calls) < forces.size()) controller->SetControllerForce(forces[size_t(calls)]);
    ++calls;
  }
};

TEST_F(Dynamics, AControllerForceActsForItsStepOnly) {
  phys::RigidBody* body = MakeBox(simulator, V3(1, 1, 1), 2.0f, V3(0, 0, 0));
  Pusher pusher;
  pusher.forces = {V3(2, 0, 0)};
  body->AddController(&pusher, 0);

  RunSteps(simulator, 1);
  EXPECT_NEAR(body->GetVelocity().x, kDt, 1e-6f);  // a = F / m = 1
  RunSteps(simulator, 5);
  EXPECT_NEAR(body->GetVelocity().x, kDt, 1e-6f);
  EXPECT_EQ(pusher.calls, 6);
  EXPECT_FLOAT_EQ(pusher.timeSteps.front(), kDt);
}

TEST_F(Dynamics, ControllerPeriods) {
  phys::RigidBody* body = simulator.CreateRigidBody();
  Pusher every0, every1, every3;
  body->AddController(&every0, 0);
  body->AddController(&every1, 1);
  body->AddController(&every3, 3);
  RunSteps(simulator, 9);
  EXPECT_EQ(every0.calls, 9);
  EXPECT_EQ(every1.calls, 9);
  EXPECT_EQ(every3.calls, 3);

  // No calls while the body is inactive.
  body->Active(false);
  RunSteps(simulator, 3);
  EXPECT_EQ(every0.calls, 9);
}

TEST_F(Dynamics, AKeptForceAndTorqueActEveryStepUntilChanged) {
  phys::RigidBody* body = MakeBox(simulator, V3(1, 1, 1), 2.0f, V3(0, 0, 0));
  body->SetForce(V3(2, 0, 0));
  RunSteps(simulator, 30);
  EXPECT_NEAR(body->GetVelocity().x, 30 * kDt, 1e-5f);
  EXPECT_VEC_NEAR(body->GetAngularVelocity(), 0, 0, 0, 0.0f);

  // A force off the centre also turns the body; set to zero, it stops acting.
  body->SetForce(V3(0, 0, 0), body->GetPos());
  body->SetVelocity(V3(0, 0, 0));
  body->SetForce(V3(0, 2, 0), Vec3{body->GetPos().x + 1, body->GetPos().y, body->GetPos().z, 0});
  RunSteps(simulator, 1);
  const float inertia = body->GetInertiaTensor().z;
  EXPECT_NEAR(body->GetVelocity().y, kDt, 1e-6f);
  EXPECT_NEAR(body->GetAngularVelocity().z, 2.0f / inertia * kDt, 1e-5f);

  body->SetForce(V3(0, 0, 0));
  body->SetTorque(V3(0, 0, inertia));  // one radian per second squared
  const float spin = body->GetAngularVelocity().z;
  RunSteps(simulator, 6);
  EXPECT_NEAR(body->GetAngularVelocity().z, spin + 6 * kDt, 1e-4f);
}

TEST_F(Dynamics, AnAnimatedBodyPushesARigidOne) {
  phys::AnimatedBody* pusher = simulator.CreateAnimatedBody();
  pusher->AddGeometry()->SetBoxSize(V3(1, 1, 1));
  pusher->SetPos(V3(-2, 0, 0));
  phys::RigidBody* box = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, 0));
  RunSteps(simulator, 1);

  // The pusher moves +x at 3 m/s and meets the box after half a second.
  for (int i = 1; i <= 60; ++i) {
    pusher->SetPos(V3(-2 + 3 * kDt * float(i), 0, 0));
    RunSteps(simulator, 1);
  }
  // The pusher goes where it is put; the box goes ahead of it.
  EXPECT_VEC_NEAR(pusher->GetPos(), 1, 0, 0, 1e-5f);
  EXPECT_GT(box->GetPos().x, pusher->GetPos().x + 0.95f) << "the box was pushed ahead";
  EXPECT_GT(box->GetVelocity().x, 2.9f);
  EXPECT_NEAR(box->GetVelocity().y, 0.0f, 1e-3f);

  // A jump carries no speed: a box met by a teleported pusher is only
  // pushed out, not flung.
  phys::RigidBody* still = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(20, 0, 0));
  pusher->SetPos(V3(19.2f, 0, 0));
  RunSteps(simulator, 1);
  EXPECT_LT(still->GetVelocity().x, 15.0f);
}

TEST_F(Dynamics, AParticleNeverTurns) {
  phys::RigidBody* particle = simulator.CreateRigidParticle();
  ASSERT_TRUE(particle->IsParticle());
  particle->AddGeometry()->SetBoxSize(V3(1, 1, 1));
  particle->SetMass(2.0f);
  const Quat start = AxisAngle(V3(0, 0, 1), 0.3f);
  particle->SetRotation(start);
  particle->ApplyImpulse(V3(0, 0, 4), V3(1, 0, 0));
  particle->SetAngularMomentum(V3(5, 5, 5));
  particle->SetTorque(V3(3, 3, 3));
  EXPECT_VEC_NEAR(particle->GetVelocity(), 0, 0, 2, 1e-6f);
  EXPECT_VEC_NEAR(particle->GetAngularVelocity(), 0, 0, 0, 0.0f);

  // Landing on a corner does not tip it either.
  simulator.SetGravity(V3(0, 0, -kGravity));
  TestTerrain terrain;
  terrain.AddTriangle(V3(0.4f, -5, 0), V3(5, -5, 0), V3(5, 5, 0));
  terrain.AddTriangle(V3(0.4f, -5, 0), V3(5, 5, 0), V3(0.4f, 5, 0));
  terrain.Install(simulator);
  particle->SetVelocity(V3(0, 0, 0));
  particle->SetPos(V3(0, 0, 1));
  RunSteps(simulator, 120);
  const Quat q = particle->GetRotation();
  EXPECT_FLOAT_EQ(q.z, start.z);
  EXPECT_FLOAT_EQ(q.w, start.w);
  EXPECT_NEAR(particle->GetPos().z, 0.5f, 2e-3f);
}

TEST_F(Dynamics, AdvanceRunsFixedStepsAndCarriesTheRest) {
  EXPECT_EQ(simulator.Advance(kDt * 0.5f), 0);
  EXPECT_EQ(simulator.Advance(kDt * 0.5f), 1);
  EXPECT_EQ(simulator.Advance(kDt * 2.5f), 2);
  EXPECT_EQ(simulator.Advance(kDt * 0.5f), 1);
  EXPECT_EQ(simulator.Advance(1.0f + kDt * 0.25f), phys::Simulator::kMaxStepsPerAdvance);
  EXPECT_EQ(simulator.Advance(kDt * 0.5f), 0) << "time beyond six steps is dropped";
  EXPECT_EQ(simulator.Advance(-1.0f), 0);
  EXPECT_EQ(simulator.Advance(0.0f / 0.0f), 0);
  EXPECT_EQ(simulator.GetStepCount(), 10);
}

struct BadValue {
  const char* name;
  void (*apply)(phys::RigidBody& body);
};

class RefusedValues : public testing::TestWithParam<BadValue> {};

TEST_P(RefusedValues, LeaveTheBodyAsItWas) {
  phys::Simulator simulator(phys::SizeInfo{}, V3(0, 0, -kGravity));
  phys::RigidBody* body = MakeBox(simulator, V3(1, 1, 1), 3.0f, V3(1, 2, 3));
  body->SetVelocity(V3(1, 0, 0));
  const phys::Transform before = body->GetTransform();
  GetParam().apply(*body);
  EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
  EXPECT_VEC_NEAR(body->GetInertiaTensor(), 0.5f, 0.5f, 0.5f, 1e-6f);
  EXPECT_VEC_NEAR(body->GetVelocity(), 1, 0, 0, 0.0f);
  EXPECT_VEC_NEAR(body->GetPos(), before.pos.x, before.pos.y, before.pos.z, 0.0f);
  RunSteps(simulator, 10);
  const Vec3 p = body->GetPos();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedValues,
    testing::Values(BadValue{"ZeroMass", [](phys::RigidBody& b) { b.SetMass(0.0f); }},
                    BadValue{"NegativeMass", [](phys::RigidBody& b) { b.SetMass(-1.0f); }},
                    BadValue{"InfiniteMass", [](phys::RigidBody& b) { b.SetMass(kInf); }},
                    BadValue{"ZeroInertia", [](phys::RigidBody& b) { b.SetInertiaTensor(V3(0, 1, 1)); }},
                    BadValue{"NaNPosition", [](phys::RigidBody& b) { b.SetPos(V3(kNaN, 0, 0)); }},
                    BadValue{"NaNVelocity", [](phys::RigidBody& b) { b.SetVelocity(V3(0, kNaN, 0)); }},
                    BadValue{"NaNImpulse", [](phys::RigidBody& b) { b.ApplyImpulse(V3(kNaN, 0, 0)); }},
                    BadValue{"InfiniteForce", [](phys::RigidBody& b) { b.SetForce(V3(kInf, 0, 0)); }},
                    BadValue{"NaNMomentum", [](phys::RigidBody& b) { b.SetAngularMomentum(V3(kNaN, 0, 0)); }},
                    BadValue{"FlatBox", [](phys::RigidBody& b) { b.AddGeometry()->SetBoxSize(V3(1, 0, 1)); }},
                    // Beyond the reach: the step's collisions could not place them.
                    BadValue{"FarPosition", [](phys::RigidBody& b) { b.SetPos(V3(0, 1e12f, 0)); }},
                    BadValue{"FarGeometry",
                             [](phys::RigidBody& b) {
                               phys::Geometry* box = b.AddGeometry();
                               box->SetBoxSize(V3(1, 1, 1));
                               box->SetTransform(phys::MakeTransform(Quat{}, V3(0, 0, -1e10f)));
                             }},
                    BadValue{"FarSensorStart",
                             [](phys::RigidBody& b) {
                               b.AddSensor()->SetLineSensor(V3(1e10f, 0, 0), V3(0, 0, -1));
                             }}),
    [](const testing::TestParamInfo<BadValue>& info) { return std::string(info.param.name); });

// A body flung beyond the reach in one step (here by a car description's
// absurd spring) is put back where the step found it and stopped; the steps
// after it go on, with other bodies and the terrain.
TEST(Reach, ABodyFlungBeyondItIsPutBackAndStopped) {
  phys::Simulator simulator(phys::SizeInfo{}, V3(0, 0, -kGravity));
  TestTerrain terrain;
  terrain.AddSquare(0, 0, 10, 0);
  terrain.Install(simulator);
  phys::RigidBody* flung = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, 2));
  flung->AddSensor()->SetLineSensor(V3(0, 0, 0), V3(0, 0, -3));
  phys::RigidBody* other = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(3, 0, 2));
  flung->SetVelocity(V3(0, 0, 1e12f));

  RunSteps(simulator, 1);
  EXPECT_VEC_NEAR(flung->GetPos(), 0, 0, 2, 0.0f);
  EXPECT_VEC_NEAR(flung->GetVelocity(), 0, 0, 0, 0.0f);
  RunSteps(simulator, 120);
  EXPECT_NEAR(flung->GetPos().z, 0.5f, 2e-3f);
  EXPECT_NEAR(other->GetPos().z, 0.5f, 2e-3f);
}

TEST(SimulatorLifetime, ManySimulatorsComeAndGo) {
  // ODE is set up once for the process; simulators made and dropped in a row
  // leave nothing behind (the leak checker watches this program).
  for (int i = 0; i < 20; ++i) {
    phys::Simulator simulator(phys::SizeInfo{}, V3(0, 0, -kGravity));
    TestTerrain terrain;
    terrain.AddSquare(0, 0, 10, 0);
    terrain.Install(simulator);
    phys::RigidBody* box = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, 2));
    box->AddSensor()->SetLineSensor(V3(0, 0, 0), V3(0, 0, -3));
    RunSteps(simulator, 30);
    EXPECT_LT(box->GetPos().z, 2.0f);
  }
}

}  // namespace

namespace {

// One step's callbacks, in the order the racing code relies on: the terrain
// query, then the reports, then the controllers, which already read this
// step's sensors.
struct Recorder : phys::ControllerCallback {
  std::vector<std::string> events;
  phys::Sensor* sensor = nullptr;
  float depthSeen = -1.0f;
  TestTerrain terrain;

  static void Query(const Vec3& lo, const Vec3& hi, phys::RigidBody* body, phys::TerrainTriangles& out,
                    void* context) {
    auto& self = *static_cast<Recorder*>(context);
    self.events.push_back("query");
    TestTerrain::Serve(lo, hi, body, out, &self.terrain);
  }
  static void Report(const phys::CollisionInfo&, void* context) {
    static_cast<Recorder*>(context)->events.push_back("report");
  }
  void ControllerStep(phys::Controller*, float) override {
    events.push_back("controller");
    depthSeen = sensor->GetDetectDepth();
  }
};

TEST(StepOrder, QueryThenReportsThenControllersWithThisStepsSensors) {
  phys::Simulator simulator(phys::SizeInfo{}, V3(0, 0, -kGravity));
  Recorder recorder;
  recorder.terrain.AddSquare(0, 0, 10, 0);
  simulator.SetTerrainTriangleQueryCallback(&Recorder::Query, &recorder);
  simulator.SetCollisionCallback(&Recorder::Report, &recorder);
  simulator.GetCollisionTable().Set(0, phys::kTerrainCollisionId, phys::kResponseImpulseAndReport);
  phys::RigidBody* box = MakeBox(simulator, V3(1, 1, 1), 1.0f, V3(0, 0, 0.49f));  // already touching
  recorder.sensor = box->AddSensor();
  recorder.sensor->SetLineSensor(V3(0, 0, 0), V3(0, 0, -1));
  box->AddController(&recorder, 1);

  RunSteps(simulator, 1);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"query", "report", "controller"}));
  EXPECT_NEAR(recorder.depthSeen, 0.51f, 1e-5f) << "the controller read the sensor of this step";
}

TEST(Shapes, ACylinderLiesAlongItsYAxisAndAnOffsetBoxCarriesItsBody) {
  phys::Simulator simulator(phys::SizeInfo{}, V3(0, 0, -kGravity));
  TestTerrain terrain;
  terrain.AddSquare(0, 0, 10, 0);
  terrain.Install(simulator);

  // A cylinder of diameter 1 and length 4 along y lies on its side.
  phys::RigidBody* log = simulator.CreateRigidBody();
  log->AddGeometry()->SetCylinder(1, 4);
  log->SetInertiaTensor(phys::CylinderInertiaTensor(1, 4, 1.0f));
  log->SetPos(V3(-5, 0, 2));
  // A box one unit below its body's centre: the body rests a unit higher.
  phys::RigidBody* raised = simulator.CreateRigidBody();
  phys::Geometry* foot = raised->AddGeometry();
  foot->SetBoxSize(V3(1, 1, 1));
  foot->SetTransform(phys::MakeTransform(Quat{}, V3(0, 0, -1)));
  raised->SetPos(V3(5, 0, 3));

  RunSteps(simulator, 180);
  EXPECT_NEAR(log->GetPos().z, 0.5f, 2e-3f);
  const phys::Transform t = log->GetTransform();
  EXPECT_NEAR(std::fabs(t.rot[1].y), 1.0f, 1e-3f) << "its axis stays along y";
  EXPECT_NEAR(raised->GetPos().z, 1.5f, 2e-3f);
}

}  // namespace
