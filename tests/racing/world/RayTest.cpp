// The race level's ray and sphere queries: the tree everywhere, the level's
// own lists only near the player, "quadlevels" turning the tree off, the
// hit point, the racers in list order, and the objects near a sphere.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelBranch.h"

#include "tests/racing/BoxedObject.h"

using gfx::D3DXVECTOR3;

namespace {

using Object = CPSmartPtr<CPGameObject>;

using racingtest::Boxed;

// Boxed gives the object a box of half size `half` around `at`, so a ray along +x stops on its
// near face at at.x - half: the rock at (30, 0, 0) stops a ray at 29.
Object Rock(const std::string& name, const D3DXVECTOR3& at, float half = 1.0f) {
  return Boxed(Object(new CPGameObject(name)), at, half);
}

// `distance` is the ray's length; HitsRacer cuts it down to the hit, as the 9 for a racer at x =
// 10 shows.
CPRayQuery Along(const D3DXVECTOR3& from, const D3DXVECTOR3& direction, float length) {
  CPRayQuery query;
  query.origin = from;
  query.direction = direction;
  query.distance = length;
  return query;
}

// Each test starts with a fresh level whose player, "me", has a box from -1 to 1 around the
// origin; nearness to the player is judged from there.
class LevelRay : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    level = std::make_unique<CPLevel>();
    level->player = Boxed(CPSmartPtr<CPPlayer>(new CPPlayer("me")), D3DXVECTOR3(0, 0, 0));
  }
  // The level goes first so the objects it holds are no longer referenced when the singletons are
  // released and the garbage passes run; the config is reset because cases set cfg::quadlevels.
  void TearDown() override {
    level.reset();
    ReleaseRaceSingletons();
    for (int i = 0; i < 4; ++i) CollectGarbage();
    cfg::ResetToDefaults();
    SetProgram(EProgram::Game);
  }

  // Build takes the objects, then Split(0) divides them into branches; rays and sphere queries
  // then search this tree.
  void BuildTree(const std::vector<Object>& objects) {
    level->branchTree = new CPLevelBranch();
    level->branchTree->Build(CPLevelBranch::ObjectList(objects.begin(), objects.end()));
    level->branchTree->Split(0);
  }

  std::unique_ptr<CPLevel> level;
};

// Far from the player only the tree is searched, so "far" at x = 50 is passed by; near it the
// objects and nitroPads lists are searched too; "other" in the tree lies off every ray.
TEST_F(LevelRay, TheListsCountOnlyNearThePlayerAndTheTreeEverywhere) {
  const Object inTree = Rock("tree", D3DXVECTOR3(30, 0, 0));
  BuildTree({inTree, Rock("other", D3DXVECTOR3(-30, 40, 0))});
  const Object far = Rock("far", D3DXVECTOR3(50, 0, 0));
  const Object near = Rock("near", D3DXVECTOR3(6, 0, 0));
  const Object pad = Rock("pad", D3DXVECTOR3(0, 6, 0));
  level->objects = {far, near};
  level->nitroPads = {pad};
  struct Case {
    const char* why;
    D3DXVECTOR3 from, direction;
    float length;
    bool hit;
    D3DXVECTOR3 end;
    CPGameObject* object;
  };
  const Case cases[] = {
      {"far from the player: the tree shortens it", D3DXVECTOR3(20, 0, 0), D3DXVECTOR3(1, 0, 0), 40, true,
       D3DXVECTOR3(29, 0, 0), inTree.Get()},
      {"far from the player: a listed object is not seen", D3DXVECTOR3(45, 0, 0), D3DXVECTOR3(1, 0, 0), 10,
       false, D3DXVECTOR3(55, 0, 0), nullptr},
      {"near the player: the first list", D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(1, 0, 0), 10, true,
       D3DXVECTOR3(5, 0, 0), near.Get()},
      {"near the player: the second list", D3DXVECTOR3(0, 2, 0), D3DXVECTOR3(0, 1, 0), 10, true,
       D3DXVECTOR3(0, 5, 0), pad.Get()},
      {"near, but missing everything", D3DXVECTOR3(2, -3, 0), D3DXVECTOR3(1, 0, 0), 10, false,
       D3DXVECTOR3(12, -3, 0), nullptr},
      // The square reaches 10 units out, the segment's middle counts with
      // its half extent: 4 + 5 + 10 = 19 is still near.
      {"the square's edge seen from the side", D3DXVECTOR3(-5, 0, 0), D3DXVECTOR3(1, 0, 0), 30, true,
       D3DXVECTOR3(5, 0, 0), near.Get()},
  };
  // A miss still writes `end`, as the point a whole ray length from the start (45 + 10 = 55);
  // `end` starts at (-1, -1, -1) so a case that left it alone would fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CPRayQuery query = Along(c.from, c.direction, c.length);
    D3DXVECTOR3 end(-1, -1, -1);
    EXPECT_EQ(level->CrossPlayerRay(query, end), c.hit);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(query.hitObject.Get(), c.object);
  }
}

// The ray starts inside the player's box and still sees past it. With quadlevels 0 the tree's rock
// at x = 3 stops it at 2; with 1 the tree is skipped and the listed rock at x = 8 stops it at 7.
TEST_F(LevelRay, WithQuadLevelsTheTreeIsNotAsked) {
  const Object inTree = Rock("tree", D3DXVECTOR3(3, 0, 0));
  BuildTree({inTree});
  const Object listed = Rock("listed", D3DXVECTOR3(8, 0, 0));
  level->objects = {listed};
  for (int32_t quad : {0, 1}) {
    SCOPED_TRACE(quad);
    cfg::quadlevels = quad;
    CPRayQuery query = Along(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 20);
    D3DXVECTOR3 end;
    EXPECT_TRUE(level->CrossPlayerRay(query, end));
    EXPECT_EQ(query.hitObject.Get(), quad ? listed.Get() : inTree.Get());
    EXPECT_EQ(end, D3DXVECTOR3(quad ? 7.0f : 2.0f, 0, 0));
  }
}

// The list holds the rock at x = 8 first and the one at x = 4 second; the second wins, at 3, so
// the whole list is searched and the shortest hit kept rather than the first.
TEST_F(LevelRay, EveryListedObjectIsTestedAndTheNearestWins) {
  const Object later = Rock("later", D3DXVECTOR3(4, 0, 0));
  const Object nearer = Rock("nearer", D3DXVECTOR3(8, 0, 0));
  level->objects = {nearer, later};
  CPRayQuery query = Along(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 20);
  // Started inside the player's own box: only the interface ray sees it.
  D3DXVECTOR3 end;
  EXPECT_TRUE(level->CrossPlayerRay(query, end));
  EXPECT_EQ(query.hitObject.Get(), later.Get());
  EXPECT_EQ(end, D3DXVECTOR3(3, 0, 0));
  CPRayQuery again = Along(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 20);
  // Unlike CrossPlayerRay, this ray counts the player, whose box it starts in, so the hit lies at
  // the start, distance 0.
  EXPECT_TRUE(level->CrossInterfaceRay(again, end));
  EXPECT_EQ(again.hitObject.Get(), level->player.Get());
  EXPECT_EQ(end, D3DXVECTOR3(0, 0, 0));
  // Ignoring the player, the interface ray finds the object again.
  CPRayQuery ignoring = Along(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 20);
  // The `ignored` object is left out of the search, so the ray goes on to the rock at x = 4.
  ignoring.ignored = level->player.Get();
  EXPECT_TRUE(level->CrossInterfaceRay(ignoring, end));
  EXPECT_EQ(ignoring.hitObject.Get(), later.Get());
}

// The racer at x = 10 is listed before the one at x = 5, yet it is the one reported: the first
// racer in list order whose box the ray meets wins, and the distance becomes 10 - 1 = 9.
TEST_F(LevelRay, HitsRacerTakesTheFirstRacerInListOrder) {
  const CPSmartPtr<CPPlayer> first =
      Boxed(CPSmartPtr<CPPlayer>(new CPPlayer("first")), D3DXVECTOR3(10, 0, 0));
  const CPSmartPtr<CPPlayer> second =
      Boxed(CPSmartPtr<CPPlayer>(new CPPlayer("second")), D3DXVECTOR3(5, 0, 0));
  const CPSmartPtr<CPPlayer> viewed =
      Boxed(CPSmartPtr<CPPlayer>(new CPPlayer("viewed")), D3DXVECTOR3(0, 5, 0));
  level->racers = {first, second};
  CPRayQuery query = Along(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 20);
  EXPECT_TRUE(level->HitsRacer(query));
  EXPECT_EQ(query.hitObject.Get(), first.Get()) << "the later, nearer racer is not tested";
  EXPECT_EQ(query.distance, 9.0f);

  // Straight up, no listed racer lies in the way; "viewed" at (0, 5, 0) is in no list and counts
  // only once viewedRacer names it.
  CPRayQuery up = Along(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0), 20);
  EXPECT_FALSE(level->HitsRacer(up)) << "no camera target";
  level->viewedRacer = viewed.Get();
  EXPECT_TRUE(level->HitsRacer(up));
  EXPECT_EQ(up.hitObject.Get(), viewed.Get());
  // Cleared so the level no longer points at `viewed` when that local is destroyed.
  level->viewedRacer = nullptr;
}

// The rock "tree" is in both the tree and the objects list, so near the player it is reported
// twice, once from each; the output order is tree, player, objects list, second list, grid cells.
TEST_F(LevelRay, CollectObjectsNearGathersTreePlayerListsAndGridCells) {
  const Object inTree = Rock("tree", D3DXVECTOR3(2, 0, 0));
  BuildTree({inTree});
  const Object listedNear = Rock("listedNear", D3DXVECTOR3(0, 2, 0));
  const Object listedFar = Rock("listedFar", D3DXVECTOR3(40, 0, 0));
  const Object pad = Rock("pad", D3DXVECTOR3(40, 2, 0));
  level->objects = {listedNear, listedFar, inTree};
  level->nitroPads = {pad};
  // The grid's size follows the level's width and height, so they are set before AllocateGrid.
  level->levelWidth = level->levelHeight = 100.0f;
  level->AllocateGrid();
  const Object cellNear = Rock("cellNear", D3DXVECTOR3(-2, 0, 0));
  const Object cellFar = Rock("cellFar", D3DXVECTOR3(40, -2, 0));
  level->AddToGrid(cellNear);
  level->AddToGrid(cellFar);

  // Names keep the order and the duplicates that the comparisons check.
  auto names = [&](const D3DXVECTOR3& centre, float radius) {
    std::vector<CPGameObject*> found;
    level->CollectObjectsNear(centre, radius, found);
    std::vector<std::string> out;
    for (CPGameObject* object : found) out.push_back(object->GetName());
    return out;
  };
  // Around the player: the tree's object (again from the first list), the
  // player, the listed object and the cell near it.
  EXPECT_EQ(names(D3DXVECTOR3(0, 0, 0), 3.0f),
            (std::vector<std::string>{"tree", "me", "listedNear", "tree", "cellNear"}));
  // Far from the player the first list and the grid cells are not looked
  // at; the second list always is.
  EXPECT_EQ(names(D3DXVECTOR3(40, 0, 0), 3.0f), (std::vector<std::string>{"pad"}));
  // With quadlevels on, the tree's entry drops out and the rest stays in the same order.
  cfg::quadlevels = 1;
  EXPECT_EQ(names(D3DXVECTOR3(0, 0, 0), 3.0f),
            (std::vector<std::string>{"me", "listedNear", "tree", "cellNear"}));
}

}  // namespace
