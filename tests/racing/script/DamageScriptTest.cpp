// Damage and death through the scripts: DamagePlayer over the racer's
// TakeDamage (the critical warning, the display refresh, the one death
// report), and KillPlayer taking a racer out of the race world.
#include <gmock/gmock.h>

#include "racing/physics/PPhysicData.h"
#include "racing/world/PPhysicWorld.h"
#include "tests/racing/script/EnemyTestSupport.h"

namespace {

using enemytest::D3DXVECTOR3;
using enemytest::EnemyScriptTest;
using enemytest::Texts;

// The fixture supplies the racers, the script handles, the game data with its damage factor, and
// Sent(), the list of messages sent.
class DamageFunctions : public EnemyScriptTest {};

TEST_F(DamageFunctions, TakeDamageWarnsOnceAtTwentyAndReportsOneDeath) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0));
  racer->health = 50.0f;
  // With a factor of 2, each amount is doubled before it is taken from the health; for example, 10
  // takes 20.
  data->damageFactor = 2.0f;
  SetHandle("racer", racer.Get());
  struct Step {
    float amount;
    const char* result;
    float health;
    Texts sent;
  };
  const Step steps[] = {
      // 50 - 2 x 10 = 30: above 20.
      {10.0f, "true", 30.0f, {"gamemenu>update_game_interface"}},
      // 30 - 10 = 20: reaching 20 is critical.
      {5.0f, "true", 20.0f, {"main>say_critical", "gamemenu>update_game_interface"}},
      // Already at 20: no second warning.
      {2.5f, "true", 15.0f, {"gamemenu>update_game_interface"}},
      // Exactly 0 is still alive.
      {7.5f, "true", 0.0f, {"gamemenu>update_game_interface"}},
      // Below 0: held at 0, the death goes to the category "main" once.
      {1.0f, "false", 0.0f, {"main>player_dead", "gamemenu>update_game_interface"}},
      {1.0f, "false", 0.0f, {"gamemenu>update_game_interface"}},
      // A negative amount heals.
      {-20.0f, "true", 40.0f, {"gamemenu>update_game_interface"}},
  };
  // Each step expects only the messages of its own call, so one step's messages never count for
  // the next.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.amount);
    // std::to_string writes "10.000000" and the like, which the script reads as a number.
    EXPECT_EQ(Calls("R(DamagePlayer(racer, " + std::to_string(step.amount) + "))"), Texts{step.result});
    EXPECT_EQ(racer->health, step.health);
    EXPECT_EQ(Sent(), step.sent);
  }
  // The flag that stops a second death report stays set even after the racer is healed.
  EXPECT_TRUE(racer->deathReported);
}

TEST_F(DamageFunctions, AFallFromAboveTwentyToBelowZeroWarnsAndDiesInOneHit) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0));
  SetHandle("racer", racer.Get());
  // 200000 takes the default health from above 20 to below 0 in one call. The warning comes before
  // the death report, and the interface update comes last.
  EXPECT_EQ(Calls("R(DamagePlayer(racer, 200000))"), Texts{"false"});
  EXPECT_EQ(racer->health, 0.0f);
  EXPECT_EQ(Sent(), (Texts{"main>say_critical", "main>player_dead", "gamemenu>update_game_interface"}));
}

TEST_F(DamageFunctions, WithoutGameDataTheAmountIsDealtWhole) {
  // Without game data no factor is applied, so 30 takes exactly 30.
  data.reset();
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0));
  racer->health = 100.0f;
  SetHandle("racer", racer.Get());
  EXPECT_EQ(Calls("R(DamagePlayer(racer, 30))"), Texts{"true"});
  EXPECT_EQ(racer->health, 70.0f);
}

TEST_F(DamageFunctions, AnythingButARacerTakesNoDamageAndCountsAsAlive) {
  CPSmartPtr<CPGameObject> crate = new CPGameObject("crate");
  SetHandle("crate", crate.Get());
  int32_t word = 0;
  // A handle to a plain integer, which is not an object, stands for a handle that no longer names
  // a racer.
  SetHandle("stale", &word);
  // nil, a plain game object, the integer handle and a number all answer true, and no damage is
  // dealt.
  EXPECT_EQ(
      Calls("R(DamagePlayer(nil, 5), DamagePlayer(crate, 5), DamagePlayer(stale, 5), DamagePlayer(3, 5))"),
      (Texts{"true", "true", "true", "true"}));
  EXPECT_EQ(Run("KillPlayer(nil) KillPlayer(crate) KillPlayer(stale)"), "");
  // KillPlayer changes nothing on objects that are not racers and sends no messages.
  EXPECT_TRUE(crate->visible);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(DamageFunctions, KillPlayerHidesTheRacerParksItsBodyAndTakesItOutOfTheWorld) {
  CPSmartPtr<CPPhysicWorld> world = new CPPhysicWorld();
  world->Create();
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(3, 4, 1));
  racer->physicData = new CPPhysicData(racer.Get());
  racer->physicData->SetMassParams(1, 2, 4, 20);
  // The racer goes into the race world and also into the base world's list, because KillPlayer
  // takes it out of both.
  world->AddObject(racer.Get(), true, 0);
  static_cast<CPPhysicWorldBase*>(world.Get())->AddObject(racer.Get());
  ASSERT_TRUE(world->Contains(racer.Get()));
  ASSERT_NE(racer->physicData->rigidBody, nullptr);
  SetHandle("racer", racer.Get());

  EXPECT_EQ(Run("KillPlayer(racer)"), "");
  EXPECT_FALSE(racer->visible);
  EXPECT_FALSE(racer->collision);
  EXPECT_EQ(racer->physicData->rigidBody, nullptr);
  // The removed rigid body is kept in the world's retired list rather than dropped.
  EXPECT_EQ(world->GetRetiredBodies().size(), 1u);
  EXPECT_FALSE(world->Contains(racer.Get()));
  EXPECT_FALSE(racer->physicData->active);
  // A second kill finds nothing left to take out.
  EXPECT_EQ(Run("KillPlayer(racer)"), "");
  // The body is already gone, so nothing more is retired.
  EXPECT_EQ(world->GetRetiredBodies().size(), 1u);
}

TEST_F(DamageFunctions, KillPlayerWithoutABodyOrAWorldOnlyHidesTheRacer) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0));
  SetHandle("racer", racer.Get());
  // With no physic data and no world, only the visibility and collision flags change.
  EXPECT_EQ(Run("KillPlayer(racer)"), "");
  EXPECT_FALSE(racer->visible);
  EXPECT_FALSE(racer->collision);
}

}  // namespace
