// The racer with a car: locks and nitro on the car, impulses on the kit
// body, the car vector, the drift score, the hazards' pushes and spins, and
// the respawn tests that read the car's motion and the racer's tilt.
#include <gmock/gmock.h>

#include <cmath>
#include <string>

#include "engine/interface/PStringTable.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PSpline.h"
#include "engine/sound/NSound.h"
#include "platform/sound/DirectSound.h"
#include "racing/physics/PCar.h"
#include "racing/world/PCamera.h"
#include "racing/world/PKitBody.h"
#include "racing/world/PPhysicWorld.h"
#include "tests/engine/sound/SoundTestSupport.h"
#include "tests/racing/racer/PlayerTestSupport.h"

namespace racertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Mass of every kit body here; velocities below are impulse over mass, e.g. 2000 / 1000 = 2.
constexpr float kMass = 1000.0f;
constexpr float kPi = 3.1415927f;

// Fixture that creates a physics world for each test and builds racers with an unloaded car and,
// on request, a kit body in that world.
class RacerCar : public RacerTest {
 protected:
  void SetUp() override {
    RacerTest::SetUp();
    world = new CPPhysicWorld();
    world->Create();
  }
  void TearDown() override {
    // The racers are released before the world, then garbage is collected, before the base fixture
    // tears down.
    racers.clear();
    world = nullptr;
    CollectGarbage();
    RacerTest::TearDown();
  }

  // A racer of mass 1000 with a kit body in the world (when asked) and a
  // car that was never loaded.
  CPSmartPtr<CPPlayer> CarRacer(const D3DXVECTOR3& at, int32_t flags = 0, bool body = true) {
    CPSmartPtr<CPPlayer> racer = Racer(at, flags);
    if (body) {
      racer->physicData = new CPPhysicData(racer.Get());
      // The mass parameters and the single box share the 2 x 4 x 1.5 size and the mass 1000.
      racer->physicData->SetMassParams(2.0f, 4.0f, 1.5f, kMass);
      racer->physicData->AddBox(D3DXVECTOR3(0, 0, 0), gfx::D3DXQUATERNION(0, 0, 0, 1), 2.0f, 4.0f, 1.5f,
                                kMass);
      // The object joins the world with the car material before its body is created.
      world->AddObject(racer.Get(), true, CPPhysicWorld::kCarMaterial);
      racer->physicData->CreateBody();
    }
    racer->SetCar(CPSmartPtr<CPAbstractObject>(new CPCar(racer.Get())));
    // Kept here so the racer lives until TearDown.
    racers.push_back(racer);
    return racer;
  }

  static phys::RigidBody* Body(const CPPlayer& racer) {
    // The rigid body behind the kit body; tests assert it is present before reading it.
    return CPKitBody::RigidBodyOf(racer.physicData.Get());
  }

  CPSmartPtr<CPPhysicWorld> world;
  std::vector<CPSmartPtr<CPPlayer>> racers;
};

TEST_F(RacerCar, LockHoldsTheCarAndKeepsItsSteering) {
  CPSmartPtr<CPPlayer> racer = CarRacer(D3DXVECTOR3(0, 0, 0));
  CPCar* car = racer->GetCar();
  ASSERT_NE(car, nullptr);
  racer->SetControls(1.0f, 0.5f);
  // Locking holds the car: drive goes to zero while the steering of 0.5 stays.
  racer->Lock(true);
  EXPECT_TRUE(car->locked);
  EXPECT_EQ(car->drive, 0.0f);
  EXPECT_EQ(car->steering, 0.5f);
  // Unlocking clears both the car's and the racer's lock.
  racer->Lock(false);
  EXPECT_FALSE(car->locked);
  EXPECT_FALSE(racer->locked);
}

TEST_F(RacerCar, NitroOnAnEmptyReserveStaysOffAndStopsItsSound) {
  snd::IDirectSound8* device = nullptr;
  // A sound device from the platform layer, released only after the sound and the racer are gone.
  ASSERT_EQ(snd::DirectSoundCreate8(&device), snd::DS_OK);
  folder.Write("Data/Sounds/nitro.wav", soundtest::ToneWave(440, soundtest::kRate));
  // The path cache is cleared so the newly written wave file is found.
  win::ClearPathCache();
  CPSmartPtr<CPPlayer> racer = CarRacer(D3DXVECTOR3(0, 0, 0), 0, false);
  CPCar* car = racer->GetCar();
  car->soundsOn = true;
  car->nitroSound = new CNSound(device, "Data\\Sounds\\nitro.wav", SOUND_2D);
  ASSERT_EQ(car->nitroSound->Play(0, snd::DSBPLAY_LOOPING), snd::DS_OK);
  ASSERT_TRUE(car->nitroSound->IsPlaying());

  car->nitroReserve = 50.0f;
  // With reserve left the nitro level is taken as given and the sound keeps playing.
  racer->SetNitro(0.7f);
  EXPECT_EQ(car->nitro, 0.7f);
  EXPECT_TRUE(car->nitroSound->IsPlaying());
  car->nitroReserve = 0.0f;
  // An empty reserve forces the nitro to 0 and stops the looping sound.
  racer->SetNitro(0.7f);
  EXPECT_EQ(car->nitro, 0.0f);
  EXPECT_FALSE(car->nitroSound->IsPlaying());

  // Locked: no nitro at all.
  car->nitroReserve = 50.0f;
  racer->locked = true;
  // A locked racer gets no nitro even with reserve.
  racer->SetNitro(1.0f);
  EXPECT_EQ(car->nitro, 0.0f);

  car->nitroSound = nullptr;
  racers.clear();
  racer = nullptr;
  CollectGarbage();
  device->Release();
}

TEST_F(RacerCar, ImpulsesReachTheKitBodyAndTheCarVectorIsTheCarsVelocity) {
  CPSmartPtr<CPPlayer> racer = CarRacer(D3DXVECTOR3(0, 0, 5));
  ASSERT_NE(Body(*racer), nullptr);
  // 2000 along z at the body's own centre on mass 1000 gives a velocity of 2 up.
  racer->ApplyImpulse(D3DXVECTOR3(0, 0, 5), D3DXVECTOR3(0, 0, 2000));
  const phys::Vec3 v = Body(*racer)->GetVelocity();
  EXPECT_NEAR(v.z, 2.0f, 1e-3f);

  // The car vector copies the car's velocity into x, y and z.
  racer->GetCar()->velocity = D3DXVECTOR3(3, -4, 5);
  const gfx::D3DXVECTOR4 vector = racer->GetCarVector();
  EXPECT_EQ(vector.x, 3.0f);
  EXPECT_EQ(vector.y, -4.0f);
  EXPECT_EQ(vector.z, 5.0f);

  // A car whose racer has no kit body takes nothing.
  CPSmartPtr<CPPlayer> bodiless = CarRacer(D3DXVECTOR3(0, 0, 0), 0, false);
  // With no kit body the impulse is dropped, so the car's velocity and the vector stay zero.
  bodiless->ApplyImpulse(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 2000));
  EXPECT_EQ(bodiless->GetCarVector().z, 0.0f);
}

TEST_F(RacerCar, ADriftLongerThanHalfASecondScoresItsTimeInTenths) {
  // The score's label comes from the string table.
  GetStringTable()["drift_time"] = "drift";
  CPSmartPtr<CPPlayer> racer = CarRacer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER, false);
  racer->localPlayer = true;
  CPCar* car = racer->GetCar();
  struct Case {
    float frame;
    int updates;
    const char* score;
  };
  // 0.25 x 2 = 0.5 is not longer than half a second, so no score; 0.127 x 10 = 1.27 scores 1.2 and
  // 0.25 x 4 = 1.0 scores 1.0, cut to tenths.
  for (const Case& c : {Case{0.25f, 2, nullptr}, Case{0.127f, 10, "1.200000"}, Case{0.25f, 4, "1.000000"}}) {
    SCOPED_TRACE(testing::Message() << c.frame << " x " << c.updates);
    // Drift on, with the steering set on both the racer and the car, starts the drift clock.
    car->drift = 1.0f;
    racer->SetControls(0.0f, 0.3f);
    car->steering = 0.3f;
    g_FrameDelta = c.frame;
    // The clock counts the frame time, whatever the step.
    for (int i = 0; i < c.updates; ++i) racer->Update(1.0f / 60.0f);
    EXPECT_NEAR(racer->driftTime, c.frame * static_cast<float>(c.updates), 1e-5f);
    Sent();
    // Ending the drift sends the score, if any, before the arrows update, and resets the clock.
    car->drift = 0.0f;
    racer->Update(1.0f / 60.0f);
    std::vector<std::string> expected;
    // The queue splits the parameters at the commas.
    if (c.score) expected.push_back(std::string("game_interface>bonus_points2:time:drift:") + c.score);
    expected.push_back("game_interface>update_arrows:0");
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(racer->driftTime, 0.0f);
  }
}

TEST_F(RacerCar, BumperAndSpinnerPushWithTheRacersMass) {
  // The bumper: strength min(speed x 2.4 x mass x 0.1, 300) along the
  // offset from the sphere, and a lift of twice the mass.
  CPSmartPtr<CPGameObject> sphere = new CPGameObject("ball");
  CPSmartPtr<CPGameObject> marker = new CPGameObject("sphera");
  sphere->AddChild(marker);
  sphere->shadow = marker->shadow = false;
  sphere->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0.5f, 0.5f, 0.5f)));
  sphere->SetPosition(D3DXVECTOR3(0, 0, 5));
  sphere->UpdateTransform();
  data->bonusObjects.emplace_back(sphere.Get());
  CPSmartPtr<CPPlayer> racer = CarRacer(D3DXVECTOR3(1.0f, 0, 5), RACER_GRENVARD);
  racer->GetCar()->speed = 0.5f;  // 0.5 x 2.4 x 1000 x 0.1 = 120
  g_TotalTime = 10.0;
  racer->PickUpBonuses();
  phys::Vec3 v = Body(*racer)->GetVelocity();
  // The offset from the sphere is (1, 0, 0), so all 120 goes along x: 120 / 1000 = 0.12; the lift
  // of 2000 gives 2 up.
  EXPECT_NEAR(v.x, 120.0f / kMass, 1e-4f);
  EXPECT_NEAR(v.y, 0.0f, 1e-4f);
  EXPECT_NEAR(v.z, 2.0f, 1e-3f);
  EXPECT_EQ(racer->bonusTimer, 4.0f);

  // The spinner: a lift of 1.5 x mass and a spin of 30 x mass about z.
  data->bonusObjects.clear();
  CPSmartPtr<CPGameObject> spinner = new CPGameObject("wheel");
  CPSmartPtr<CPGameObject> blades = new CPGameObject("v_bii");
  spinner->AddChild(blades);
  spinner->shadow = blades->shadow = false;
  spinner->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0.5f, 0.5f, 0.5f)));
  spinner->SetPosition(D3DXVECTOR3(20, 0, 5));
  spinner->UpdateTransform();
  data->bonusObjects.emplace_back(spinner.Get());
  CPSmartPtr<CPPlayer> lumvard = CarRacer(D3DXVECTOR3(20, 0, 5), RACER_LUMVARD);
  lumvard->PickUpBonuses();
  // A lift of 1.5 x 1000 over the mass gives 1.5 up; the spin leaves angular momentum 30 x 1000
  // about z.
  EXPECT_NEAR(Body(*lumvard)->GetVelocity().z, 1.5f, 1e-3f);
  EXPECT_NEAR(Body(*lumvard)->GetAngularMomentum().z, 30.0f * kMass, 1e-1f);
  EXPECT_EQ(lumvard->bonusTimer, 4.0f);

  // Without a kit body the spinner only sets the timer.
  CPSmartPtr<CPPlayer> bodiless = CarRacer(D3DXVECTOR3(20, 0, 5), RACER_LUMVARD, false);
  // With no kit body the spinner pushes nothing, yet the timer is still set.
  bodiless->PickUpBonuses();
  EXPECT_EQ(bodiless->bonusTimer, 4.0f);
}

class RacerCarRespawn : public RacerCar {
 protected:
  void SetUp() override {
    RacerCar::SetUp();
    // Respawn reads the level's path spline, here a straight one.
    level->pathSpline = StraightPath();
  }

  // A racer on the road (one contact triangle), turned about x.
  CPSmartPtr<CPPlayer> OnRoad(float roll) {
    CPSmartPtr<CPPlayer> racer = CarRacer(D3DXVECTOR3(30, 6, 0), 0, false);
    // A fresh physics data, not in the world, listing triangle 0 as its one contact, stands for
    // being on the road.
    racer->physicData = new CPPhysicData(racer.Get());
    racer->physicData->ContactTriangleBuffer()[0] = 0;
    racer->physicData->SetContactCount(1);
    gfx::D3DXQUATERNION q;
    const D3DXVECTOR3 x(1, 0, 0);
    gfx::D3DXQuaternionRotationAxis(&q, &x, roll);
    racer->SetRotation(q);
    racer->UpdateTransform();
    return racer;
  }

  // Respawn moves the racer off y 6, so any other y means it respawned.
  static bool Moved(const CPPlayer& racer) { return racer.GetPosition().y != 6.0f; }
};

TEST_F(RacerCarRespawn, RolledOverFallingOrOffTheRoad) {
  struct Case {
    const char* what;
    float roll;
    D3DXVECTOR3 velocity;
    bool contact;
    bool respawned;
  };
  const float degree = kPi / 180.0f;
  // The roll limit lies between 69 and 71 degrees; a fall of (3, 4, -7) respawns and (0, 0, -4.9)
  // does not, while the slide at (8, 0, -6) drops faster than 4.9 yet does not, so the downward
  // speed alone does not decide.
  const Case cases[] = {
      {"upright", 0.0f, D3DXVECTOR3(0, 0, 0), true, false},
      {"rolled 69 degrees", 69.0f * degree, D3DXVECTOR3(0, 0, 0), true, false},
      {"rolled 71 degrees", 71.0f * degree, D3DXVECTOR3(0, 0, 0), true, true},
      // Exactly on its side the tilt reads 0.
      {"on its side", 90.0f * degree, D3DXVECTOR3(0, 0, 0), true, false},
      {"upside down", 180.0f * degree, D3DXVECTOR3(0, 0, 0), true, true},
      {"falling", 0.0f, D3DXVECTOR3(3, 4, -7), true, true},
      {"falling too slowly", 0.0f, D3DXVECTOR3(0, 0, -4.9f), true, false},
      {"sliding down a slope", 0.0f, D3DXVECTOR3(8, 0, -6), true, false},
      {"off the road", 0.0f, D3DXVECTOR3(0, 0, 0), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPSmartPtr<CPPlayer> racer = OnRoad(c.roll);
    racer->GetCar()->velocity = c.velocity;
    // No contact triangle means off the road, which respawns even an upright racer at rest.
    if (!c.contact) racer->physicData->SetContactCount(0);
    racer->Respawn(false);
    EXPECT_EQ(Moved(*racer), c.respawned);
  }
}

}  // namespace
}  // namespace racertest
