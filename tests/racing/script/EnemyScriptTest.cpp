// The AI, enemy and damage script functions: what they give without a
// level, the nearest racer of each side and its ties, picking rays from the
// player and from the screen, the radar, the health bar, where enemies come
// in and which, abilities and mana, and the car names of the scripts.
#include <gmock/gmock.h>

#include <cmath>
#include <string>

#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PPhysicData.h"
#include "game/PEnemyDatabase.h"
#include "racing/physics/PCar.h"
#include "racing/world/PCamera.h"
#include "racing/world/PKitBody.h"
#include "racing/world/PPhysicWorld.h"
#include "tests/racing/BoxedObject.h"
#include "tests/racing/script/EnemyTestSupport.h"

namespace {

using enemytest::D3DXVECTOR3;
using enemytest::EnemyScriptTest;
using enemytest::Texts;

class EnemyFunctions : public EnemyScriptTest {
 protected:
  // The level camera's first view at the eye, looking at the target, with
  // a vertical field of view of 1 radian.
  CPPerspectiveCamera& View(const D3DXVECTOR3& eye, const D3DXVECTOR3& target,
                            const D3DXVECTOR3& up = D3DXVECTOR3(0, 0, 1)) {
    level->camera = new CPCamera();
    CPSmartPtr<CPPerspectiveCamera> view = level->camera->GetView();
    view->m_vEye = eye;
    view->m_vTarget = target;
    view->m_vUp = up;
    view->m_fFieldOfView = 1.0f;
    view->m_fNear = 1.0f;
    view->m_fFar = 1000.0f;
    // Both flags are set so that Update rebuilds the view and projection matrices from the new
    // eye, target and lens.
    view->m_bViewChanged = view->m_bProjectionChanged = true;
    view->Update();
    return *view;
  }
};

double Number(const std::string& text) {
  return std::stod(text);
}

// ---- Without a level ------------------------------------------------------------

TEST_F(EnemyFunctions, WithoutALevelEachFunctionGivesItsFallback) {
  struct Case {
    const char* code;
    Texts seen;
  };
  // CrossPlayerRay without a level still reports not free, with 0 and the direction of (3, 4)
  // normalised in float precision. IsDead counts as dead, there is no damage message, and AddEnemy
  // returns nothing even after SetAbilitiesCount.
  const Case cases[] = {
      {"R(GetAICount())", {"0"}},
      {"R(select('#', GetAIPositions()))", {"0"}},
      {"R(select('#', GetNearestLumvardPlayer(0, 0, 0, true)))", {"0"}},
      {"R(select('#', GetNearestGrenvardPlayer(0, 0, 0)))", {"0"}},
      {"R(select('#', CheckIntersection(0, 0, 0, 5)))", {"0"}},
      {"R(CrossPlayerRay(1, 2, 3, 0, 3, 4))", {"false", "0", "0.60000002384186", "0.80000001192093"}},
      {"local hit, object, x, y, z = CrossInterfaceRay(0.5, 0.5) R(hit, object == nil, x, y, z)",
       {"false", "false", "0", "0", "0"}},
      {"R(select('#', GetHelthBarCoord(nil)))", {"0"}},
      {"R(select('#', ActivateAbilities()))", {"0"}},
      {"R(select('#', GetPlayerDamage()))", {"0"}},
      {"R(select('#', GetAIDamage('bmw_i745')))", {"0"}},
      {"R(select('#', IsPlayerDead()), select('#', IsPlayerDead('uaz_469')))", {"0", "0"}},
      {"R(IsDead(), IsDamageMsg())", {"true", "false"}},
      {"R(select('#', GetPositionForEnemy('a', 1, 1, 0, 0)))", {"0"}},
      {"R(select('#', GetEnemyType(1, true)))", {"0"}},
      {"SetAbilitiesCount(3) R(select('#', AddEnemy('a', 1, 2)))", {"0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Calls(c.code), c.seen);
  }
}

// ---- The nearest racer of a side ------------------------------------------------------

TEST_F(EnemyFunctions, TheNearestRacerOfASideAndItsTies) {
  struct Racer {
    D3DXVECTOR3 at;
    // Flags 1 are the light side (Lumvard) and 2 the dark side (Grenvard), 3 has both bits, 4 is
    // neutral, and 0 is no side. damage 100 and above counts as wrecked for the light side.
    int32_t flags;
    float damage;
  };
  struct Case {
    const char* why;
    std::vector<Racer> racers;
    // The viewed racer; flags 0 for one of no side.
    Racer viewed;
    const char* call;
    // The index of the racer chosen (-1 the viewed racer, -2 none) and the
    // distance.
    int chosen;
    float distance;
  };
  const D3DXVECTOR3 o(0, 0, 0);
  // In the "sixth" cases the racers at the origin have flags 0, so they never count. This leaves
  // the first and the sixth as the only candidates: at distance 90 and at distance 1.
  const Case cases[] = {
      {"a later computer racer at the same distance wins",
       {{{3, 4, 0}, 1, 0}, {{0, 0, 5}, 1, 0}},
       {{0, 30, 0}, 1, 0},
       "GetNearestLumvardPlayer(0, 0, 0)",
       1,
       5},
      {"the viewed racer must be strictly nearer",
       {{{3, 4, 0}, 1, 0}},
       {{-5, 0, 0}, 1, 0},
       "GetNearestLumvardPlayer(0, 0, 0)",
       0,
       5},
      {"a nearer viewed racer wins, wrecked or not",
       {{{3, 4, 0}, 1, 0}},
       {{-4, 0, 0}, 1, 100},
       "GetNearestLumvardPlayer(0, 0, 0)",
       -1,
       4},
      {"a wrecked light racer does not count",
       {{{3, 4, 0}, 1, 100}, {{6, 8, 0}, 1, 99.9f}},
       {o, 0, 0},
       "GetNearestLumvardPlayer(0, 0, 0)",
       1,
       10},
      {"the sixth racer counts only with all",
       {{{0, 90, 0}, 1, 0}, {o, 0, 0}, {o, 0, 0}, {o, 0, 0}, {o, 0, 0}, {{1, 0, 0}, 1, 0}},
       {o, 0, 0},
       "GetNearestLumvardPlayer(0, 0, 0)",
       0,
       90},
      {"with all, the sixth and the neutral count",
       {{{0, 90, 0}, 1, 0}, {{0, 50, 0}, 4, 0}, {o, 0, 0}, {o, 0, 0}, {o, 0, 0}, {{0, 70, 0}, 1, 0}},
       {o, 0, 0},
       "GetNearestLumvardPlayer(0, 0, 0, true)",
       1,
       50},
      {"a neutral racer without all does not count",
       {{{0, 2, 0}, 4, 0}},
       {o, 0, 0},
       "GetNearestLumvardPlayer(0, 0, 0)",
       -2,
       0},
      {"both side bits count for either side",
       {{{0, 0, 2}, 3, 0}},
       {o, 0, 0},
       "GetNearestGrenvardPlayer(0, 0, 0)",
       0,
       2},
      {"the dark side counts wrecked racers",
       {{{0, 7, 0}, 2, 150}, {{0, 9, 0}, 2, 0}},
       {o, 0, 0},
       "GetNearestGrenvardPlayer(0, 0, 0)",
       0,
       7},
      {"the dark viewed racer must be strictly nearer",
       {{{0, 7, 0}, 2, 0}},
       {{7, 0, 0}, 2, 0},
       "GetNearestGrenvardPlayer(0, 0, 0)",
       0,
       7},
      {"the dark side has no all: the sixth never counts",
       {{{0, 90, 0}, 2, 0}, {o, 0, 0}, {o, 0, 0}, {o, 0, 0}, {o, 0, 0}, {{1, 0, 0}, 2, 0}},
       {o, 0, 0},
       "GetNearestGrenvardPlayer(0, 0, 0, true)",
       0,
       90},
      {"nobody within 10000", {{{10001, 0, 0}, 2, 0}}, {o, 0, 0}, "GetNearestGrenvardPlayer(0, 0, 0)", -2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MakeLevel();
    std::vector<CPSmartPtr<CPPlayer>> made;
    for (const Racer& r : c.racers) {
      made.push_back(Opponent(r.at, r.flags));
      made.back()->damage = r.damage;
    }
    CPSmartPtr<CPPlayer> viewed = Viewed(c.viewed.at, c.viewed.flags);
    viewed->damage = c.viewed.damage;
    // -1 maps to the viewed racer, an index of 0 or more maps to that opponent, and -2 maps to
    // none.
    const CPPlayer* expected = c.chosen == -1 ? viewed.Get() : c.chosen >= 0 ? made[c.chosen].Get() : nullptr;
    SetHandle("expected", expected);
    // The chunk calls the function twice: once to keep its values and once to count them. If a
    // racer came back, it records whether that racer is the expected one, and the distance.
    const Texts seen = Calls(std::string("local x, y, z, racer, d = ") + c.call + " R(select('#', " + c.call +
                             ")) " + "if racer then R(racer == expected, d) end");
    if (expected == nullptr) {
      EXPECT_EQ(seen, Texts{"0"});
      continue;
    }
    ASSERT_EQ(seen.size(), 3u);
    // Five values: x, y, z, the racer and its distance.
    EXPECT_EQ(seen[0], "5");
    EXPECT_EQ(seen[1], "true");
    EXPECT_NEAR(Number(seen[2]), c.distance, 1e-4);
  }
}

TEST_F(EnemyFunctions, TheNearestRacerComesWithItsPosition) {
  MakeLevel();
  Opponent(D3DXVECTOR3(1, 2, 3), RACER_GRENVARD);
  // The search starts at (1, 2, 0), but the racer's own position (1, 2, 3) is returned.
  EXPECT_EQ(Calls("local x, y, z = GetNearestGrenvardPlayer(1, 2, 0) R(x, y, z)"), (Texts{"1", "2", "3"}));
}

// ---- Counting and the sides' state ----------------------------------------------------------

TEST_F(EnemyFunctions, GetAICountCountsTheComputerRacers) {
  MakeLevel();
  EXPECT_EQ(Calls("R(GetAICount())"), Texts{"0"});
  // Five light opponents and one neutral one; the viewed racer below is not counted, so the count
  // is 6.
  for (int i = 0; i < 6; ++i) Opponent(D3DXVECTOR3(0, 0, 0), i < 5 ? RACER_LUMVARD : RACER_NEUTRAL);
  Viewed(D3DXVECTOR3(0, 0, 0));
  // A stale value on the script's stack is not the answer.
  EXPECT_EQ(Calls("R(GetAICount(99))"), Texts{"6"});
}

TEST_F(EnemyFunctions, CarNamesMapToRacerNamesForDamageAndDeath) {
  MakeLevel();
  Opponent(D3DXVECTOR3(0, 0, 0), RACER_GRENVARD, "bmw")->damage = 40.0f;
  Opponent(D3DXVECTOR3(0, 0, 0), RACER_LUMVARD, "uaz")->damage = 100.0f;
  Opponent(D3DXVECTOR3(0, 0, 0), RACER_LUMVARD, "uaz")->damage = 10.0f;
  Opponent(D3DXVECTOR3(0, 0, 0), RACER_LUMVARD, "zil_130")->damage = 70.0f;
  // The viewed racer's damage of 120 is what IsPlayerDead() and GetPlayerDamage() without a name
  // read.
  Viewed(D3DXVECTOR3(0, 0, 0), RACER_PLAYER, "volswagen_toureg")->damage = 120.0f;
  struct Case {
    const char* code;
    Texts seen;
  };
  // IsPlayerDead is true at damage 100 and 120 and false at 40, so a racer counts as dead from 100
  // on.
  const Case cases[] = {
      {"R(GetAIDamage('bmw_i745'), IsPlayerDead('bmw_i745'))", {"40", "false"}},
      // The first racer of the name answers.
      {"R(GetAIDamage('uaz_469'), IsPlayerDead('uaz_469'))", {"100", "true"}},
      // Not a script name: used as it stands ("zil_130" means "zil_130_").
      {"R(GetAIDamage('zil_130'), GetAIDamage('uaz'))", {"0", "100"}},
      // No computer racer of the name: the viewed racer answers for its own.
      {"R(GetAIDamage('volk_t'), IsPlayerDead('volk_t'))", {"0", "true"}},
      {"R(IsPlayerDead('audi_tt'), IsPlayerDead(), GetPlayerDamage())", {"false", "true", "120"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Calls(c.code), c.seen);
  }
}

TEST_F(EnemyFunctions, IsDeadAndIsDamageMsgFollowTheRaceState) {
  MakeLevel();
  // With no viewed racer, IsDead answers true.
  EXPECT_EQ(Calls("R(IsDead(), IsDamageMsg())"), (Texts{"true", "false"}));
  CPSmartPtr<CPPlayer> viewed = Viewed(D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(Calls("R(IsDead())"), Texts{"false"});
  viewed->wrecked = true;
  EXPECT_EQ(Calls("R(IsDead())"), Texts{"true"});
  level->gameOver = true;
  EXPECT_EQ(Calls("R(IsDamageMsg())"), Texts{"true"});
  // A new player replaces the old one, so defeatAnnounced starts out false before it is set.
  level->player = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  level->gameOver = false;
  EXPECT_EQ(Calls("R(IsDamageMsg())"), Texts{"false"});
  level->player->defeatAnnounced = true;
  EXPECT_EQ(Calls("R(IsDamageMsg())"), Texts{"true"});
}

TEST_F(EnemyFunctions, AbilitiesAndManaAreTruncatedIntoTheirOwners) {
  MakeLevel();
  CPSmartPtr<CPPlayer> viewed = Viewed(D3DXVECTOR3(0, 0, 0));
  CPSmartPtr<CPPlayer> other = Opponent(D3DXVECTOR3(0, 0, 0), RACER_GRENVARD);
  SetHandle("other", other.Get());
  // Fractions are truncated toward zero: 3.9 becomes 3, 5.5 becomes 5, -2.7 becomes -2 and 7.9
  // becomes 7. ActivateAbilities returns the count, then the maximum.
  EXPECT_EQ(Calls("SetAbilitiesCount(3.9) SetMaxAbilityCount(5.5) R(ActivateAbilities())"),
            (Texts{"3", "5"}));
  EXPECT_EQ(viewed->abilities, 3);
  EXPECT_EQ(Calls("SetAbilitiesCountAI(other, -2.7) R(ActivateAbilitiesAI(other))"), Texts{"-2"});
  EXPECT_EQ(other->abilities, -2);
  EXPECT_EQ(Calls("SetPlayerMana(7.9) R(GetPlayerMana())"), Texts{"7"});
  // No racer: nothing happens and nothing comes back.
  EXPECT_EQ(Calls("SetAbilitiesCountAI(nil, 4) R(select('#', ActivateAbilitiesAI(nil)))"), Texts{"0"});
  EXPECT_EQ(viewed->abilities, 3);
}

TEST_F(EnemyFunctions, GetEnemyDataGivesTheRecordInTheOrderOfItsLineAndNeedsAString) {
  // Without a database, as in the launcher: every name answers as unknown.
  EXPECT_EQ(Calls("R(GetEnemyData('drone'))"), (Texts{"0", "", "0", "", ""}));

  CPEnemyDatabase database;
  // The line "drone 1.5;mesh_a;20;shot_b;boom;3".
  database.GetEnemyData("drone") = SPEnemyData{1.5f, 20.0f, "shot_b", "mesh_a", "boom", 3};
  EXPECT_EQ(Calls("R(GetEnemyData('drone'))"), (Texts{"1.5", "mesh_a", "20", "shot_b", "boom"}));
  // An unknown name is added with an empty record; a number is its text.
  EXPECT_EQ(Calls("R(GetEnemyData(12))"), (Texts{"0", "", "0", "", ""}));
  // The unknown name "12" is added to the database next to "drone", which makes two records.
  EXPECT_EQ(database.GetCount(), 2u);
  // A table argument, or no argument at all, raises a Lua argument error.
  EXPECT_THAT(Run("GetEnemyData({})"), ::testing::HasSubstr("bad argument #1"));
  EXPECT_THAT(Run("GetEnemyData()"), ::testing::HasSubstr("bad argument #1"));
}

// ---- Rays ---------------------------------------------------------------------------------------

TEST_F(EnemyFunctions, CrossPlayerRayIsFreeWithTheWholeVectorOrBlockedWithItsDirection) {
  MakeLevel();
  level->player = Racer(D3DXVECTOR3(0, 0, 0), RACER_PLAYER);
  // The rock stands at (6, 0, 0) on the x axis. A ray along x from the y = 3 line misses it; a ray
  // from (2, 0, 0) is blocked.
  CPSmartPtr<CPGameObject> rock =
      racingtest::Boxed(CPSmartPtr<CPGameObject>(new CPGameObject("rock")), D3DXVECTOR3(6, 0, 0));
  level->objects = {rock};
  EXPECT_EQ(Calls("R(CrossPlayerRay(0, 3, 0, 8, 0, 0))"), (Texts{"true", "8", "0", "0"}));
  // When the ray is blocked, the unit direction (1, 0, 0) comes back instead of the whole vector.
  EXPECT_EQ(Calls("R(CrossPlayerRay(2, 0, 0, 8, 0, 0))"), (Texts{"false", "1", "0", "0"}));
  // Too short to reach the rock.
  EXPECT_EQ(Calls("R(CrossPlayerRay(2, 0, 0, 2.5, 0, 0))"), (Texts{"true", "2.5", "0", "0"}));
  // A zero vector has no direction to go.
  EXPECT_EQ(Calls("R(CrossPlayerRay(2, 0, 0, 0, 0, 0))"), (Texts{"true", "0", "0", "0"}));
}

TEST_F(EnemyFunctions, CrossInterfaceRayPicksThroughTheScreenAndMeetsTheGround) {
  MakeLevel();
  level->player = Racer(D3DXVECTOR3(5, 0, 0), RACER_PLAYER);
  CPSmartPtr<CPGameObject> rock =
      racingtest::Boxed(CPSmartPtr<CPGameObject>(new CPGameObject("rock")), D3DXVECTOR3(0, 0, 0));
  level->objects = {rock};
  SetHandle("rock", rock.Get());
  // The eye is 50 above the origin, looking straight down with +y up, so the middle of the screen
  // sees the rock at the origin.
  const CPPerspectiveCamera& view = View(D3DXVECTOR3(0, 0, 50), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
  Texts seen =
      Calls("local hit, object, x, y, z = CrossInterfaceRay(0.5, 0.5) R(hit, object == rock, x, y, z)");
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], "true");
  EXPECT_EQ(seen[1], "true");
  EXPECT_NEAR(Number(seen[2]), 0.0, 1e-3);
  EXPECT_NEAR(Number(seen[3]), 0.0, 1e-3);
  EXPECT_EQ(seen[4], "0");

  // A quarter of the screen right and up: the ground point under that part
  // of the picture, and nothing hit there.
  const double half = std::tan(view.m_fFieldOfView / 2) * 50.0;
  seen = Calls("local hit, object, x, y, z = CrossInterfaceRay(0.75, 0.25) R(hit, object, x, y)");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], "false");
  // A miss returns a null userdata rather than nil.
  EXPECT_EQ(seen[1], "userdata: (nil)");
  // The sign of x is not checked, because looking down with +y up can mirror the picture.
  EXPECT_NEAR(std::fabs(Number(seen[2])), 0.5 * half * 640.0 / 480.0, 1e-2);
  EXPECT_NEAR(Number(seen[3]), 0.5 * half, 1e-2);
}

// ---- The radar and the health bar -----------------------------------------------------------

TEST_F(EnemyFunctions, RadarDotsTurnWithTheCameraAndLeaveTheScreenOutsideTheRadar) {
  MakeLevel();
  level->levelWidth = 1000.0f;
  level->levelHeight = 400.0f;
  // The viewed racer is at (100, 50). Each position in the cases is compared with it: (110, 30) is
  // 10 right and 20 down, which at 0.5 pixel per unit gives the dot (531 + 5, 100 + 10) = (536,
  // 110).
  Viewed(D3DXVECTOR3(100, 50, 0), RACER_LUMVARD);
  level->camera = new CPCamera();
  struct Case {
    const char* why;
    float heading;
    std::pair<float, float> position;
    float x, y;
  };
  // 500 pixels for 1000 units; the radar's centre at (640 - 109, 100).
  const Case cases[] = {
      {"unturned", 1.5707964f, {110, 30}, 536, 110},
      {"turned half round", 1.5707964f + 3.1415927f, {110, 30}, 526, 90},
      {"left of the radar: off the screen", 1.5707964f, {-300, 50}, 690, 100},
      {"below the radar: off the screen", 1.5707964f, {100, -160}, 690, 205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    level->camera->SetHeading(c.heading);
    data->racerPositions.Clear();
    data->racerPositions["0"] = c.position;
    const Texts seen = Calls("local n, t = GetAIPositions() R(n, t[1], t[2], t[3], t[4])");
    ASSERT_EQ(seen.size(), 5u);
    // Each racer adds three values to the table, so one entry gives n = 3.
    EXPECT_EQ(seen[0], "3");
    EXPECT_NEAR(Number(seen[1]), c.x, 1e-3);
    EXPECT_NEAR(Number(seen[2]), c.y, 1e-3);
    // The race rules key the map by index, never by a car name.
    EXPECT_EQ(seen[3], "false");
    EXPECT_EQ(seen[4], "nil");
  }
  data->racerPositions.Clear();
  EXPECT_EQ(Calls("local n, t = GetAIPositions() R(n, next(t))"), (Texts{"0", "nil"}));
  data->racerPositions["1"] = {0, 0};
  data->racerPositions["2"] = {0, 0};
  // After the clear, the keys "1" and "2" give two racers and six values.
  EXPECT_EQ(Calls("local n, t = GetAIPositions() R(n, table.getn(t))"), (Texts{"6", "6"}));
}

TEST_F(EnemyFunctions, TheHealthBarStandsAtTheTopLeftOfTheRacerInSight) {
  MakeLevel();
  // The camera is 20 behind and 5 above the origin, looking at it, so a racer at the origin is in
  // sight. Racers 40 behind, or 30 aside and near the eye, are not.
  View(D3DXVECTOR3(0, -20, 5), D3DXVECTOR3(0, 0, 0));
  CPSmartPtr<CPPlayer> ahead = Racer(D3DXVECTOR3(0, 0, 0), RACER_GRENVARD);
  ahead->damage = 50.0f;
  CPSmartPtr<CPPlayer> right = Racer(D3DXVECTOR3(4, 0, 0), RACER_GRENVARD);
  CPSmartPtr<CPPlayer> behind = Racer(D3DXVECTOR3(0, -40, 0), RACER_GRENVARD);
  CPSmartPtr<CPPlayer> aside = Racer(D3DXVECTOR3(30, -18, 0), RACER_GRENVARD);
  SetHandle("ahead", ahead.Get());
  SetHandle("right", right.Get());
  SetHandle("behind", behind.Get());
  SetHandle("aside", aside.Get());

  Texts seen = Calls("R(GetHelthBarCoord(ahead))");
  ASSERT_EQ(seen.size(), 3u);
  const double x = Number(seen[0]), y = Number(seen[1]);
  // The box's left edge is left of the screen's middle, its top above it.
  EXPECT_GT(x, 0.0);
  EXPECT_LT(x, 320.0);
  EXPECT_GT(y, 0.0);
  EXPECT_LT(y, 240.0);
  // The racer with damage 50 gets half the length that the undamaged racer below gets.
  EXPECT_NEAR(Number(seen[2]), 50 * 0.47001317, 1e-4);
  seen = Calls("R(GetHelthBarCoord(right))");
  ASSERT_EQ(seen.size(), 3u);
  // Seen from -y with z up the picture is mirrored; the bar moves aside
  // with the racer either way.
  EXPECT_GT(std::fabs(Number(seen[0]) - x), 20.0);
  EXPECT_NEAR(Number(seen[1]), y, 1e-3);
  EXPECT_NEAR(Number(seen[2]), 47.001317, 1e-4);

  for (const char* hidden : {"behind", "aside", "nil"}) {
    SCOPED_TRACE(hidden);
    // A racer out of sight, or nil, gets the off-screen place (-100, -100) and length 0.
    EXPECT_EQ(Calls(std::string("R(GetHelthBarCoord(") + hidden + "))"), (Texts{"-100", "-100", "0"}));
  }
}

// ---- Where enemies come in, and which -------------------------------------------------------

TEST_F(EnemyFunctions, FixedPlacementTakesThePointOffsetByTwoInsideTheArea) {
  MakeLevel();
  level->levelWidth = 200.0f;
  level->levelHeight = 100.0f;
  Viewed(D3DXVECTOR3(0, 0, 0));
  // Accepted: |X| <= 80 and |Y| <= 30.
  EXPECT_EQ(Calls("R(GetPositionForEnemy('a', 1, 'fixed', 10, 20))"), (Texts{"true", "12", "22"}));
  EXPECT_EQ(Calls("R(GetPositionForEnemy('a', 1, 0, 78, -32))"), (Texts{"true", "80", "-30"}));
  // 78.5 + 2 = 80.5 is outside |X| <= 80; the point is refused, but its coordinates still come
  // back.
  EXPECT_EQ(Calls("R(GetPositionForEnemy('a', 1, 0, 78.5, 0))"), (Texts{"false", "80.5", "2"}));
  EXPECT_EQ(Calls("R(GetPositionForEnemy('a', 1, 0, 0, 29))"), (Texts{"false", "2", "31"}));
}

TEST_F(EnemyFunctions, EnemiesComeInAheadOfAMovingRacerOrOnTheSquareAroundIt) {
  MakeLevel();
  level->levelWidth = 1000.0f;
  level->levelHeight = 1000.0f;
  const D3DXVECTOR3 at(100, -50, 0);
  Viewed(at);
  for (float speed : {0.0f, 10.0f}) {
    SCOPED_TRACE(speed);
    // At speed 0, every point lies on the square of half-side 20 around the racer. At 10, most lie
    // 20 ahead towards -y.
    level->viewedSpeed = speed;
    int ahead = 0;
    for (int i = 0; i < 40; ++i) {
      const Texts seen = Calls("R(GetPositionForEnemy('a', 1, nil, 0, 0))");
      ASSERT_EQ(seen.size(), 3u);
      EXPECT_EQ(seen[0], "true");
      const double dx = Number(seen[1]) - at.x, dy = Number(seen[2]) - at.y;
      const bool onSquare = (std::fabs(std::fabs(dx) - 20) < 1e-4 && std::fabs(dy) <= 20) ||
                            (std::fabs(std::fabs(dy) - 20) < 1e-4 && std::fabs(dx) <= 20);
      // Ahead: 20 away towards -y, at most a quarter turn's spread aside.
      const bool isAhead = std::fabs(std::hypot(dx, dy) - 20) < 1e-3 && dy < -19 && std::fabs(dx) <= 5;
      EXPECT_TRUE(onSquare || isAhead) << dx << ", " << dy;
      if (isAhead && !onSquare) ++ahead;
    }
    // The test splits the two speeds at 2; a moving racer must put more than half of its 40
    // enemies ahead.
    if (speed > 2.0f)
      EXPECT_GT(ahead, 20);
    else
      EXPECT_EQ(ahead, 0);
  }
}

TEST_F(EnemyFunctions, AnEnemyNearTheBorderIsRefusedAfterTwoTries) {
  MakeLevel();
  level->levelWidth = 60.0f;
  level->levelHeight = 60.0f;
  // The accepted area is 10 across: no point 20 from its centre is in it.
  Viewed(D3DXVECTOR3(0, 0, 0));
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Calls("R((GetPositionForEnemy('a', 1, nil, 0, 0)))"), Texts{"false"});
}

TEST_F(EnemyFunctions, EnemyTypeComesFromANearSourceOrFromTheCheckpoint) {
  MakeLevel();
  Viewed(D3DXVECTOR3(10, 0, 0));
  // Each source covers draws 0 to 100 with one name, so its name is always chosen.
  auto source = [](float x, bool active, const char* name) {
    SPEnemySource s;
    s.position[0] = x;
    s.active = active;
    s.names = {{name, 0, 100}};
    return s;
  };
  // From the racer: 25 (not near), 30 but inactive, 40 (not near), 30.
  data->enemySources["2"] = {source(35, true, "edge"), source(-20, false, "asleep"), source(50, true, "far"),
                             source(40, true, "near")};
  SPCheckPoint first, second;
  first.enemies = {{"walker", 0, 100}};
  second.enemies = {{"flyer", 0, 50}};
  data->checkPoints = {first, second};

  // With true, only active sources count, and "near" at x = 40 wins. With false, the inactive
  // "asleep" at x = -20 is taken. Either way the result is the name, true, and the source's x and
  // y.
  EXPECT_EQ(Calls("R(GetEnemyType(2, true))"), (Texts{"near", "true", "40", "0"}));
  EXPECT_EQ(Calls("R(GetEnemyType(2, false))"), (Texts{"asleep", "true", "-20", "0"}));
  // No source near: the checkpoint's list, at the racer.
  EXPECT_EQ(Calls("R(GetEnemyType(1, true))"), (Texts{"walker", "false", "10", "0"}));
  data->enemySources["2"] = {source(35, true, "edge")};
  // 1.7 is truncated to checkpoint 1.
  EXPECT_EQ(Calls("R(GetEnemyType(1.7, true))"), (Texts{"walker", "false", "10", "0"}));
  // A list that covers only half the draws gives "" for the rest.
  Texts names;
  // With only the far source left, checkpoint 2 draws from a list that covers 0 to 50, so some
  // draws find no name.
  for (int i = 0; i < 30; ++i) names.push_back(Calls("R((GetEnemyType(2, true)))").at(0));
  EXPECT_THAT(names, ::testing::Contains("flyer"));
  EXPECT_THAT(names, ::testing::Contains(""));
  EXPECT_THAT(names, ::testing::Each(::testing::AnyOf("flyer", "")));
  // A checkpoint the mission lacks gives nothing.
  for (const char* n : {"0", "3", "-1"}) {
    SCOPED_TRACE(n);
    // There are two checkpoints, numbered from 1, so 0, 3 and -1 are outside them.
    EXPECT_EQ(Calls(std::string("R(select('#', GetEnemyType(") + n + ", true)))"), Texts{"0"});
  }
}

// ---- The side push ---------------------------------------------------------------------------

class SidePush : public EnemyFunctions {
 protected:
  static constexpr float kMass = 1000.0f;

  // The physics world is created before the level, so that racers can be added to it.
  void SetUp() override {
    EnemyFunctions::SetUp();
    world = new CPPhysicWorld();
    world->Create();
    MakeLevel();
  }
  void TearDown() override {
    // The racers and the level are released before the world they were added to.
    racers.clear();
    level.reset();
    world = nullptr;
    EnemyFunctions::TearDown();
  }
  // A racer of mass 1000 with a kit body and a car moving at the velocity.
  CPSmartPtr<CPPlayer> CarRacer(const D3DXVECTOR3& at, int32_t flags, const D3DXVECTOR3& velocity,
                                bool viewed) {
    CPSmartPtr<CPPlayer> racer = viewed ? Viewed(at, flags) : Opponent(at, flags);
    racer->physicData = new CPPhysicData(racer.Get());
    racer->physicData->SetMassParams(2.0f, 4.0f, 1.5f, kMass);
    racer->physicData->AddBox(D3DXVECTOR3(0, 0, 0), gfx::D3DXQUATERNION(0, 0, 0, 1), 2.0f, 4.0f, 1.5f, kMass);
    // A body is created only after the racer is in the world. The car's velocity is what
    // CheckIntersection reads as the racer's motion; the rigid body itself starts at rest.
    world->AddObject(racer.Get(), true, CPPhysicWorld::kCarMaterial);
    racer->physicData->CreateBody();
    CPSmartPtr<CPCar> car = new CPCar(racer.Get());
    car->velocity = velocity;
    racer->SetCar(CPSmartPtr<CPAbstractObject>(car.Get()));
    return racer;
  }
  // The rigid body's velocity is read after the push. Racers that were not pushed stay at 0.
  static D3DXVECTOR3 Velocity(const CPPlayer& racer) {
    const phys::Vec3 v = CPKitBody::RigidBodyOf(racer.physicData.Get())->GetVelocity();
    return D3DXVECTOR3(v.x, v.y, v.z);
  }

  CPSmartPtr<CPPhysicWorld> world;
};

TEST_F(SidePush, DarkRacersWithinTheRadiusAreBrakedAgainstTheirOwnMotion) {
  const D3DXVECTOR3 moving(3, 4, 0);
  struct Racer {
    const char* why;
    D3DXVECTOR3 at;
    int32_t flags;
    D3DXVECTOR3 velocity;
    bool viewed;
    bool pushed;
  };
  // The centre (0, 0) with radius 10, compared in the ground plane.
  const Racer cases[] = {
      {"the dark viewed racer", {6, 8, 0}, RACER_GRENVARD | RACER_PLAYER, moving, true, true},
      {"a dark opponent, high above", {0, -10, 50}, RACER_GRENVARD, moving, false, true},
      {"a light opponent", {1, 0, 0}, RACER_LUMVARD, moving, false, false},
      {"a dark opponent outside", {7.1f, 7.1f, 0}, RACER_GRENVARD, moving, false, false},
      {"a still dark opponent", {0, 1, 0}, RACER_GRENVARD, {0, 0, 0.0005f}, false, false},
      {"the fifth opponent", {0, 3, 0}, RACER_GRENVARD, moving, false, true},
      {"the sixth opponent", {0, 4, 0}, RACER_GRENVARD, moving, false, false},
  };
  std::vector<CPSmartPtr<CPPlayer>> made;
  for (const Racer& r : cases) made.push_back(CarRacer(r.at, r.flags, r.velocity, r.viewed));
  // level->racers holds the six opponents; the viewed racer is not among them.
  ASSERT_EQ(level->racers.size(), 6u);
  ASSERT_EQ(Run("CheckIntersection(0, 0, 1000, 10)"), "");
  // 72 against the unit motion (0.6, 0.8) on a mass of 1000.
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(cases[i].why);
    const D3DXVECTOR3 v = Velocity(*made[i]);
    // An impulse of 72 on a mass of 1000 changes the velocity by 0.072 against the motion (0.6,
    // 0.8), which gives (-0.0432, -0.0576).
    EXPECT_NEAR(v.x, cases[i].pushed ? -0.0432f : 0.0f, 1e-5f);
    EXPECT_NEAR(v.y, cases[i].pushed ? -0.0576f : 0.0f, 1e-5f);
  }
}

}  // namespace
