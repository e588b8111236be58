// The racer's frame: the wreck and its smoke, the defeat messages, the bend
// arrows and the drift score of the local player, the countdowns, the
// velmor, the brake flares, the engine heat, the end of a timed lock and
// the collision sound's clock.
#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/render/PRender.h"
#include "engine/scene/PSpline.h"
#include "racing/physics/PCar.h"
#include "tests/racing/racer/PlayerTestSupport.h"

namespace racertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds nothing; each racer comes from Racer without a car, and its messages are read back with
// Sent.
class RacerUpdate : public RacerTest {};

TEST_F(RacerUpdate, APlayersWreckIsAnnouncedOnceAndTheDefeatReportedOnceBetweenThreeAndTwentySeconds) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  racer->damage = 100.0f;
  racer->bonusTimer = 10.5f;
  RecordingEmitter& smoke = Emitter("smoke3car");
  racer->Update(1.0f);
  EXPECT_THAT(Sent(), ElementsAre("game_interface>show_message:proigrish!", "jeep>game_over"));
  racer->Update(1.0f);
  EXPECT_THAT(Sent(), IsEmpty());
  racer->Update(1.0f);  // 3 s
  EXPECT_THAT(Sent(), ElementsAre("main>defeat"));
  // Once the defeat is reported, the clock holds 666, beyond the 20 s window, so the report cannot
  // be sent again.
  EXPECT_EQ(racer->defeatTime, 666.0f);
  for (int i = 0; i < 30; ++i) racer->Update(1.0f);
  EXPECT_THAT(Sent(), IsEmpty());
  // Not locked: no smoke, not wrecked, and the rest of the frame goes on.
  EXPECT_TRUE(smoke.emissions.empty());
  EXPECT_FALSE(racer->wrecked);
  // The bonus timer counts down only while above zero: 10.5 falls to 0.5 in ten seconds and to
  // -0.5 in the eleventh, then stays put.
  EXPECT_FLOAT_EQ(racer->bonusTimer, -0.5f);
}

TEST_F(RacerUpdate, ADefeatClockPastTheWindowReportsNothing) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  racer->damage = 150.0f;
  racer->defeatAnnounced = true;
  racer->defeatTime = 19.5f;
  // 19.5 plus one second is 20.5, past the window, and because the announcement is already marked
  // the wreck message is not sent again.
  racer->Update(1.0f);
  EXPECT_THAT(Sent(), IsEmpty());
  // An opponent's wreck is nobody's defeat.
  CPSmartPtr<CPPlayer> opponent = Racer(D3DXVECTOR3(0, 0, 0), RACER_LUMVARD);
  opponent->damage = 100.0f;
  for (int i = 0; i < 5; ++i) opponent->Update(1.0f);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(RacerUpdate, ALockedWreckSmokesEveryHalfSecondAndDoesNothingElse) {
  RecordingEmitter& smoke = Emitter("smoke3car");
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(3, 4, 5), RACER_LUMVARD);
  CPSmartPtr<CPGameObject> flare = new CPGameObject("lflarerear");
  racer->AddChild(flare);
  racer->damage = 100.0f;
  racer->locked = true;
  racer->visible = false;
  racer->bonusTimer = 2.0f;
  racer->engineTemperature = 0.5f;
  racer->throttle = 1.0f;
  // The first quarter second marks the wreck, shows the car and hides its flare, but the smoke
  // clock has not yet reached half a second.
  racer->Update(0.25f);
  EXPECT_TRUE(racer->wrecked);
  EXPECT_TRUE(racer->visible);
  EXPECT_FALSE(flare->visible);
  EXPECT_TRUE(smoke.emissions.empty());
  racer->Update(0.25f);
  ASSERT_EQ(smoke.emissions.size(), 1u);
  const auto& puff = smoke.emissions[0];
  EXPECT_EQ(puff.position, D3DXVECTOR3(3, 4, 5));
  EXPECT_EQ(puff.acceleration, D3DXVECTOR3(0, 0, -1));
  // The upward speed has a random part that keeps it between 3 and 3.4.
  EXPECT_GE(puff.velocity.z, 3.0f);
  EXPECT_LE(puff.velocity.z, 3.4f);
  EXPECT_EQ(puff.params[0], 1000.0f);
  EXPECT_EQ(puff.params[1], 1.0f);
  EXPECT_EQ(puff.params[2], 2.5f);
  EXPECT_TRUE(puff.flags[0]);
  EXPECT_FALSE(puff.flags[1]);
  // Four more quarters bring the time to 1.5 s, so puffs came at 0.5, 1.0 and 1.5 s: three in all.
  for (int i = 0; i < 4; ++i) racer->Update(0.25f);
  EXPECT_EQ(smoke.emissions.size(), 3u);
  // Nothing after the wreck ran.
  EXPECT_EQ(racer->bonusTimer, 2.0f);
  EXPECT_EQ(racer->engineTemperature, 0.5f);

  // A neutral wreck does not smoke.
  CPSmartPtr<CPPlayer> neutral = Racer(D3DXVECTOR3(0, 0, 0), RACER_NEUTRAL);
  neutral->damage = 100.0f;
  neutral->locked = true;
  for (int i = 0; i < 4; ++i) neutral->Update(0.25f);
  EXPECT_TRUE(neutral->wrecked);
  EXPECT_EQ(smoke.emissions.size(), 3u);
}

// A ring of ten lines along +x; tests turn single lines.
struct LineRing {
  LineRing() {
    for (size_t i = 0; i < lines.size(); ++i) {
      lines[i].next = &lines[(i + 1) % lines.size()];
      lines[i].previous = &lines[(i + lines.size() - 1) % lines.size()];
    }
  }
  std::vector<CPLine> lines = std::vector<CPLine>(10);
};

// Traced: angles of +1 and -1 give 1 and -1; 0.5 rad is about 28.6 degrees, inside the band, so 0;
// the line not read for the direction is ignored, so -1 behind counts only when reversed.
TEST_F(RacerUpdate, TheLocalPlayerGetsTheBendArrowsEveryUpdate) {
  LineRing ring;
  level->pathLineHint = &ring.lines[0];
  level->trackDirection = 0.0f;
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  racer->localPlayer = true;
  struct Case {
    float ahead, behind;
    bool reversed;
    const char* arrows;
  };
  // Four lines ahead is line 4; on a reversed track line 6.
  for (const Case& c :
       {Case{1.0f, 0.0f, false, "1"}, Case{-1.0f, 0.0f, false, "-1"},
        Case{0.5f, 0.0f, false, "0"},  // within 30 degrees
        Case{0.0f, -1.0f, false, "0"}, Case{0.0f, -1.0f, true, "-1"}, Case{2.0f, 0.0f, true, "0"}}) {
    SCOPED_TRACE(testing::Message() << c.ahead << " " << c.behind << " " << c.reversed);
    ring.lines[4].angle = c.ahead;
    ring.lines[6].angle = c.behind;
    level->reversed = c.reversed;
    racer->Update(0.1f);
    // Each update sends exactly one message, even when the arrow is 0.
    EXPECT_THAT(Sent(), ElementsAre(std::string("game_interface>update_arrows:") + c.arrows));
  }
  // Without a path the arrows say 0, still every update.
  level->pathLineHint = nullptr;
  racer->Update(0.1f);
  EXPECT_THAT(Sent(), ElementsAre("game_interface>update_arrows:0"));

  // Another racer gets none.
  CPSmartPtr<CPPlayer> other = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  // Without localPlayer set, no arrows are sent.
  other->Update(0.1f);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(RacerUpdate, TheEngineWarningIsSentOnceEachWayAcrossPointEight) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0));
  racer->heatingRate = 1.0f;
  racer->coolingRate = 1.0f;
  racer->engineTemperature = 0.79f;
  racer->throttle = 1.0f;
  // 0.79 + 1.0 × 0.02 = 0.81 crosses 0.8 upward, so engine_temp:1 is sent once.
  racer->Update(0.02f);
  EXPECT_NEAR(racer->engineTemperature, 0.81f, 1e-6f);
  EXPECT_THAT(Sent(), ElementsAre("gamemenu>engine_temp:1"));
  racer->Update(0.02f);
  EXPECT_THAT(Sent(), IsEmpty());
  racer->Update(1.0f);
  EXPECT_EQ(racer->engineTemperature, 1.0f);
  racer->throttle = -0.5f;  // reverse heats as well
  racer->Update(1.0f);
  EXPECT_EQ(racer->engineTemperature, 1.0f);
  racer->throttle = 0.0f;
  // At zero throttle the engine cools: 1.0 − 0.1 = 0.9 is still above 0.8, so nothing is sent;
  // another 0.15 gives 0.75, below it, so 0 is sent.
  racer->Update(0.1f);
  EXPECT_THAT(Sent(), IsEmpty());
  racer->Update(0.15f);
  EXPECT_THAT(Sent(), ElementsAre("gamemenu>engine_temp:0"));
  racer->Update(5.0f);
  EXPECT_EQ(racer->engineTemperature, 0.0f);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(RacerUpdate, ATimedReleaseEndsWhenItsClockPassesFour) {
  struct Case {
    float start;
    int steps;  // quarter seconds that still hold it
  };
  for (const Case& c : {Case{2.0f, 8}, Case{0.0f, 16}}) {
    SCOPED_TRACE(c.start);
    CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0));
    racer->locked = racer->halted = racer->timedRelease = true;
    racer->releaseTime = c.start;
    // 2 + 8 × 0.25 = 4.0 and 0 + 16 × 0.25 = 4.0: reaching four still holds the lock, and only
    // going past it releases.
    for (int i = 0; i < c.steps; ++i) racer->Update(0.25f);
    EXPECT_TRUE(racer->locked);
    EXPECT_TRUE(racer->timedRelease);
    // The release clears all three flags and resets the clock.
    racer->Update(0.25f);
    EXPECT_FALSE(racer->locked);
    EXPECT_FALSE(racer->halted);
    EXPECT_FALSE(racer->timedRelease);
    EXPECT_EQ(racer->releaseTime, 0.0f);
  }
}

TEST_F(RacerUpdate, TheVelmorSparksFollowTheParticleSetting) {
  RecordingEmitter& sparks = Emitter("iskra3blue");
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(10, 0, 0), RACER_LUMVARD);
  CPSmartPtr<CPPlayer> viewer = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  level->viewedRacer = viewer.Get();
  viewer->inVelmor = true;
  racer->inVelmor = true;
  racer->visible = false;
  struct Case {
    int psystems;
    size_t sparks;
  };
  // Above 25 the count grows instead of dividing by a truncated 0.
  for (const Case& c : {Case{25, 60}, Case{0, 0}, Case{-3, 0}, Case{50, 120}, Case{1, 2}}) {
    // The counts fit 60 × psystems / 25 rounded down, with none at zero or below: 1 gives 2.4, so
    // 2; 50 gives 120.
    SCOPED_TRACE(c.psystems);
    cfg::psystems = c.psystems;
    sparks.emissions.clear();
    // The racer and its viewer are both in the velmor, so the update makes the hidden racer
    // visible.
    racer->Update(0.01f);
    EXPECT_EQ(sparks.emissions.size(), c.sparks);
    EXPECT_TRUE(racer->visible);
  }
  // Sparks lie in the car's box and carry their parameters.
  cfg::psystems = 25;
  sparks.emissions.clear();
  racer->Update(0.01f);
  for (const auto& spark : sparks.emissions) {
    // The box from Racer has half extents 1 and 2, so with the car at x 10 the sparks lie in x
    // 9..11 and |y| ≤ 2.
    EXPECT_GE(spark.position.x, 9.0f - 1e-4f);
    EXPECT_LE(spark.position.x, 11.0f + 1e-4f);
    EXPECT_LE(std::fabs(spark.position.y), 2.0f + 1e-4f);
    EXPECT_EQ(spark.params[0], 0.2f);
    EXPECT_EQ(spark.params[1], 0.5f);
    // The third parameter has a random part that keeps it between 0.1 and 0.6.
    EXPECT_GE(spark.params[2], 0.1f);
    EXPECT_LE(spark.params[2], 0.6f);
  }

  // The viewer's own car in a chase view of its own shows no sparks.
  level->cameraMode = 1;
  sparks.emissions.clear();
  // The viewer updating itself in camera mode 1 emits nothing, while mode 0 emits the full 60.
  viewer->Update(0.01f);
  EXPECT_TRUE(sparks.emissions.empty());
  level->cameraMode = 0;
  viewer->Update(0.01f);
  EXPECT_EQ(sparks.emissions.size(), 60u);

  // A viewer outside the velmor does not see it.
  viewer->inVelmor = false;
  racer->Update(0.01f);
  EXPECT_FALSE(racer->visible);
  // After 15 s it is back.
  racer->Update(15.0f);
  EXPECT_FALSE(racer->inVelmor);
  EXPECT_TRUE(racer->visible);
}

TEST_F(RacerUpdate, TheVelmorScreenEffectEndsAfterFifteenSecondsAndReleasesTheTraffic) {
  // Motion blur is set on a fresh render object so that its reset when the effect ends can be
  // checked; the object is dropped and garbage collected at the end of the test.
  CPSmartPtr<CPRender> render = new CPRender();
  render->SetMotionBlur(0.3f);
  render->SetMotionBlurAlpha(150);
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0));
  racer->velmorEffectOn = true;
  level->DeactivateTraffic();
  // 14 s is short of the 15 s limit; the next second reaches it, which ends the effect,
  // reactivates traffic, turns blur off and restores alpha 255.
  racer->Update(14.0f);
  EXPECT_TRUE(racer->velmorEffectOn);
  EXPECT_FALSE(level->trafficActive);
  racer->Update(1.0f);
  EXPECT_FALSE(racer->velmorEffectOn);
  EXPECT_TRUE(level->trafficActive);
  EXPECT_FALSE(render->IsMotionBlurOn());
  EXPECT_EQ(render->GetMotionBlurAlpha(), 255);
  render = nullptr;
  CollectGarbage();
}

TEST_F(RacerUpdate, CountdownsRunDownAndTheSlamClockRestartsForTheLocalPlayer) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0));
  racer->bonusTimer = 1.0f;
  racer->respawnCooldown = 0.5f;
  // At 0.3 s per update, 1.0 goes to 0.7 and 0.5 to 0.2; the third update takes the cooldown to
  // -0.1, where it stops, while slamTime grows to 0.9.
  racer->Update(0.3f);
  EXPECT_FLOAT_EQ(racer->bonusTimer, 0.7f);
  EXPECT_FLOAT_EQ(racer->respawnCooldown, 0.2f);
  racer->Update(0.3f);
  racer->Update(0.3f);
  EXPECT_FLOAT_EQ(racer->respawnCooldown, -0.1f);  // stops once not above 0
  EXPECT_FLOAT_EQ(racer->slamTime, 0.9f);
  racer->localPlayer = true;
  // For the local player the slam clock restarts at zero instead of growing.
  racer->Update(0.3f);
  EXPECT_EQ(racer->slamTime, 0.0f);
}

TEST_F(RacerUpdate, TheBrakeFlarePhaseEndsAtStandstill) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0));
  CPSmartPtr<CPGameObject> left = new CPGameObject("lflarerear"), right = new CPGameObject("rflarerear");
  racer->AddChild(left);
  racer->AddChild(right);
  left->visible = false;
  racer->brakeFlaresOn = true;
  // With no car the racer stands still, so one update ends the flare phase, hides the right flare
  // and adds 0.1 s to the flare clock.
  racer->Update(0.1f);
  EXPECT_FALSE(racer->brakeFlaresOn);
  EXPECT_FALSE(right->visible);
  EXPECT_FLOAT_EQ(racer->brakeFlareTime, 0.1f);
}

}  // namespace
}  // namespace racertest
