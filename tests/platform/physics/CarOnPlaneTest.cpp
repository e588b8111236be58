// A box on four line sensors carried by a controller's springs: the shape of
// the racing game's car, reduced to springs, dampers and a drive.
#include <array>

#include "tests/platform/physics/PhysicsTestSupport.h"

namespace {

using namespace phystest;

Vec3 Add(Vec3 a, Vec3 b) {
  return V3(a.x + b.x, a.y + b.y, a.z + b.z);
}
Vec3 Sub(Vec3 a, Vec3 b) {
  return V3(a.x - b.x, a.y - b.y, a.z - b.z);
}
Vec3 Scale(Vec3 a, float s) {
  return V3(a.x * s, a.y * s, a.z * s);
}
float Dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(Vec3 a, Vec3 b) {
  return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Takes rot[0], rot[1] and rot[2] as the world directions of the body's local x, y and z axes.
Vec3 ToWorld(const phys::Transform& t, Vec3 v) {
  return Add(Add(Scale(t.rot[0], v.x), Scale(t.rot[1], v.y)), Scale(t.rot[2], v.z));
}

// At rest each wheel sinks kMass * kGravity / (4 * kSpring), a quarter of the weight per spring.
constexpr float kMass = 100.0f;
constexpr float kSpring = 1000.0f;
constexpr float kDamping = 400.0f;
constexpr float kSensorLength = 1.5f;

// A 2 x 4 x 1 box starting at height 1.5, with a sensor line at each corner (±0.8, ±1.5) pointing
// 1.5 down. The simulator calls ControllerStep on each step to get the force and torque.
struct Car : phys::ControllerCallback {
  phys::RigidBody* body = nullptr;
  std::array<phys::Sensor*, 4> wheels{};
  float drive = 0.0f;  // force per wheel on the ground along the car's -y
  int calls = 0;

  explicit Car(phys::Simulator& simulator) {
    body = MakeBox(simulator, V3(2, 4, 1), kMass, V3(0, 0, 1.5f), 1);
    const std::array<Vec3, 4> mounts = {V3(-0.8f, -1.5f, 0), V3(0.8f, -1.5f, 0), V3(-0.8f, 1.5f, 0),
                                        V3(0.8f, 1.5f, 0)};
    for (size_t i = 0; i < wheels.size(); ++i) {
      wheels[i] = body->AddSensor();
      wheels[i]->SetLineSensor(mounts[i], V3(0, 0, -kSensorLength));
    }
    body->AddController(this, 0);
    body->UpdateBoundingInfo();
  }

  // Wheels whose sensor finds no ground are skipped. For each other wheel, a spring pushes along
  // the contact normal in proportion to the depth, and a damper opposes velocity along the sensor
  // line. Sideways grip and the drive are added, and torque is taken about the body position.
  void ControllerStep(phys::Controller* controller, float) override {
    ++calls;
    const phys::Transform t = body->GetTransform();
    const Vec3 p = t.pos;
    Vec3 force = V3(0, 0, 0), torque = V3(0, 0, 0);
    for (phys::Sensor* wheel : wheels) {
      const float depth = wheel->GetDetectDepth();
      if (depth <= 0.0f) continue;
      const Vec3 n = wheel->GetDetectNormal();
      const Vec3 q = Add(p, ToWorld(t, wheel->GetLinePos()));
      const Vec3 d = ToWorld(t, wheel->GetLineUnitVector());
      const Vec3 spring = Scale(n, kSpring * depth);
      const Vec3 vq = body->GetVelocityAtPoint(Sub(q, p));
      const Vec3 damper = Scale(d, -kDamping * Dot(vq, d));
      // Sideways grip at the contact keeps the car on its line.
      const Vec3 cp = wheel->GetDetectContactPoint();
      const Vec3 v = body->GetVelocityAtPoint(Sub(cp, p));
      const Vec3 side = t.rot[0];
      // Grip cancels the sideways velocity at the contact at 200 per unit of speed.
      const Vec3 grip = Scale(side, -200.0f * Dot(v, side));
      const Vec3 push = Scale(t.rot[1], -drive);
      const Vec3 wheelForce = Add(Add(spring, damper), Add(grip, push));
      force = Add(force, wheelForce);
      // The drive acts at the mounting point so that it does not tip the car.
      torque = Add(torque, Cross(Sub(q, p), Add(Add(spring, damper), push)));
      torque = Add(torque, Cross(Sub(cp, p), grip));
    }
    controller->SetControllerForce(force);
    controller->SetControllerTorque(torque);
  }
};

struct CarOnPlane : testing::Test {
  phys::Simulator simulator{phys::SizeInfo{}, V3(0, 0, -kGravity)};
  TestTerrain terrain;
  // The ground is installed before any Car is built, so the sensors have something to detect from
  // the first step.
  CarOnPlane() {
    terrain.AddSquare(0, 0, 200, 0);
    terrain.Install(simulator);
  }
};

TEST_F(CarOnPlane, SettlesWhereTheSpringsCarryItsWeight) {
  Car car(simulator);
  RunSteps(simulator, 300);

  // Exactly one controller call per step.
  EXPECT_EQ(car.calls, 300);
  // Each of the four springs carries a quarter of the weight.
  const float expectedDepth = kMass * kGravity / (4.0f * kSpring);
  for (phys::Sensor* wheel : car.wheels) {
    EXPECT_NEAR(wheel->GetDetectDepth(), expectedDepth, 2e-3f);
    EXPECT_VEC_NEAR(wheel->GetDetectNormal(), 0, 0, 1, 1e-5f);
  }
  // The mounts sit at the body's own height, so the body rests at the sensor length minus the
  // depth.
  EXPECT_NEAR(car.body->GetPos().z, kSensorLength - expectedDepth, 2e-3f);
  EXPECT_NEAR(Distance(car.body->GetVelocity(), V3(0, 0, 0)), 0.0f, 1e-3f);
  EXPECT_VEC_NEAR(car.body->GetPos(), 0, 0, car.body->GetPos().z, 1e-4f);
}

TEST_F(CarOnPlane, DriveAlongMinusYMovesItThatWayWithLittleDrift) {
  Car car(simulator);
  RunSteps(simulator, 120);
  const Vec3 start = car.body->GetPos();

  // 150 per wheel gives 600 in all along the car's -y. The sideways drift must stay under 1% of
  // the distance driven.
  car.drive = 150.0f;
  RunSteps(simulator, 180);
  const Vec3 moved = Sub(car.body->GetPos(), start);
  EXPECT_LT(moved.y, -5.0f);
  EXPECT_LT(std::fabs(moved.x), 0.01f * std::fabs(moved.y));
  EXPECT_LT(car.body->GetVelocity().y, -3.0f);
  // Still on its wheels.
  for (phys::Sensor* wheel : car.wheels) EXPECT_GT(wheel->GetDetectDepth(), 0.0f);
}

TEST_F(CarOnPlane, TurnedCarDrivesAlongItsOwnMinusY) {
  Car car(simulator);
  // A quarter turn about +z takes local +y to world -x, so the car's -y points along world +x.
  car.body->SetRotation(AxisAngle(V3(0, 0, 1), 1.5707964f));  // its -y now points along +x
  RunSteps(simulator, 120);
  const Vec3 start = car.body->GetPos();

  car.drive = 150.0f;
  RunSteps(simulator, 180);
  const Vec3 moved = Sub(car.body->GetPos(), start);
  EXPECT_GT(moved.x, 5.0f);
  EXPECT_LT(std::fabs(moved.y), 0.01f * moved.x);
}

}  // namespace
