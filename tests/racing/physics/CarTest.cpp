// The car: loading onto the racer's body, the controls and the lights, the
// wheels' spin and dust, the forces of a step, the once-per-frame nitro,
// glow and engine pitch, and a car driving on a flat road.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/PSprite.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "racing/world/PLevel.h"
#include "tests/engine/sound/SoundTestSupport.h"
#include "tests/racing/physics/PhysicsTestSupport.h"
#include "tests/racing/world/PathTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace physicstest;

class Car : public PhysicsTest {
 protected:
  void TearDown() override {
    PhysicsTest::TearDown();
    audio.reset();
  }

  // A racer in a world over a wide flat road, with its car.
  CPCar* Make(const D3DXVECTOR3& at, bool soundsOn = false, const std::string& description = "") {
    if (!world) FlatWorld(200.0f);
    racer = Racer(description, at);
    return AddCar(racer, soundsOn);
  }

  // A racer at (5, 0) just above a wide flat road, facing along +x (its
  // forward -y turned a quarter about z), with its car.
  CPCar* MakeAlongTrack() {
    FlatWorld(200.0f);
    racer = Racer("", D3DXVECTOR3(5, 0, 1.3f));
    D3DXQUATERNION facing;
    const D3DXVECTOR3 up(0, 0, 1);
    gfx::D3DXQuaternionRotationAxis(&facing, &up, 3.1415927f / 2.0f);
    racer->SetRotation(facing);
    racer->UpdateTransform();
    return AddCar(racer);
  }

  // Runs frames until the car stands on the road.
  void Settle() { RunFrames(240); }

  // The forces of wheel i as the step would sum them now.
  std::pair<D3DXVECTOR3, D3DXVECTOR3> WheelForce(CPCar& car, int wheel, float* along = nullptr) {
    D3DXVECTOR3 force(0, 0, 0), torque(0, 0, 0);
    const float s = car.ComputeWheelForce(wheel, force, torque);
    if (along) *along = s;
    return {force, torque};
  }

  void Sounds() {
    for (const char* name : {"main.wav", "vizg.wav", "nitro.wav"})
      folder.Write(std::string("Data/Sounds/") + name, soundtest::ToneWave(441, soundtest::kRate));
    folder.Write("Data/Sounds/Sounds.dat", "");
    audio = std::make_unique<CNAudio>();
    ASSERT_EQ(audio->Init(nullptr), snd::DS_OK);
  }

  testsupport::TempFolder folder;
  std::unique_ptr<CNAudio> audio;
  CPSmartPtr<CPPlayer> racer;
};

TEST_F(Car, LoadPutsASensorUnderEveryWheelAndShowsTheUnlitLights) {
  CPCar* car = Make(D3DXVECTOR3(0, 0, 5), false, R"(<physics><geometry><wheels x="0.2" y="0.3"/></geometry></physics>)");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->GetDescription(), "CPCar");
  EXPECT_EQ(car->GetSize(), 1248);
  EXPECT_EQ(car->GetOwner(), racer.Get());
  EXPECT_FALSE(car->locked);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(car->sensors[i], nullptr);
    ASSERT_TRUE(car->wheelObjects[i]);
    const D3DXVECTOR3& wheel = car->wheelObjects[i]->GetPosition();
    const float sign = i % 2 == 0 ? 1.0f : -1.0f;
    const phys::Vec3 start = car->sensors[i]->GetLinePos();
    EXPECT_FLOAT_EQ(start.x, wheel.x - sign * 0.2f);
    EXPECT_FLOAT_EQ(start.y, wheel.y);
    EXPECT_FLOAT_EQ(start.z, 0.3f);
    EXPECT_EQ(car->sensors[i]->GetLineUnitVector().z, -1.0f);
    EXPECT_EQ(car->mountingPoint[i], D3DXVECTOR3(wheel.x, wheel.y, 0.3f));
    EXPECT_EQ(car->wheelOffset[i], -1.0f);
  }
  EXPECT_EQ(car->sensors[4], nullptr);
  ASSERT_NE(car->GetController(), nullptr);
  EXPECT_EQ(car->GetController()->GetRigidBody(), BodyOf(racer));
  EXPECT_EQ(BodyOf(racer)->GetMass(), 20.0f);  // CreateBody ran
  EXPECT_EQ(car->stopLights, racer->FindChild("stoplights").Get());
  EXPECT_TRUE(car->stopLights->visible);
  EXPECT_TRUE(car->backLights->visible);
  EXPECT_FALSE(car->stopLightsLit->visible);
  EXPECT_FALSE(car->backLightsLit->visible);
  EXPECT_EQ(racer->CPGameObject::GetCar().Get(), car);
}

TEST_F(Car, ARacerWithoutSomeWheelOrWithoutABodyStillGetsACar) {
  FlatWorld();
  testing::internal::CaptureStderr();
  racer = Racer("", D3DXVECTOR3(0, 0, 3), 20.0f, {0, 1, 2});
  CPCar* three = AddCar(racer);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("w3"), std::string::npos);
  EXPECT_NE(three->sensors[2], nullptr);
  EXPECT_EQ(three->sensors[3], nullptr);
  RunFrames(10);
  EXPECT_TRUE(three->inTheAir[3]);

  // No rigid body: no sensors, no controller, no motion; the lights still work.
  CPSmartPtr<CPPlayer> bodiless = Racer("", D3DXVECTOR3(10, 0, 3));
  testing::internal::CaptureStderr();
  world->CreateCar(bodiless, false);
  testing::internal::GetCapturedStderr();
  CPCar* still = CarOf(bodiless);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->sensors[0], nullptr);
  EXPECT_EQ(still->GetController(), nullptr);
  still->SetHandBrake(true);
  EXPECT_TRUE(still->stopLightsLit->visible);
  still->ApplyImpulse(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
}

TEST_F(Car, ThrottleSetsTheDriveAndTheReversingLightsShowOnlyWhileRollingBack) {
  CPCar* car = Make(D3DXVECTOR3(0, 0, 5));
  car->driveReverse = 50.0f;
  struct Case {
    float throttle;
    float rolling;  // along the car's y axis: positive is backwards
    float drive;
    bool backLights, reversing;
  };
  for (const Case& c : {Case{-1, 0, -50, true, false}, Case{-1, 2, -50, false, true},
                        Case{-0.5f, 0, -25, false, true},  // standing: the lights stay as they were
                        Case{0, 2, 0, true, false}, Case{1, -3, 100, true, false}, Case{-1, -3, -50, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.throttle << " rolling " << c.rolling);
    car->velocity = D3DXVECTOR3(0, c.rolling, 0);
    EXPECT_TRUE(car->SetThrottleSteer(c.throttle, 0));
    EXPECT_EQ(car->drive, c.drive);
    EXPECT_EQ(car->backLights->visible, c.backLights);
    EXPECT_EQ(car->backLightsLit->visible, c.reversing);
  }
}

TEST_F(Car, SteeringIsKeptWithinSevenTenths) {
  CPCar* car = Make(D3DXVECTOR3(0, 0, 5));
  struct Case {
    float in, out;
  };
  for (const Case& c : {Case{0, 0}, Case{1.2f, 0.7f}, Case{-0.3f, -0.3f}, Case{-5, -0.7f}, Case{0.7f, 0.7f},
                        Case{NAN, 0}}) {
    car->SetThrottleSteer(0, c.in);
    EXPECT_EQ(car->steering, c.out) << c.in;
  }
}

TEST_F(Car, TheHandBrakeSwapsTheStopLightsOnlyWhenItChanges) {
  CPCar* car = Make(D3DXVECTOR3(0, 0, 5));
  struct Case {
    bool on;
    bool lit;
  };
  car->stopLightsLit->visible = false;
  for (const Case& c : {Case{true, true}, Case{true, true}, Case{false, false}, Case{false, false}}) {
    car->SetHandBrake(c.on);
    EXPECT_EQ(car->handBrake, c.on);
    EXPECT_EQ(car->stopLightsLit->visible, c.lit);
    EXPECT_EQ(car->stopLights->visible, !c.lit);
    // A repeat changes no light, even one changed from outside.
    car->stopLights->visible = !c.lit;
  }
}

TEST_F(Car, WheelsSpinByTheirGroundSpeedOrBackwardsByTheDriveInTheAir) {
  CPCar* car = Make(D3DXVECTOR3(0, 0, 50));
  const float dt = 0.1f;
  car->radius = 0.5f;
  car->drive = 50.0f;
  struct Case {
    int wheel;
    bool ground, handBrake;
    float change;
  };
  for (const Case& c : {Case{0, false, false, -5.0f}, Case{2, false, false, -5.0f}, Case{2, false, true, 0.0f},
                        Case{1, true, true, 0.1f * 4.0f / 0.25f}, Case{3, true, false, 0.1f * 4.0f / 0.25f},
                        Case{3, true, true, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << "wheel " << c.wheel << " ground " << c.ground << " brake " << c.handBrake);
    car->groundContact[c.wheel] = c.ground;
    car->wheelSpeed[c.wheel] = 4.0f;
    car->handBrake = c.handBrake;
    const float before = car->spinAngle[c.wheel];
    car->UpdateWheel(c.wheel, dt, D3DXVECTOR3(0, 0, 0));
    EXPECT_FLOAT_EQ(car->spinAngle[c.wheel] - before, c.change);
  }
  // The wheel object takes the pose: mounting point, offset, spin and (front)
  // steering.
  car->steering = 0.5f;
  car->wheelOffset[0] = -0.75f;
  car->UpdateWheel(0, dt, D3DXVECTOR3(0, 0, 0));
  const D3DXVECTOR3 at = car->wheelObjects[0]->GetPosition();
  EXPECT_EQ(at, D3DXVECTOR3(car->mountingPoint[0].x, car->mountingPoint[0].y, -0.75f));
  const D3DXQUATERNION expected = QuaternionFromRotationXZ(car->spinAngle[0], -0.5f);
  EXPECT_FLOAT_EQ(car->wheelObjects[0]->GetRotation().z, expected.z);
}

TEST_F(Car, SlidingWheelsRaiseDustWithinTheEffectCap) {
  Spawner();
  CPCar* car = Make(D3DXVECTOR3(0, 0, 50));
  const auto dust = [&] { return particles->GetEmitter("pil_")->GetParticles().size(); };
  car->groundContact[2] = true;
  car->contactPoint[2] = D3DXVECTOR3(1, 2, 0);
  car->drift = 0.5f;
  const D3DXVECTOR3 fast(9, 0, 0), slow(8, 4, 0);  // |v|^2 81 and 80
  car->UpdateWheel(2, kStep, slow);
  EXPECT_EQ(dust(), 0u);
  car->UpdateWheel(2, kStep, fast);
  ASSERT_EQ(dust(), 1u);
  EXPECT_EQ(particles->GetEmitter("pil_")->GetParticles()[0].position, D3DXVECTOR3(1, 2, 0.25f));
  EXPECT_EQ(particles->GetEmitter("pil_")->GetParticles()[0].velocity, D3DXVECTOR3(0, 0, 0.5f));
  car->drift = 0.0f;
  car->UpdateWheel(2, kStep, fast);
  cfg::dust = 0;
  car->drift = 0.5f;
  car->UpdateWheel(2, kStep, fast);
  EXPECT_EQ(dust(), 1u);
  cfg::dust = 1;
  // With sparks and puffs at 40 alive, no more dust until some end.
  CPPhysicWorld::SpawnSparks(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), 39);
  car->UpdateWheel(2, kStep, fast);
  EXPECT_EQ(dust(), 1u);
  g_TotalTime += kEffectLife;
  car->UpdateWheel(2, kStep, fast);
  EXPECT_EQ(dust(), 2u);
}

TEST_F(Car, InTheAirOnlyTheRollingDragAndTheNitroPushAct) {
  CPCar* car = Make(D3DXVECTOR3(0, 0, 50));
  car->SetThrottleSteer(1, 0.5f);
  car->nitro = 1.0f;
  BodyOf(racer)->SetVelocity(phys::Vec3{0, -10, 0, 0});
  RunFrames(1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(car->inTheAir[i]);
    EXPECT_FALSE(car->groundContact[i]);
  }
  const phys::Vec3 force = car->GetController()->GetControllerForce();
  const phys::Vec3 torque = car->GetController()->GetControllerTorque();
  const float push = 80.0f * 100.0f * 1.0f * kStep;
  EXPECT_NEAR(car->nitroPush.y, -push, 1e-3f);
  EXPECT_NEAR(force.x, 0.0f, 1e-4f);
  EXPECT_NEAR(force.y, -push + 0.5f * 10.0f, 1e-3f);
  EXPECT_NEAR(force.z, 0.0f, 1e-4f);
  EXPECT_EQ(torque.x, 0.0f);
  EXPECT_EQ(torque.y, 0.0f);
  EXPECT_EQ(torque.z, 0.0f);
  EXPECT_NEAR(car->speed, 10.0f, 1e-4f);
  EXPECT_NEAR(car->velocity.y, -10.0f, 1e-4f);
}

TEST_F(Car, AtSpeedWithoutDriftOnlyATenthOfTheSteeringReachesTheFrontWheels) {
  CPCar* car = Make(D3DXVECTOR3(0, 0, 50));
  car->SetThrottleSteer(0, 0.5f);
  struct Case {
    float speed;
    bool handBrake;
    float angle;
  };
  for (const Case& c : {Case{0, false, 0.5f}, Case{20, false, 0.25f}, Case{36, false, 0.05f},
                        Case{60, false, 0.05f}, Case{36, true, 0.5f}}) {
    SCOPED_TRACE(c.speed);
    car->SetHandBrake(c.handBrake);
    car->drift = 0.0f;
    BodyOf(racer)->SetPos(phys::Vec3{0, 0, 50, 0});
    BodyOf(racer)->SetVelocity(phys::Vec3{0, -c.speed, 0, 0});
    BodyOf(racer)->SetAngularMomentum(phys::Vec3{0, 0, 0, 0});
    RunFrames(1);
    EXPECT_NEAR(car->heading.x, std::sin(c.angle), 1e-4f);
    EXPECT_NEAR(car->heading.y, std::cos(c.angle), 1e-4f);
    EXPECT_EQ(car->heading.z, 0.0f);
  }
}

TEST_F(Car, OnTheGroundADriveOfATenthPushesAsHardAsAFullOneAndALockedCarDoesNotDrive) {
  CPCar* car = Make(D3DXVECTOR3(0, 0, 1.3f));
  Settle();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(car->groundContact[i]) << i;
  for (int wheel : {0, 2}) {
    SCOPED_TRACE(wheel);
    car->SetThrottleSteer(1.0f, 0);
    const auto full = WheelForce(*car, wheel);
    car->SetThrottleSteer(0.2f, 0);
    const auto fifth = WheelForce(*car, wheel);
    EXPECT_EQ(full.first, fifth.first);
    car->SetThrottleSteer(0, 0);
    const auto none = WheelForce(*car, wheel);
    // Forwards along -y, by the drive force.
    EXPECT_NEAR(full.first.y - none.first.y, -100.0f, 1.0f);

    // Standing (the grip leaves a creep of a centimetre a second), a held
    // car's wheels add next to nothing: no drive, a brake of twice the creep.
    car->locked = true;
    car->SetThrottleSteer(1.0f, 0);
    float along = 1.0f;
    const auto held = WheelForce(*car, wheel, &along);
    EXPECT_NEAR(along, 0.0f, 0.05f);
    EXPECT_NEAR(held.first.x, none.first.x, 0.1f);
    EXPECT_NEAR(held.first.y, none.first.y - 2.0f * along, 1e-3f);
    EXPECT_NEAR(held.first.z, none.first.z, 0.1f);
    car->locked = false;
  }
}

TEST_F(Car, TheHandBrakeLeavesTheRearWheelsATenthOfTheirGripUntilTheDriftFades) {
  CPCar* car = Make(D3DXVECTOR3(0, 0, 1.3f));
  Settle();
  // Sliding sideways.
  BodyOf(racer)->SetVelocity(phys::Vec3{5, 0, 0, 0});
  BodyOf(racer)->SetAngularMomentum(phys::Vec3{0, 0, 0, 0});
  car->drift = 0.0f;
  const auto gripping = WheelForce(*car, 2);
  car->drift = 0.9f;
  const auto sliding = WheelForce(*car, 2);
  EXPECT_NEAR(gripping.first.x - sliding.first.x, -240.0f * 0.9f, 0.5f);
  // The front wheels keep theirs.
  car->drift = 0.0f;
  const auto frontGrip = WheelForce(*car, 0);
  car->drift = 0.9f;
  EXPECT_EQ(WheelForce(*car, 0).first, frontGrip.first);

  // The drift is the slide while the brake is on, then falls by 3 a second.
  car->SetHandBrake(true);
  RunFrames(1);
  EXPECT_EQ(car->drift, 0.9f);
  car->SetHandBrake(false);
  RunFrames(9);
  EXPECT_NEAR(car->drift, 0.9f - 9 * 3 * kStep, 1e-5f);
  RunFrames(10);  // 0.3 s after the release and a step more
  EXPECT_EQ(car->drift, 0.0f);
}

TEST_F(Car, NitroBurnsFourSecondsOfFramesAndLightsTheGlassOnlyWhileItBurns) {
  RaceRunning();
  CPCar* car = Make(D3DXVECTOR3(0, 0, 5000));
  CPSmartPtr<CPGameObject> glass = new CPGameObject("glass");
  CPSmartPtr<CPGameObject> glow = new CPGameObject("glow");
  glow->renderPart = new CPSprite(1.0f);
  glow->kind = RENDER_PART_SPRITE;
  glass->AddChild(glow);
  racer->AddChild(glass);
  CPSprite* sprite = glow->GetSprite();
  ASSERT_NE(sprite, nullptr);
  sprite->axis = D3DXVECTOR3(1, 1, 1);

  car->nitro = 1.0f;
  g_FrameDelta = 0.1f;
  for (int frame = 0; frame < 39; ++frame) {
    ++g_FrameCounter;
    world->Update();
  }
  EXPECT_NEAR(car->nitroReserve, 2.5f, 1e-4f);
  EXPECT_EQ(car->nitro, 1.0f);
  EXPECT_EQ(sprite->axis, D3DXVECTOR3(0, 0, 0));
  EXPECT_LE(sprite->viewAngle, CPSprite::kHiddenAbove);  // drawn
  EXPECT_EQ(car->updatedFrame, g_FrameCounter);
  ++g_FrameCounter;
  world->Update();
  EXPECT_EQ(car->nitroReserve, 0.0f);
  EXPECT_EQ(car->nitro, 0.0f);
  EXPECT_FLOAT_EQ(sprite->viewAngle, -0.09f);  // hidden
  // Without a race running nothing drains.
  car->nitroReserve = 50.0f;
  car->nitro = 1.0f;
  gameData->levelStarted = false;
  ++g_FrameCounter;
  world->Update();
  EXPECT_EQ(car->nitroReserve, 50.0f);
}

TEST_F(Car, TheEnginePitchTendsToAHalfAtRestAndNeverPassesThree) {
  Sounds();
  RaceRunning();
  CPCar* car = Make(D3DXVECTOR3(0, 0, 1.3f), true);
  ASSERT_TRUE(car->engineSound);
  ASSERT_TRUE(car->skidSound);
  ASSERT_TRUE(car->nitroSound);
  EXPECT_NE(car->engineSound.Get(), car->skidSound.Get());
  // Each car has its own engine and skid.
  CPSmartPtr<CPPlayer> second = Racer("", D3DXVECTOR3(20, 0, 1.3f));
  CPCar* other = AddCar(second, true);
  EXPECT_NE(other->engineSound.Get(), car->engineSound.Get());
  EXPECT_NE(other->skidSound.Get(), car->skidSound.Get());
  // An opponent's car has none.
  CPSmartPtr<CPPlayer> third = Racer("", D3DXVECTOR3(-20, 0, 1.3f));
  CPCar* quiet = AddCar(third, false);
  EXPECT_FALSE(quiet->engineSound || quiet->skidSound || quiet->nitroSound);
  Settle();
  EXPECT_TRUE(car->engineSound->IsPlaying());
  EXPECT_NEAR(car->enginePitch, 0.5f, 0.01f);

  // Very fast, in one long frame: straight to the cap.
  BodyOf(racer)->SetVelocity(phys::Vec3{0, -200, 0, 0});
  g_FrameDelta = 1.0f;
  ++g_FrameCounter;
  world->Update();
  EXPECT_EQ(car->enginePitch, 3.0f);

  // The destructor stops the engine and the skid, not the nitro.
  car->nitro = 1.0f;
  g_FrameDelta = kStep;
  ++g_FrameCounter;
  world->Update();
  CPSmartPtr<CNSound> engine = car->engineSound, nitro = car->nitroSound;
  EXPECT_TRUE(nitro->IsPlaying());
  racer->SetCar(nullptr);
  CollectGarbage();
  EXPECT_FALSE(engine->IsPlaying());
  EXPECT_TRUE(nitro->IsPlaying());
  nitro->Stop();
}

TEST_F(Car, ACarSettlesOnAFlatRoadAndDrivesForwardWithFullThrottle) {
  CPCar* car = Make(D3DXVECTOR3(0, 0, 2.0f));
  Settle();
  phys::RigidBody* body = BodyOf(racer);
  const phys::Vec3 rest = body->GetPos();
  EXPECT_LT(std::hypot(body->GetVelocity().x, body->GetVelocity().y, body->GetVelocity().z), 0.05f);
  EXPECT_GT(body->GetTransform().rot[2].z, 0.99f);
  // Held by its springs above the road: the box's floor (0.5 below the
  // centre) stays off the ground.
  EXPECT_GT(rest.z, 0.6f);
  EXPECT_LT(rest.z, 1.5f);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(car->groundContact[i]) << i;

  for (int frame = 0; frame < 60; ++frame) {
    car->SetThrottleSteer(1.0f, 0.0f);
    RunFrames(1);
  }
  const phys::Vec3 moved = body->GetPos();
  EXPECT_LT(moved.y - rest.y, -3.0f);
  EXPECT_LT(std::fabs(moved.x - rest.x), 0.5f);
  EXPECT_GT(body->GetTransform().rot[2].z, 0.8f);
  EXPECT_LT(car->velocity.y, -2.0f);
  EXPECT_GT(car->wheelSpeed[2], 0.0f);
}

TEST_F(Car, TheRacerObjectDrivesAlongItsForwardDirectionOnTheRoadAndUpright) {
  CPCar* car = Make(D3DXVECTOR3(0, 0, 2.0f));
  ASSERT_NE(car, nullptr);
  Settle();
  const D3DXVECTOR3 rest = racer->GetPosition();
  for (int frame = 0; frame < 180; ++frame) {
    car->SetThrottleSteer(1.0f, 0.0f);
    RunFrames(1);
    const D3DXVECTOR3 at = racer->GetPosition();
    ASSERT_GT(at.z, 0.5f) << frame;
    ASSERT_LT(at.z, 2.0f) << frame;
    ASSERT_GT(racer->worldMatrix.m[2][2], 0.9f) << frame;  // its up stays up
  }
  const D3DXVECTOR3 at = racer->GetPosition();
  const phys::Vec3 body = BodyOf(racer)->GetPos();
  EXPECT_EQ(at, D3DXVECTOR3(body.x, body.y, body.z));
  EXPECT_LT(at.y - rest.y, -15.0f);
  // Straight on, give or take a few degrees.
  EXPECT_LT(std::fabs(at.x - rest.x), 0.1f * std::fabs(at.y - rest.y));
  // It has not turned: its y axis (forwards is -y) still lies along y.
  EXPECT_GT(racer->worldMatrix.m[1][1], 0.99f);
  // The wheels ride along: the front left one at its corner ahead.
  const CPGameObject* wheel = car->wheelObjects[0].Get();
  ASSERT_NE(wheel, nullptr);
  EXPECT_NEAR(wheel->worldMatrix.m[3][1], at.y - 1.4f, 0.1f);
  EXPECT_NEAR(wheel->worldMatrix.m[3][0], at.x - 0.9f, 0.1f);
}

// The racer's own update runs before the world's step, as in a race: the
// respawn rule must not take a car on the road for one that left it, so
// the car drives on along the track from where it started.
TEST_F(Car, ARacerUpdatedBeforeEachStepDrivesAlongTheTrackWithoutRespawning) {
  auto level = std::make_unique<CPLevel>();
  level->pathSpline = racingtest::StraightSixLinePath(folder);
  CPCar* car = MakeAlongTrack();
  ASSERT_NE(car, nullptr);
  level->racers.push_back(racer);
  level->viewedRacer = racer.Get();

  racer->SetControls(1.0f, 0.0f);
  float farthest = racer->GetPosition().x;
  for (int frame = 0; frame < 240; ++frame) {
    racer->Update(kStep);
    RunFrames(1);
    const D3DXVECTOR3 at = racer->GetPosition();
    ASSERT_EQ(racer->respawnCooldown, 0.0f) << frame;
    ASSERT_GT(at.x, farthest - 0.5f) << frame;
    ASSERT_LT(std::fabs(at.y), 0.1f * (at.x - 5.0f) + 0.5f) << frame;
    ASSERT_GT(at.z, 0.5f) << frame;
    ASSERT_LT(at.z, 2.0f) << frame;
    farthest = std::max(farthest, at.x);
  }
  EXPECT_GT(racer->GetPosition().x, 20.0f);
  level->racers.clear();
  level->viewedRacer = nullptr;
  level.reset();
  ReleaseRaceSingletons();
}

// A short race through the race rules: the player's car, given full
// throttle, stays on the road and its progress along the track's nodes
// grows as it drives.
TEST_F(Car, ThePlayerRacedByTheRaceRulesStaysOnTheRoadAndGainsProgress) {
  RaceRunning();
  auto level = std::make_unique<CPLevel>();
  level->demoMode = false;
  level->timeLeft = 600.0f;
  level->pathSpline = racingtest::StraightSixLinePath(folder);
  std::vector<std::unique_ptr<CPLine>> nodes;
  for (int k = 0; k < 40; ++k) {
    nodes.push_back(std::make_unique<CPLine>());
    nodes.back()->centre = D3DXVECTOR3(5.0f * static_cast<float>(k), 0, 0);
    level->pathNodes.push_back(nodes.back().get());
  }
  ASSERT_NE(MakeAlongTrack(), nullptr);
  level->player = racer;
  level->viewedRacer = racer.Get();
  level->playerNode = 1;

  racer->SetControls(1.0f, 0.0f);
  for (int frame = 0; frame < 180; ++frame) {
    level->UpdateRace();
    RunFrames(1);
    const D3DXVECTOR3 at = racer->GetPosition();
    ASSERT_GT(at.z, 0.5f) << frame;
    ASSERT_LT(at.z, 2.0f) << frame;
    ASSERT_LT(std::fabs(at.y), 3.0f) << frame;
  }
  EXPECT_GT(racer->GetPosition().x, 20.0f);
  EXPECT_GE(level->playerProgress, 4);
  EXPECT_EQ(level->playerNode, level->NearestNode(racer->GetPosition()));
  level->player = nullptr;
  level->viewedRacer = nullptr;
  level->pathNodes.clear();
  level.reset();
  ReleaseRaceSingletons();
}

}  // namespace
