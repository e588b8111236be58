// The racer's object and its small operations: starting values, the
// controls under locks and halts, queries without a car, and the shell
// casing it throws out.
#include <gmock/gmock.h>

#include <cmath>

#include "tests/racing/racer/PlayerTestSupport.h"

namespace racertest {
namespace {

// Adds nothing to RacerTest; racers made with new here get neither the fixture's boxes nor a
// position, unlike those from Racer.
class RacerBasics : public RacerTest {};

TEST_F(RacerBasics, ANewRacerHasItsStartingValues) {
  CPSmartPtr<CPPlayer> racer = new CPPlayer();
  EXPECT_EQ(racer->GetName(), "PLAYER");
  EXPECT_EQ(racer->health, 100000.0f);
  EXPECT_EQ(racer->engineTemperature, 0.0f);
  EXPECT_EQ(racer->fadeTime, 0.0f);
  EXPECT_FALSE(racer->deathReported);
  EXPECT_GT(racer->heatingRate, 0.0f);
  EXPECT_GT(racer->coolingRate, 0.0f);
  EXPECT_FALSE(racer->locked || racer->halted || racer->timedRelease || racer->wrecked);
  EXPECT_EQ(racer->flags, 0);
  EXPECT_EQ(racer->damage, 0.0f);
  EXPECT_EQ(racer->shadowObject, nullptr);
  // The constructor attaches no car, and the later tests of Halt, Lock and the queries depend on
  // that.
  EXPECT_EQ(racer->GetCar(), nullptr);
}

// Only the destructor is the racer's own: its size and description are the
// launcher's game object's, the description naming the object.
TEST_F(RacerBasics, SizeAndDescriptionAreTheGameObjects) {
  struct Case {
    const char* name;
    const char* description;
  };
  // The null case uses the default constructor, whose name is PLAYER, so each description is the
  // fixed prefix followed by the object's name.
  for (const Case& c : {Case{nullptr, "CPGameObject - PLAYER"}, Case{"jeep", "CPGameObject - jeep"}}) {
    SCOPED_TRACE(c.description);
    CPSmartPtr<CPPlayer> racer = c.name ? new CPPlayer(c.name) : new CPPlayer();
    const CPObject& object = *racer;
    EXPECT_EQ(object.GetDescription(), c.description);
    // Both names give the same size, so the name does not affect it.
    EXPECT_EQ(object.GetSize(), 1052);
  }
}

TEST_F(RacerBasics, SetControlsUnderLocksAndHalts) {
  struct Case {
    bool locked, halted;
    float throttle, steering;
  };
  // Traced: with neither flag the second call wins; a lock keeps the first call's 0.2 and 0.1
  // whatever halted says; halted alone zeroes the throttle but still takes the new steering.
  for (const Case& c : {Case{false, false, 0.8f, -0.4f}, Case{true, false, 0.2f, 0.1f},
                        Case{false, true, 0.0f, -0.4f}, Case{true, true, 0.2f, 0.1f}}) {
    SCOPED_TRACE(testing::Message() << c.locked << " " << c.halted);
    CPSmartPtr<CPPlayer> racer = new CPPlayer();
    racer->SetControls(0.2f, 0.1f);
    racer->locked = c.locked;
    racer->halted = c.halted;
    racer->SetControls(0.8f, -0.4f);
    EXPECT_EQ(racer->throttle, c.throttle);
    EXPECT_EQ(racer->steering, c.steering);
  }
}

// Without a car, Halt still sets halted and zeroes only the throttle; a locked racer is marked
// halted but keeps its throttle.
TEST_F(RacerBasics, HaltAndLockWithoutACar) {
  CPSmartPtr<CPPlayer> racer = new CPPlayer();
  racer->SetControls(1.0f, 0.5f);
  racer->Halt();
  EXPECT_TRUE(racer->halted);
  EXPECT_EQ(racer->throttle, 0.0f);
  EXPECT_EQ(racer->steering, 0.5f);

  CPSmartPtr<CPPlayer> locked = new CPPlayer();
  locked->SetControls(1.0f, 0.5f);
  locked->Lock(true);
  locked->Halt();
  EXPECT_TRUE(locked->halted);
  EXPECT_EQ(locked->throttle, 1.0f);  // a locked racer's controls stay as they are
  locked->Lock(false);
  EXPECT_FALSE(locked->locked);
  locked->SetBonusTimer(2.5f);
  EXPECT_EQ(locked->bonusTimer, 2.5f);
}

TEST_F(RacerBasics, QueriesAndImpulsesWithoutACar) {
  // Racer gives a placed racer with boxes but no car, so the car vector is all zeros, the calls
  // below have nothing to act on, and the unchanged position shows that none of them moved it.
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(1, 2, 3));
  const gfx::D3DXVECTOR4 v = racer->GetCarVector();
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
  EXPECT_EQ(v.w, 0.0f);
  racer->ApplyImpulse(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 0, 100));
  racer->SetNitro(1.0f);
  racer->SetBrakeLights(true);
  racer->SetCarSoundVolume(0.5f);
  EXPECT_EQ(racer->GetPosition(), D3DXVECTOR3(1, 2, 3));
}

// With the flare phase on, the left flare's visibility follows the argument until the racer is
// locked; after that a call leaves it as it was.
TEST_F(RacerBasics, BrakeLightsShowOnTheRearFlaresDuringTheFlarePhase) {
  CPSmartPtr<CPPlayer> racer = new CPPlayer();
  CPSmartPtr<CPGameObject> left = new CPGameObject("lflarerear");
  racer->AddChild(left);  // no right flare: skipped
  racer->brakeFlaresOn = true;
  racer->SetBrakeLights(false);
  EXPECT_FALSE(left->visible);
  racer->SetBrakeLights(true);
  EXPECT_TRUE(left->visible);
  racer->locked = true;
  racer->SetBrakeLights(false);
  EXPECT_TRUE(left->visible);
  // Looking a name up leaves an empty entry for it.
  EXPECT_EQ(racer->GetChild("rflarerear"), nullptr);
  // Two entries: the added left flare and the one left behind by looking up the missing right
  // flare.
  EXPECT_EQ(racer->GetChildMapSize(), 2u);
}

// EjectShellCase sends one emission to the emitter registered under this name, and the recording
// emitter keeps it for the checks.
TEST_F(RacerBasics, AShellCaseFliesOutOfTheWeaponModel) {
  RecordingEmitter& shells = Emitter("gilze");
  CPSmartPtr<CPGameObject> model = new CPGameObject("gun");
  // A quarter turn about z, at (5, 6, 7).
  gfx::D3DXQUATERNION turn;
  const D3DXVECTOR3 up(0, 0, 1);
  gfx::D3DXQuaternionRotationAxis(&turn, &up, 3.1415927f / 2.0f);
  model->SetRotation(turn);
  model->SetPosition(D3DXVECTOR3(5, 6, 7));
  model->UpdateTransform();
  CPSmartPtr<CPPlayer> racer = new CPPlayer();

  // Seeding 7 and drawing twice gives the two numbers EjectShellCase draws once the same seed is
  // set again; the test expects the first in the third parameter and the second in the speed.
  win::srand(7);
  const float r1 = static_cast<float>(win::rand()) / 32767.0f;
  const float r2 = static_cast<float>(win::rand()) / 32767.0f;
  win::srand(7);
  racer->EjectShellCase(*model);
  ASSERT_EQ(shells.emissions.size(), 1u);
  const auto& shell = shells.emissions[0];
  // The shell starts at the model's position, unaffected by its rotation.
  EXPECT_EQ(shell.position, D3DXVECTOR3(5, 6, 7));
  // (-1, 0, 2) turned a quarter: (0, -1, 2), times 4 + r2.
  EXPECT_NEAR(shell.velocity.x, 0.0f, 1e-5f);
  EXPECT_NEAR(shell.velocity.y, -(4.0f + r2), 1e-5f);
  EXPECT_NEAR(shell.velocity.z, 2.0f * (4.0f + r2), 1e-5f);
  EXPECT_EQ(shell.acceleration, D3DXVECTOR3(0, 0, -24.8f));
  EXPECT_FLOAT_EQ(shell.params[0], 0.2f);
  EXPECT_FLOAT_EQ(shell.params[1], 0.0f);
  EXPECT_FLOAT_EQ(shell.params[2], 1.0f + r1);
  EXPECT_FALSE(shell.flags[0]);
  EXPECT_FALSE(shell.flags[1]);
}

}  // namespace
}  // namespace racertest
