// The weapon, shot and bonus script functions: shots and explosions through
// the shot factory, the super weapon, bonus rolls, weapon cycling and the
// triggers, the arc shot, the sides still in the fight and the bonus list.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "racing/racer/PLightningShot.h"
#include "racing/racer/PShot.h"
#include "tests/engine/sound/SoundTestSupport.h"
#include "tests/racing/racer/RecordingShot.h"
#include "tests/racing/script/EnemyTestSupport.h"

namespace {

using enemytest::D3DXVECTOR3;
using enemytest::EnemyScriptTest;
using enemytest::Texts;
using racertest::LaunchLog;
using racertest::LaunchRecord;

// Fixture for the weapon, bonus and arc script functions. TearDown puts the bonus roll's clock
// back to win::timeGetTime before the base teardown, because the roll test pins it to PinnedClock
// and later tests would otherwise roll from the pinned second.
class WeaponFunctions : public EnemyScriptTest {
 protected:
  void TearDown() override {
    g_RacingBonusClock = win::timeGetTime;
    EnemyScriptTest::TearDown();
  }
  // A level whose shot factory records the launches of these templates.
  LaunchLog Recording(const std::vector<std::string>& templates) {
    // The level is made first so that GetShotFactory has a factory whose templates can be swapped
    // for recording ones; the returned log fills as scripts launch those names.
    MakeLevel();
    return racertest::RecordTemplates(*GetShotFactory(), templates);
  }
};

// Checks one recorded launch. Position is compared within 1e-5 because it can come through a
// rotation with float rounding, while direction is compared exactly. Damage -1 and a null owner
// and extra are what every launch in these tests carries.
void ExpectLaunch(const LaunchRecord& launch, const char* name, const D3DXVECTOR3& at,
                  const D3DXVECTOR3& direction) {
  EXPECT_EQ(launch.name, name);
  EXPECT_NEAR(launch.position.x, at.x, 1e-5f);
  EXPECT_NEAR(launch.position.y, at.y, 1e-5f);
  EXPECT_NEAR(launch.position.z, at.z, 1e-5f);
  EXPECT_EQ(launch.direction, direction);
  EXPECT_EQ(launch.damage, -1.0f);
  EXPECT_EQ(launch.owner, nullptr);
  EXPECT_EQ(launch.extra, nullptr);
}

// ---- Shots and explosions -----------------------------------------------------

TEST_F(WeaponFunctions, AShotLeavesFromTheOffsetInTheObjectsFrameUnlessTheRaceIsStopped) {
  // Both templates used below are recorded, so Shot and the two explosions land in the same log in
  // call order.
  LaunchLog log = Recording({"bullet", "boom"});
  CPSmartPtr<CPGameObject> gun = new CPGameObject("gun");
  gfx::D3DXQUATERNION quarter;
  const D3DXVECTOR3 up(0, 0, 1);
  // A quarter turn about z, so the offset (1, 0, 0.5) in the gun's frame becomes (0, 1, 0.5) in
  // the world. Added to the position (10, 0, 2), that gives the expected launch point (10, 1,
  // 2.5).
  gfx::D3DXQuaternionRotationAxis(&quarter, &up, 1.5707964f);
  gun->SetPosition(D3DXVECTOR3(10, 0, 2));
  gun->SetRotation(quarter);
  gun->UpdateTransform();
  SetHandle("gun", gun.Get());

  // Arguments after the offset are not used: the recorded direction is zero.
  ASSERT_EQ(Run("Shot('bullet', gun, 1, 0, 0.5, 'ignored')"), "");
  ASSERT_EQ(log->size(), 1u);
  ExpectLaunch(log->at(0), "bullet", D3DXVECTOR3(10, 1, 2.5f), D3DXVECTOR3(0, 0, 0));

  // With the race stopped, Shot launches nothing and the log stays at one entry.
  level->stopped = true;
  ASSERT_EQ(Run("Shot('bullet', gun, 1, 0, 0)"), "");
  EXPECT_EQ(log->size(), 1u);
  // Explosions go off whatever the race's state.
  ASSERT_EQ(Run("Explosion('boom', 1, 2, 3) DirectionalExplosion('boom', 4, 5, 6, 0, 0, 2)"), "");
  ASSERT_EQ(log->size(), 3u);
  ExpectLaunch(log->at(1), "boom", D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 0, 0));
  ExpectLaunch(log->at(2), "boom", D3DXVECTOR3(4, 5, 6), D3DXVECTOR3(0, 0, 2));

  level->stopped = false;
  // A nil object or an empty template name is skipped without an error. A non-string name is a Lua
  // argument error, and nothing is launched either way.
  ASSERT_EQ(Run("Shot('bullet', nil, 1, 0, 0) Shot('', gun, 0, 0, 0)"), "");
  EXPECT_EQ(log->size(), 3u);
  EXPECT_THAT(Run("Shot({}, gun, 0, 0, 0)"), ::testing::HasSubstr("bad argument #1"));
  EXPECT_EQ(log->size(), 3u);
}

// With two charges, one call launches the "super" template at the origin, takes one charge and
// sends one interface update. Of the next three calls only the first launches, leaving 0; the rest
// neither launch nor message. A negative count is left as it is and fires nothing.
TEST_F(WeaponFunctions, TheSuperWeaponSpendsOneChargeAndTellsTheDisplay) {
  LaunchLog log = Recording({"super"});
  data->activeCar.superWeaponCount = 2;
  ASSERT_EQ(Run("SmartBomb()"), "");
  ASSERT_EQ(log->size(), 1u);
  ExpectLaunch(log->at(0), "super", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(data->activeCar.superWeaponCount, 1);
  EXPECT_EQ(Sent(), Texts{"gamemenu>update_game_interface"});
  ASSERT_EQ(Run("SmartBomb() SmartBomb() SmartBomb()"), "");
  EXPECT_EQ(log->size(), 2u);
  EXPECT_EQ(data->activeCar.superWeaponCount, 0);
  EXPECT_EQ(Sent(), Texts{"gamemenu>update_game_interface"});
  data->activeCar.superWeaponCount = -3;
  ASSERT_EQ(Run("SmartBomb()"), "");
  EXPECT_EQ(log->size(), 2u);
  EXPECT_EQ(data->activeCar.superWeaponCount, -3);
}

// ---- Bonus rolls ------------------------------------------------------------------

// A clock second that seeds draws r1 and r2 as wanted (r2 < 0: any).
uint32_t SeedFor(int r1, int r2) {
  // Searches seeds upward from 1 until srand(seed) followed by two rand() % 100 draws gives r1 and
  // then r2. The loop only ends when such a seed is found, and the bonus roll is expected to make
  // the same two draws after seeding from its clock.
  for (uint32_t seed = 1;; ++seed) {
    win::srand(seed);
    const int first = win::rand() % 100, second = win::rand() % 100;
    if (first == r1 && (r2 < 0 || second == r2)) return seed;
  }
}

// The pinned clock's value, set per case to a seed from SeedFor, so SetBonus draws known numbers.
uint32_t g_PinnedClock = 0;
uint32_t PinnedClock() {
  return g_PinnedClock;
}

// The first draw passes when it is not above bonusChance times bonusChanceFactor: 50 passes and 51
// fails at factor 1, and 25 passes and 26 fails at 0.5. The second draw picks the share whose
// range holds it, with the lower end included and the upper excluded. So 29 gives nitro, 30 skips
// the empty ammo share and gives repair, and 95 is past 90 and gives nothing.
TEST_F(WeaponFunctions, ABonusRollDrawsTheChanceThenTheListFromThePinnedClock) {
  LaunchLog log = Recording({"nitro", "repair", "ammo"});
  g_RacingBonusClock = PinnedClock;
  SPCheckPoint checkpoint;
  checkpoint.bonusChance = 50;
  // "ammo" has an empty share and is never drawn.
  checkpoint.bonuses = {{"nitro", 0, 30}, {"ammo", 30, 30}, {"repair", 30, 90}};
  // Two checkpoints, so the third argument of SetBonus, 1, selects the second, which holds the
  // shares.
  data->checkPoints = {SPCheckPoint(), checkpoint};
  struct Case {
    const char* why;
    float factor;
    int r1, r2;
    const char* spawned;  // null: none
  };
  const Case cases[] = {
      {"the chance allows it: the first share", 1.0f, 50, 29, "nitro"},
      {"the chance allows it: past the empty share", 1.0f, 10, 30, "repair"},
      {"a draw above the chance", 1.0f, 51, 10, nullptr},
      {"a draw the list does not cover", 1.0f, 0, 95, nullptr},
      {"the factor scales the chance down", 0.5f, 25, 0, "nitro"},
      {"and the draw above it fails", 0.5f, 26, 0, nullptr},
      // 50 x 0 = 0: only a first draw of 0 is not above it.
      {"a chance of 0 still wins a draw of 0", 0.0f, 0, 40, "repair"},
      {"a chance of 0 loses every other draw", 0.0f, 1, 40, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    data->bonusChanceFactor = c.factor;
    g_PinnedClock = SeedFor(c.r1, c.r2);
    // The log is cleared each case so that size and emptiness reflect only this roll.
    log->clear();
    ASSERT_EQ(Run("SetBonus(3, -4, 1)"), "");
    if (c.spawned == nullptr) {
      EXPECT_TRUE(log->empty());
      continue;
    }
    ASSERT_EQ(log->size(), 1u);
    // The bonus is launched at (3, -4, 0), and the same vector is recorded as its direction.
    ExpectLaunch(log->at(0), c.spawned, D3DXVECTOR3(3, -4, 0), D3DXVECTOR3(3, -4, 0));
  }
}

// With one checkpoint only index 0 rolls, and a chance of 100 always launches. Indexes 1, -1 and
// 1e12 are outside the list and launch nothing without an error.
TEST_F(WeaponFunctions, ABonusRollAtACheckpointTheMissionLacksDoesNothing) {
  LaunchLog log = Recording({"nitro"});
  SPCheckPoint checkpoint;
  checkpoint.bonusChance = 100;
  checkpoint.bonuses = {{"nitro", 0, 100}};
  data->checkPoints = {checkpoint};
  ASSERT_EQ(Run("SetBonus(0, 0, 0)"), "");
  EXPECT_EQ(log->size(), 1u);
  ASSERT_EQ(Run("SetBonus(0, 0, 1) SetBonus(0, 0, -1) SetBonus(0, 0, 1e12)"), "");
  EXPECT_EQ(log->size(), 1u);
}

// ---- The sides still in the fight ----------------------------------------------------------

TEST_F(WeaponFunctions, ASideIsLeftWhileOneOfTheFirstFiveOpponentsOfItIsNotWrecked) {
  // Flag bit 1 puts a racer on the light side and bit 2 on the dark side, and a value with both
  // bits counts for both. A racer counts while its damage is below 100. Only the first five
  // opponents are looked at, so a dark racer in sixth place is not seen. Flags 4 and 8 belong to
  // neither side.
  struct Case {
    const char* why;
    std::vector<std::pair<int32_t, float>> racers;  // flags, damage
    Texts seen;                                     // IsLightLeft, IsDarkLeft
  };
  const Case cases[] = {
      {"nobody", {}, {"0", "0"}},
      {"one of each", {{1, 0}, {2, 99.9f}}, {"1", "1"}},
      {"a wreck at exactly 100", {{1, 100}, {2, 0}}, {"0", "1"}},
      {"only the sixth is dark", {{1, 0}, {0, 0}, {0, 0}, {0, 0}, {4, 0}, {2, 0}}, {"1", "0"}},
      {"both bits count for both sides", {{3, 50}}, {"1", "1"}},
      {"neutral racers are of no side", {{4, 0}, {8, 0}}, {"0", "0"}},
  };
  // Before any level is made, both functions answer 0 without an error.
  EXPECT_EQ(Calls("R(IsLightLeft(), IsDarkLeft())"), (Texts{"0", "0"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case gets a fresh level, so opponents from earlier cases are not counted.
    MakeLevel();
    for (const auto& [flags, damage] : c.racers) Opponent(D3DXVECTOR3(0, 0, 0), flags)->damage = damage;
    EXPECT_EQ(Calls("R(IsLightLeft(), IsDarkLeft())"), c.seen);
  }
}

// ---- The player's weapons -------------------------------------------------------------------

class WeaponCycling : public WeaponFunctions {
 protected:
  // Both sound names are mapped to one short tone and the audio is started, so GetSound finds them
  // and IsPlaying shows which one a cycling call started.
  void SetUp() override {
    WeaponFunctions::SetUp();
    folder.Write("Data/Sounds/tone.wav", soundtest::ToneWave(441, soundtest::kRate));
    folder.Write("Data/Sounds/Sounds.dat", "change_weapon;tone.wav\nundo_weapon;tone.wav\n");
    ASSERT_TRUE(output.Ok());
    ASSERT_EQ(audio->Init(nullptr), snd::DS_OK);
  }
  // Audio is torn down before the base fixture.
  void TearDown() override {
    audio.reset();
    WeaponFunctions::TearDown();
  }
  bool Playing(const char* sound) { return audio->GetSound(sound)->IsPlaying(); }

  soundtest::LoopbackOutput output;
  std::unique_ptr<CNAudio> audio = std::make_unique<CNAudio>();
};

// The walk wraps over three slots and skips empty ones. From -1, or from a slot outside the three
// such as 7, Next lands on the first filled slot and Prev on the last. undo_weapon plays when the
// slot ends where it began; change_weapon plays otherwise, including a move from 0 to -1 when no
// slot is filled.
TEST_F(WeaponCycling, TheSlotStepsToTheNextFilledWeaponAndSaysWhetherItChanged) {
  struct Case {
    const char* slots;  // filled slots marked x
    int32_t from;
    const char* call;
    int32_t to;
    const char* sound;
  };
  const Case cases[] = {
      {".x.", 1, "SetNextWeapon", 1, "undo_weapon"},
      {".x.", 1, "SetPrevWeapon", 1, "undo_weapon"},
      {".x.", -1, "SetNextWeapon", 1, "change_weapon"},
      {"x.x", 0, "SetNextWeapon", 2, "change_weapon"},
      {"x.x", 2, "SetNextWeapon", 0, "change_weapon"},
      {"x.x", 0, "SetPrevWeapon", 2, "change_weapon"},
      {"xxx", 1, "SetPrevWeapon", 0, "change_weapon"},
      {"xxx", -1, "SetPrevWeapon", 2, "change_weapon"},
      {"xxx", -1, "SetNextWeapon", 0, "change_weapon"},
      {"...", 0, "SetNextWeapon", -1, "change_weapon"},
      {"...", -1, "SetPrevWeapon", -1, "undo_weapon"},
      // A slot a script broke walks as from no slot.
      {"x..", 7, "SetPrevWeapon", 0, "change_weapon"},
  };
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  SetHandle("racer", racer.Get());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.slots + " from " + std::to_string(c.from));
    for (int i = 0; i < 3; ++i) data->activeCar.weapons[i] = c.slots[i] == 'x' ? "mgun" : "";
    racer->currentSlot = c.from;
    // Both sounds are stopped before each call, so Playing reflects only that call.
    for (const char* sound : {"change_weapon", "undo_weapon"}) audio->GetSound(sound)->Stop();
    ASSERT_EQ(Run(std::string(c.call) + "(racer)"), "");
    EXPECT_EQ(racer->currentSlot, c.to);
    EXPECT_TRUE(Playing(c.sound));
    EXPECT_FALSE(Playing(std::string(c.sound) == "undo_weapon" ? "change_weapon" : "undo_weapon"));
  }
  // Without a racer nothing moves or sounds.
  for (const char* sound : {"change_weapon", "undo_weapon"}) audio->GetSound(sound)->Stop();
  ASSERT_EQ(Run("SetNextWeapon(nil) SetPrevWeapon(nil)"), "");
  EXPECT_FALSE(Playing("change_weapon"));
  EXPECT_FALSE(Playing("undo_weapon"));
}

// This fixture loads no sounds, yet Prev from slot 0 still wraps to slot 2. It takes the racer's
// child named after the weapon as its model and sets the gun kind for the weapon info named
// "mgun".
TEST_F(WeaponFunctions, CyclingWithoutSoundsStillSwitchesTheWeapon) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  CPSmartPtr<CPGameObject> model = new CPGameObject("mgun");
  racer->AddChild(model);
  SPWeaponInfo gun;
  gun.name = "mgun";
  data->weapons.Add(gun);
  data->activeCar.weapons[2] = "mgun";
  racer->currentSlot = 0;
  SetHandle("racer", racer.Get());
  ASSERT_EQ(Run("SetPrevWeapon(racer)"), "");
  EXPECT_EQ(racer->currentSlot, 2);
  EXPECT_EQ(racer->weaponModel.Get(), model.Get());
  EXPECT_EQ(racer->weaponKind, CPPlayer::WEAPON_GUN);
}

// SetCurrentWeapon picks the racer's child of that name as the model and does not touch the slot.
// An unknown name clears the model, a non-string name is an argument error, and a nil racer is
// ignored.
TEST_F(WeaponFunctions, SetCurrentWeaponShowsAChildModelAndKeepsTheSlot) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  CPSmartPtr<CPGameObject> model = new CPGameObject("plasma");
  racer->AddChild(model);
  racer->currentSlot = 1;
  SetHandle("racer", racer.Get());
  ASSERT_EQ(Run("SetCurrentWeapon(racer, 'plasma')"), "");
  EXPECT_EQ(racer->weaponModel.Get(), model.Get());
  EXPECT_EQ(racer->currentSlot, 1);
  ASSERT_EQ(Run("SetCurrentWeapon(racer, 'nothing')"), "");
  EXPECT_EQ(racer->weaponModel.Get(), nullptr);
  EXPECT_THAT(Run("SetCurrentWeapon(racer, {})"), ::testing::HasSubstr("bad argument #2"));
  EXPECT_EQ(Run("SetCurrentWeapon(nil, 'plasma')"), "");
}

// SetShot holds the trigger only for a Lua-true value (so 1 counts), on a slot other than -1, with
// a weapon that is not empty. Otherwise it releases the trigger.
TEST_F(WeaponFunctions, TheTriggersHoldOnlyWhenTheWeaponCanFire) {
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  SetHandle("racer", racer.Get());
  struct Case {
    const char* held;
    int32_t slot;
    bool empty;
    bool trigger;
  };
  for (const Case& c :
       {Case{"true", 0, false, true}, Case{"1", 2, false, true}, Case{"true", -1, false, false},
        Case{"true", 1, true, false}, Case{"false", 1, false, false}, Case{"nil", 0, false, false}}) {
    SCOPED_TRACE(std::string(c.held) + " slot " + std::to_string(c.slot));
    racer->currentSlot = c.slot;
    racer->weaponEmpty = c.empty;
    // A refusal lets go of a trigger held before.
    racer->trigger = !c.trigger;
    ASSERT_EQ(Run(std::string("SetShot(racer, ") + c.held + ")"), "");
    EXPECT_EQ(racer->trigger, c.trigger);
  }
  // Pressing the flame thrower's trigger makes the next update burn.
  racer->currentSlot = 0;
  racer->weaponEmpty = false;
  racer->flameTickTimer = 0.15f;
  ASSERT_EQ(Run("SetShot(racer, true)"), "");
  EXPECT_EQ(racer->flameTickTimer, 0.15f);
  racer->weaponKind = CPPlayer::WEAPON_FLAME;
  ASSERT_EQ(Run("SetShot(racer, false)"), "");
  EXPECT_EQ(racer->flameTickTimer, 0.15f);
  ASSERT_EQ(Run("SetShot(racer, true)"), "");
  EXPECT_EQ(racer->flameTickTimer, 0.0f);

  struct Mine {
    bool held, installed, empty, trigger;
  };
  // The mine trigger holds only when pressed with a mine installed that is not empty. Starting
  // from the opposite value shows that each call writes it.
  for (const Mine& m : {Mine{true, true, false, true}, Mine{true, false, false, false},
                        Mine{true, true, true, false}, Mine{false, true, false, false}}) {
    racer->mineInstalled = m.installed;
    racer->mineEmpty = m.empty;
    racer->mineTrigger = !m.trigger;
    ASSERT_EQ(Run(std::string("SetMineShot(racer, ") + (m.held ? "true" : "false") + ")"), "");
    EXPECT_EQ(racer->mineTrigger, m.trigger);
  }
  // Nil racers are ignored by both trigger functions, and PlayerShot runs on the racer without an
  // error.
  EXPECT_EQ(Run("SetShot(nil, true) SetMineShot(nil, true) PlayerShot(racer)"), "");
}

// Without a level, and with a level but no player, SetWeaponPos does nothing and raises no error.
// Once a player exists, it sets the aim point to the three numbers.
TEST_F(WeaponFunctions, SetWeaponPosAimsThePlayersWeapon) {
  EXPECT_EQ(Run("SetWeaponPos(1, 2, 3, nil)"), "");
  MakeLevel();
  level->player = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  EXPECT_EQ(Run("SetWeaponPos(1, 2, 3, nil)"), "");
  EXPECT_EQ(level->player->aimPoint, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(Run("DrawLine(0, 0, 0, 1, 1, 1)"), "");
}

// ---- The bonus list ------------------------------------------------------------------------

TEST_F(WeaponFunctions, TheBonusListKeepsOrderValuesAndItsObjects) {
  // AddBonus appends {object, value} entries in call order. Each one holds a reference to its
  // object, a nil object still makes an entry, and the value is cut to an integer (7.9 becomes 7).
  CPSmartPtr<CPGameObject> crate = new CPGameObject("crate");
  CPSmartPtr<CPGameObject> barrel = new CPGameObject("barrel");
  SetHandle("crate", crate.Get());
  SetHandle("barrel", barrel.Get());
  // The reference count with only the test's smart pointers and handles, to measure what the list
  // adds.
  const int32_t alone = crate->GetRefCount();
  ASSERT_EQ(Run("AddBonus(crate, 5) AddBonus(barrel, 6) AddBonus(crate, 7.9) AddBonus(nil, 1)"), "");
  EXPECT_EQ(crate->GetRefCount(), alone + 2);
  const char* list =
      "local t = GetBonusList() R(GetBonusesCount(), table.getn(t)) "
      "for i = 1, table.getn(t) do R(t[i][1] == crate, t[i][1] == barrel, t[i][2]) end";
  EXPECT_EQ(Calls(list), (Texts{"4", "4", "true", "false", "5", "false", "true", "6", "true", "false", "7",
                                "false", "false", "1"}));
  // Only the first entry of the object goes.
  ASSERT_EQ(Run("EraseBonus(crate) EraseBonus(nil)"), "");
  EXPECT_EQ(crate->GetRefCount(), alone + 1);
  EXPECT_EQ(Calls(list),
            (Texts{"3", "3", "false", "true", "6", "true", "false", "7", "false", "false", "1"}));
  ASSERT_EQ(Run("EraseBonus(barrel) EraseBonus(barrel)"), "");
  EXPECT_EQ(Calls("R(GetBonusesCount())"), Texts{"2"});
  // ClearBonuses empties the list and releases each object, so the crate is back to its starting
  // count.
  ASSERT_EQ(Run("ClearBonuses()"), "");
  EXPECT_EQ(crate->GetRefCount(), alone);
  EXPECT_EQ(Calls("local t = GetBonusList() R(GetBonusesCount(), next(t))"), (Texts{"0", "nil"}));
}

// bonusCounter goes up for every AddBonus, nil entries included, and down only when an EraseBonus
// actually removes an entry. ClearBonuses leaves it alone, and data->Reset zeroes it and empties
// the objects.
TEST_F(WeaponFunctions, TheBonusCounterCountsWhatAddBonusAndEraseBonusChange) {
  CPSmartPtr<CPGameObject> crate = new CPGameObject("crate");
  CPSmartPtr<CPGameObject> barrel = new CPGameObject("barrel");
  SetHandle("crate", crate.Get());
  SetHandle("barrel", barrel.Get());
  struct Step {
    const char* script;
    int32_t counter;
  };
  const Step steps[] = {
      {"AddBonus(crate, 5)", 1},  {"AddBonus(crate, 7) AddBonus(nil, 1)", 3},  // an empty entry counts too
      {"EraseBonus(crate)", 2},   {"EraseBonus(barrel)", 2},                   // no entry holds it
      {"EraseBonus(nil)", 2},     {"EraseBonus(crate) EraseBonus(crate)", 1},
      {"ClearBonuses()", 1},  // only erasing counts down
      {"AddBonus(barrel, 2)", 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.script);
    ASSERT_EQ(Run(step.script), "");
    EXPECT_EQ(data->bonusCounter, step.counter);
  }
  data->Reset();
  EXPECT_EQ(data->bonusCounter, 0);
  EXPECT_TRUE(data->bonusObjects.empty());
}

// ---- The arc shot ------------------------------------------------------------

TEST_F(WeaponFunctions, StartLightingMakesALaunchedArcHeldForTheScript) {
  // StartLighting launches an arc with fixed arc settings whatever the weapon name; only the name
  // and the start and direction come from the call.
  ASSERT_EQ(Run("arc = StartLighting('bolt', 1, 2, 3, 0, 2, 0)"), "");
  CPLightningShot* arc = Global<CPLightningShot>("arc");
  ASSERT_NE(arc, nullptr);
  ASSERT_TRUE(CPObject::IsLive(arc));
  EXPECT_EQ(arc->GetWeaponName(), "bolt");
  EXPECT_EQ(arc->GetName(), "CPShot");
  EXPECT_EQ(arc->GetSpeed(), 10.0f);
  EXPECT_EQ(arc->GetArcDamage(), 10.0f);
  EXPECT_EQ(arc->GetHalfWidth(), 1.5f);
  EXPECT_EQ(arc->GetTexture(), "razlom.dds");
  EXPECT_EQ(arc->GetEffect(), "light_nofog.fx");
  EXPECT_EQ(arc->GetMaterialFlags(), 103);
  EXPECT_EQ(arc->GetHitEffect(), "sparks");
  EXPECT_EQ(arc->GetSoundSpec(), "morvald.wav");
  EXPECT_FALSE(arc->IsSound2D());
  EXPECT_EQ(arc->GetStartPoint(), D3DXVECTOR3(1, 2, 3));
  // The direction of growth is kept as given, not normalised.
  EXPECT_EQ(arc->GetLaunchDirection(), D3DXVECTOR3(0, 2, 0));
  // The script's reference is the only one left.
  arc->Release();
  // Once the script's reference is collected the arc is destroyed, which IsLive then reports.
  CollectGarbage();
  EXPECT_FALSE(CPObject::IsLive(arc));
}

// Speed 10 times a frame delta of 0.1 is one unit a frame. The "sparks" template, the arc's hit
// effect, is recorded so the strike can launch it. UpdateTrasser answers 1 while growing; on a hit
// it answers 0 and returns the struck racer as a second value.
TEST_F(WeaponFunctions, UpdateTrasserGrowsTheArcUntilItStrikesARacer) {
  MakeLevel();
  racertest::RecordTemplates(*GetShotFactory(), {"sparks"});
  CPSmartPtr<CPPlayer> target = Opponent(D3DXVECTOR3(4.5f, 0, 0), RACER_GRENVARD);
  g_FrameDelta = 0.1f;
  SetHandle("target", target.Get());
  ASSERT_EQ(Run("arc = StartLighting('bolt', 0, 0, 0, 1, 0, 0)"), "");
  CPLightningShot* arc = Global<CPLightningShot>("arc");
  // One unit a frame: the head reaches the box (x from 3.5) on the fourth.
  EXPECT_EQ(Calls("for i = 1, 3 do R(UpdateTrasser(arc)) end"), (Texts{"1", "1", "1"}));
  EXPECT_EQ(arc->GetHead(), D3DXVECTOR3(3, 0, 0));
  EXPECT_EQ(Calls("local status, struck = UpdateTrasser(arc) R(status, struck == target)"),
            (Texts{"0", "true"}));
  arc->Release();
}

// Speed 10 times 0.5 is 5 units a frame along y. After four frames the arc has grown 20; the fifth
// and later calls answer -1. A nil argument, or an object that is not an arc, also answers -1.
TEST_F(WeaponFunctions, UpdateTrasserReportsTheEndOfGrowthAndNoArc) {
  g_FrameDelta = 0.5f;
  ASSERT_EQ(Run("arc = StartLighting('bolt', 0, 0, 0, 0, 1, 0)"), "");
  CPLightningShot* arc = Global<CPLightningShot>("arc");
  // 5 units a frame: grown 20 after four, past it on the fifth.
  EXPECT_EQ(Calls("for i = 1, 6 do R(UpdateTrasser(arc)) end"), (Texts{"1", "1", "1", "1", "-1", "-1"}));
  EXPECT_EQ(Calls("R(UpdateTrasser(nil))"), Texts{"-1"});
  CPSmartPtr<CPGameObject> crate = new CPGameObject("crate");
  SetHandle("crate", crate.Get());
  EXPECT_EQ(Calls("R(UpdateTrasser(crate))"), Texts{"-1"});
  arc->Release();
}

}  // namespace
