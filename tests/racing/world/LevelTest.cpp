// The race level: its starting values and singletons, the start positions
// on a ring of path lines, the moving-backwards test, stopping a full and an
// empty level, releasing the traffic, the level light, the object grid, the
// computer drivers' records and the lap times of the game data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PKernel.h"
#include "engine/kernel/PObjUpdater.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSpline.h"
#include "engine/sky/VertexObject.h"
#include "platform/physics/Physics.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/racer/PShot.h"
#include "racing/world/PAIDriver.h"
#include "racing/world/PCamera.h"
#include "racing/world/PKitBody.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelBranch.h"
#include "racing/world/PPhysicWorld.h"
#include "tests/racing/world/PathTestSupport.h"
#include "tests/support/TempFolder.h"

using gfx::D3DXVECTOR3;

namespace {

// Pi in float, used for headings and their half-turns.
constexpr float kPi = 3.1415927f;

class Level : public ::testing::Test {
 protected:
  // Each test starts in the launcher program with default config values and a new level, which
  // installs the race singletons.
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    level = std::make_unique<CPLevel>();
  }
  // The level goes first, then the singletons, then four garbage passes. Defaults and the Game
  // program are restored so that later tests start as before.
  void TearDown() override {
    level.reset();
    ReleaseRaceSingletons();
    for (int i = 0; i < 4; ++i) CollectGarbage();
    cfg::ResetToDefaults();
    SetProgram(EProgram::Game);
  }

  // A path of six lines along +x from the origin (the file's chord of 75
  // units measures 67.5 and gives six whole lines of 10.5), the line
  // centres moved to x = 0, 10, ..., 50.
  CPSmartPtr<CPSpline> SixLinePath() {
    CPSmartPtr<CPSpline> spline = racingtest::StraightSixLinePath(folder);
    // Centres at whole numbers, so that equal distances are equal exactly.
    for (size_t i = 0; i < spline->GetLines().size(); ++i)
      spline->GetLines()[i]->centre = D3DXVECTOR3(10.0f * static_cast<float>(i), 0, 0);
    return spline;
  }

  D3DXVECTOR3 Centre(size_t line) const { return level->pathSpline->GetLines()[line]->centre; }

  // A player named "racer" at the given position, with its transform updated so that its world
  // matrix matches.
  CPSmartPtr<CPPlayer> Racer(const D3DXVECTOR3& at, int32_t flags = 0) {
    CPSmartPtr<CPPlayer> racer = new CPPlayer("racer");
    racer->flags = flags;
    racer->SetPosition(at);
    racer->UpdateTransform();
    return racer;
  }

  testsupport::TempFolder folder;
  std::unique_ptr<CPLevel> level;
};

TEST_F(Level, ANewLevelHasItsStartingValuesAndTheRaceSingletons) {
  EXPECT_EQ(GetLevel(), level.get());
  EXPECT_EQ(g_pSkyLevelLight, &level->light);
  EXPECT_EQ(level->GetDescription(), "CPLevel");
  EXPECT_EQ(level->carPrefix, "zil_130_");
  EXPECT_EQ(level->levelWidth, 10.0f);
  EXPECT_EQ(level->activeDistance, 7.0f);
  EXPECT_EQ(level->cameraFov, 50.0f);
  EXPECT_TRUE(level->demoMode);
  EXPECT_TRUE(level->trafficActive);
  // Twenty racer slots, all zero, before any start positions are set.
  EXPECT_EQ(level->racerNode, std::vector<int32_t>(20, 0));
  EXPECT_EQ(level->GetLevelIndex(), 0);
  level->SetCarPrefix("uaz");
  EXPECT_EQ(level->carPrefix, "uaz");

  ASSERT_NE(GetAIDriverPool(), nullptr);
  ASSERT_NE(GetShotFactory(), nullptr);
  // A second level keeps the same singletons; they outlive the levels.
  CPAIDriverPool* pool = GetAIDriverPool();
  level = std::make_unique<CPLevel>();
  EXPECT_EQ(GetAIDriverPool(), pool);
  level.reset();
  EXPECT_EQ(GetLevel(), nullptr);
  EXPECT_EQ(g_pSkyLevelLight, nullptr);
  EXPECT_EQ(GetAIDriverPool(), pool);
  ReleaseRaceSingletons();
  CollectGarbage();
  EXPECT_EQ(GetAIDriverPool(), nullptr);
  EXPECT_EQ(GetShotFactory(), nullptr);
}

TEST_F(Level, IsPlayerMovingBackwards) {
  struct Case {
    float track, heading;
    bool reversed, backwards;
  };
  // Backwards means the heading differs from the track direction by more than about a quarter
  // turn: 1.57 apart is forward, 1.58 or -1.58 is backwards. reversed turns the track half round,
  // so heading 0 on track 0 is backwards and on track pi it is forward. Headings are compared
  // after reduction, so 6 + 4 pi matches 6. A NaN track direction counts as forward.
  for (const Case& c :
       {Case{1.0f, 1.0f, false, false}, Case{0.5f, 0.5f + kPi, false, true}, Case{0.0f, 1.57f, false, false},
        Case{0.0f, 1.58f, false, true}, Case{0.0f, -1.58f, false, true}, Case{0.0f, 0.0f, true, true},
        Case{kPi, 0.0f, true, false}, Case{6.0f, 6.0f + 4.0f * kPi, false, false},
        Case{std::numeric_limits<float>::quiet_NaN(), 0.0f, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.track << " " << c.heading << " " << c.reversed);
    level->trackDirection = c.track;
    level->viewedHeading = c.heading;
    level->reversed = c.reversed;
    EXPECT_EQ(level->IsPlayerMovingBackwards(), c.backwards);
  }
  // A heading far out of range is reduced without stepping forever.
  level->trackDirection = 0.0f;
  level->viewedHeading = 1e20f;
  // Only termination is checked here; the result is not.
  level->IsPlayerMovingBackwards();
}

TEST_F(Level, StartPositionsWalkTheRingAndTakeTheNearestNodes) {
  level->pathSpline = SixLinePath();
  const auto& lines = level->pathSpline->GetLines();
  // The player half way between lines 1 and 2: the later node wins.
  level->player = Racer(D3DXVECTOR3(15, 3, 0));
  level->startPoint = Centre(4) + D3DXVECTOR3(1, -2, 0);
  level->startLine = D3DXVECTOR3(0, 8, 5);
  // Seven computer racers, the second one neutral, each on line i % 6.
  for (int i = 0; i < 7; ++i)
    level->racers.push_back(
        Racer(Centre(static_cast<size_t>(i % 6)), i == 1 ? RACER_NEUTRAL : RACER_LUMVARD));
  level->racerNode[5] = -7;
  level->playerProgress = 9;
  level->racerCursorIndex = 4;

  // The walk follows `next` from the first line: the driving order, against
  // the building order.
  level->InitRacePositions();
  ASSERT_EQ(level->pathNodes.size(), 6u);
  const size_t order[] = {0, 5, 4, 3, 2, 1};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(level->pathNodes[i], lines[order[i]].get());
  EXPECT_EQ(level->playerNode, 5);  // line 1
  EXPECT_EQ(level->startNode, 2);   // line 4
  EXPECT_EQ(level->startLine.z, 0.0f);
  EXPECT_EQ(level->playerProgress, 0);
  EXPECT_EQ(std::vector<int32_t>(level->racerNode.begin(), level->racerNode.begin() + 6),
            (std::vector<int32_t>{0, 4, 3, 2, 1, -7}));
  EXPECT_EQ(level->racerCursorIndex, 0);

  // Reversed: the walk still starts at the first line and follows
  // `previous`, in building order; of the two equal nodes, line 2 now comes
  // later.
  level->reversed = true;
  level->InitRacePositions();
  ASSERT_EQ(level->pathNodes.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(level->pathNodes[i], lines[i].get());
  EXPECT_EQ(level->playerNode, 2);
  EXPECT_EQ(level->racerNode[0], 0);
  EXPECT_EQ(level->racerNode[1], 2);  // racer 2 on line 2

  // Nobody farther than the search (316 units) has a nearest node.
  level->player->SetPosition(D3DXVECTOR3(0, 400, 0));
  level->InitRacePositions();
  EXPECT_EQ(level->playerNode, -1);
}

TEST_F(Level, TheLapWalkRunsTheWayTheLineAnglesPoint) {
  // On a closed track every step of the race's walk goes the way its line's
  // angle points (the other way on a reversed track, whose racers face the
  // angle turned half round).
  level->pathSpline = racingtest::ClosedSquarePath();
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    level->reversed = reversed;
    level->InitRacePositions();
    const auto& nodes = level->pathNodes;
    ASSERT_EQ(nodes.size(), level->pathSpline->GetLines().size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      SCOPED_TRACE(i);
      const CPLine* line = nodes[i];
      const D3DXVECTOR3 step = nodes[(i + 1) % nodes.size()]->centre - line->centre;
      const float heading = line->angle + (reversed ? kPi : 0.0f);
      // The step to the next node must have a positive component along the heading: (cos, sin) of
      // the line's angle, plus pi when reversed.
      EXPECT_GT(std::cos(heading) * step.x + std::sin(heading) * step.y, 0.0f);
    }
  }
}

TEST_F(Level, StartPositionsWithoutPathOrPlayerLeaveThemEmpty) {
  level->racers.push_back(Racer(D3DXVECTOR3(0, 0, 0)));
  // Without path or player the call still sets the first slot to -1.
  level->InitRacePositions();
  EXPECT_TRUE(level->pathNodes.empty());
  EXPECT_EQ(level->playerNode, -1);
  EXPECT_EQ(level->startNode, -1);
  EXPECT_EQ(level->racerNode[0], -1);
  // After a stop the slots are there again.
  level->Stop();
  // Stop empties racerNode (StoppingAFullLevel checks this); the next InitRacePositions brings
  // back all 20 slots.
  level->InitRacePositions();
  EXPECT_EQ(level->racerNode.size(), 20u);
}

TEST_F(Level, StoppingAFullLevelLetsEverythingGo) {
  CPGameDataManager data;
  // levelStarted is set so that Stop can be seen clearing it.
  data.levelStarted = true;
  CPKernel kernel;
  CPSmartPtr<CPPhysicWorld> world = new CPPhysicWorld();
  // The physics world, the driver pool and the race task run as kernel tasks, so Stop ending them
  // shows up as IsDead.
  kernel.AddTask(CPSmartPtr<CPTask>(world.Get()));
  CPAIDriverPool* pool = GetAIDriverPool();
  kernel.AddTask(CPSmartPtr<CPTask>(pool));

  level->pathSpline = SixLinePath();
  level->leftSpline = SixLinePath();
  level->rightSpline = SixLinePath();
  level->levelMesh = new CPGameObject("track");
  level->levelMesh->AddToScene(200);
  for (int i = 0; i < 3; ++i) {
    CPSmartPtr<CPGameObject> object = new CPGameObject("rock");
    object->AddToScene(200);
    level->objects.push_back(object);
  }
  level->racers.push_back(Racer(D3DXVECTOR3(0, 0, 0)));
  level->racers.back()->AddToScene(200);
  level->player = Racer(D3DXVECTOR3(10, 0, 0), RACER_PLAYER);
  level->player->AddToScene(200);
  level->viewedRacer = level->player.Get();
  level->ghostCar = new CPGameObject("ghost");
  CPSmartPtr<CPGameObject> moving = new CPGameObject("barrel");
  moving->staticGeometry = false;
  moving->AddToScene(200);
  level->branchTree = new CPLevelBranch();
  level->branchTree->Build({moving});
  level->raceTask = new CPObjUpdater();
  level->raceTask->SetCallback(level.get(), &CPLevel::Update);
  kernel.AddTask(CPSmartPtr<CPTask>(level->raceTask.Get()));
  // A second reference to the race task, so it can still be checked after the level lets its own
  // go.
  CPSmartPtr<CPObjUpdater> raceTask = level->raceTask;
  level->AllocateGrid();
  // One opponent aims at the player and one traffic car exists, so Stop has drivers to release.
  pool->opponents.push_back(new AI_Vehicle());
  pool->opponents.back()->target = level->player;
  pool->traffic.push_back(new AI_Vehicle());
  level->InitRacePositions();
  ASSERT_FALSE(level->pathNodes.empty());

  level->Stop();
  EXPECT_FALSE(level->trafficActive);
  EXPECT_FALSE(level->levelMesh->IsInScene());
  EXPECT_FALSE(level->pathSpline || level->leftSpline || level->rightSpline);
  EXPECT_TRUE(level->pathNodes.empty());
  EXPECT_TRUE(level->racerNode.empty());
  EXPECT_TRUE(level->racerProgress.empty());
  EXPECT_FALSE(level->timeRunning);
  EXPECT_TRUE(level->objects.empty());
  EXPECT_TRUE(level->racers.empty());
  EXPECT_TRUE(pool->opponents.empty() && pool->traffic.empty());
  EXPECT_TRUE(pool->IsDead());
  EXPECT_TRUE(world->IsDead());
  EXPECT_FALSE(moving->IsInScene());
  EXPECT_FALSE(level->branchTree);
  EXPECT_FALSE(level->ghostCar);
  EXPECT_FALSE(level->raceTask);
  EXPECT_TRUE(raceTask->IsDead());
  EXPECT_TRUE(level->stopped);
  EXPECT_TRUE(level->grid.empty());
  EXPECT_FALSE(level->player);
  EXPECT_EQ(level->viewedRacer, nullptr);
  EXPECT_FALSE(data.levelStarted);
  // The kernel drops the stopped tasks in its next pass.
  kernel.KillAllTasks();
}

TEST_F(Level, StoppingAnEmptyLevelSkipsWhatIsNotThere) {
  // The singletons are released first, so Stop runs with no driver pool. A second Stop then shows
  // that a stopped level takes another call.
  ReleaseRaceSingletons();
  level->Stop();
  EXPECT_TRUE(level->stopped);
  EXPECT_FALSE(level->trafficActive);
  level->Stop();
  EXPECT_TRUE(level->stopped);
}

TEST_F(Level, ActivatingTrafficStandsTheNeutralCarsStillAtHeightThree) {
  phys::Simulator simulator(phys::SizeInfo{}, phys::Vec3{0, 0, -9.8f, 0});
  std::vector<std::unique_ptr<CPKitBody>> bodies;
  for (int i = 0; i < 7; ++i) {
    CPSmartPtr<CPPlayer> racer =
        Racer(D3DXVECTOR3(10.0f * static_cast<float>(i), 5, 40), i < 5 ? 1 : RACER_NEUTRAL);
    racer->visible = false;
    racer->physicData = new CPPhysicData(racer.Get());
    phys::RigidBody* body = simulator.CreateRigidBody();
    body->SetPos(phys::Vec3{10.0f * static_cast<float>(i), 5, 40, 0});
    body->SetVelocity(phys::Vec3{3, 4, 5, 0});
    body->SetAngularMomentum(phys::Vec3{1, 1, 1, 0});
    body->Active(false);
    bodies.push_back(std::make_unique<CPKitBody>(body));
    racer->physicData->rigidBody = bodies.back().get();
    level->racers.push_back(racer);
  }
  // trafficTotal = 2 matches the two neutral cars, and the pool starts disabled.
  GetAIDriverPool()->trafficTotal = 2;
  GetAIDriverPool()->trafficEnabled = false;
  level->trafficActive = false;

  level->ActivateTraffic();
  EXPECT_TRUE(level->trafficActive);
  EXPECT_TRUE(GetAIDriverPool()->trafficEnabled);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    CPPlayer& racer = *level->racers[static_cast<size_t>(i)];
    phys::RigidBody* body = bodies[static_cast<size_t>(i)]->GetRigidBody();
    const bool traffic = i >= 5;
    EXPECT_EQ(racer.visible, traffic);
    EXPECT_EQ(racer.IsInScene(), traffic);
    EXPECT_EQ(body->IsActive(), traffic);
    // Each traffic car is put at z = 3 in its position, world matrix and body, keeps its x, and
    // has its velocity and angular momentum zeroed. The other racers keep z = 40 and their motion.
    EXPECT_EQ(racer.GetPosition().z, traffic ? 3.0f : 40.0f);
    EXPECT_EQ(racer.GetPosition().x, 10.0f * static_cast<float>(i));
    EXPECT_EQ(racer.worldMatrix._43, traffic ? 3.0f : 40.0f);
    EXPECT_EQ(body->GetPos().z, traffic ? 3.0f : 40.0f);
    EXPECT_EQ(body->GetVelocity().x, traffic ? 0.0f : 3.0f);
    EXPECT_EQ(body->GetAngularMomentum().y, traffic ? 0.0f : 1.0f);
  }
  // The traffic cars were added to the scene, so they are taken out before the level is torn down.
  for (auto& racer : level->racers) racer->RemoveFromScene();

  // Without traffic the pool stays disabled.
  GetAIDriverPool()->trafficTotal = 0;
  level->ActivateTraffic();
  EXPECT_FALSE(GetAIDriverPool()->trafficEnabled);
  level->DeactivateTraffic();
  EXPECT_FALSE(level->trafficActive);
  level->racers.clear();
}

TEST_F(Level, TheLevelLightJoinsTheRenderersLightsBelowThirty) {
  CPSmartPtr<CPRender> render = new CPRender();
  level->light.Type = gfx::D3DLIGHT_DIRECTIONAL;
  level->light.Range = 10000.0f;
  // The light is copied into the renderer's list while that list holds fewer than 30 lights.
  level->AddLight();
  ASSERT_EQ(render->lightCount, 1);
  EXPECT_EQ(render->lights[0].Range, 10000.0f);
  // At 30 lights the call adds nothing.
  render->lightCount = 30;
  level->AddLight();
  EXPECT_EQ(render->lightCount, 30);
}

TEST_F(Level, ObjectsGoToTheGridCellOfTheirPositionInsideTheLevelOnly) {
  // 3000 units over cells of 10 gives 300 per side.
  level->levelWidth = level->levelHeight = 3000.0f;
  level->AllocateGrid();
  ASSERT_EQ(level->gridWidth, 300);
  ASSERT_EQ(level->grid.size(), 90000u);
  EXPECT_EQ(level->gridCounts, std::vector<int32_t>(90000, 0));
  struct Case {
    D3DXVECTOR3 at;
    int32_t cell;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The grid spans -1500 to 1500, and a cell is x index * 300 + y index. (0, 0) gives 150 * 300 +
  // 150. (-1500, 1499) gives x index 0 and y index (1499 + 1500) / 10 = 299.9, so 299. The upper
  // edge 1500 is outside, as are NaN and a y of 1e30: these give -1.
  for (const Case& c : {Case{D3DXVECTOR3(0, 0, 0), 150 * 300 + 150}, Case{D3DXVECTOR3(-1500, 1499, 9), 299},
                        Case{D3DXVECTOR3(-1500.1f, 0, 0), -1}, Case{D3DXVECTOR3(1500, 0, 0), -1},
                        Case{D3DXVECTOR3(nan, 0, 0), -1}, Case{D3DXVECTOR3(0, 1e30f, 0), -1}}) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
    EXPECT_EQ(level->GridCellOf(c.at), c.cell);
    CPSmartPtr<CPGameObject> object = new CPGameObject("crate");
    object->SetPosition(c.at);
    level->AddToGrid(object);
    if (c.cell >= 0) {
      EXPECT_EQ(level->grid[static_cast<size_t>(c.cell)].back(), object);
    }
  }
  // Only the two positions inside the level were filed; the other four were skipped.
  size_t filed = 0;
  for (const auto& cell : level->grid) filed += cell.size();
  EXPECT_EQ(filed, 2u);
}

TEST_F(Level, TheDriverPoolFindsAndUpdatesItsDrivers) {
  CPAIDriverPool& pool = *GetAIDriverPool();
  for (int i = 0; i < 5; ++i) pool.opponents.push_back(new AI_Vehicle());
  pool.traffic.push_back(new AI_Vehicle());
  // Indices run through the five opponents first (0 to 4), then the traffic (5 onward). An index
  // past the end or below zero gives null.
  EXPECT_EQ(pool.GetDriver(0), pool.opponents[0].Get());
  EXPECT_EQ(pool.GetDriver(4), pool.opponents[4].Get());
  EXPECT_EQ(pool.GetDriver(5), pool.traffic[0].Get());
  EXPECT_EQ(pool.GetDriver(6), nullptr);
  EXPECT_EQ(pool.GetDriver(-1), nullptr);
  EXPECT_EQ(pool.GetDriver(1)->GetDescription(), "AI_Vehicle");

  level->pathSpline = SixLinePath();
  CPLine* first = level->pathSpline->GetFirstLine();
  pool.SetTrackLines(2, AI_Vehicle::LINE_LEFT, first);
  EXPECT_EQ(pool.GetDriver(2)->lines[2], first);
  pool.SetTrackLines(9, 0, first);  // no such driver: nothing

  // A path given to a driver is kept, and the level's paths come along.
  CPSmartPtr<CPSpline> own = SixLinePath();
  // A path given with the right-path kind goes to rightPath, and the driver also takes the level's
  // path spline.
  pool.GetDriver(0)->SetPath(AI_Vehicle::PATH_RIGHT, own);
  EXPECT_EQ(pool.GetDriver(0)->rightPath, own);
  EXPECT_EQ(pool.GetDriver(0)->levelPath, level->pathSpline);
  EXPECT_FALSE(pool.GetDriver(0)->path);
  // Kind 7 names no path, so nothing is set.
  pool.GetDriver(0)->SetPath(7, SixLinePath());
  EXPECT_FALSE(pool.GetDriver(0)->path || pool.GetDriver(0)->leftPath);

  // The update keeps |speed|, the flat unit heading and the new target.
  CPSmartPtr<CPPlayer> racer = Racer(D3DXVECTOR3(4, 5, 6));
  racer->physicData = new CPPhysicData(racer.Get());
  racer->physicData->SetMassParams(1, 1, 1, 700.0f);
  CPSmartPtr<CPGameObject> target = new CPGameObject("target");
  CPSmartPtr<CPGameObject> second = new CPGameObject("second");
  level->reversed = true;
  // Speed is stored as its magnitude, 12.5. The heading (3, 4, 9) is flattened to (3, 4) and
  // divided by its length 5, giving (0.6, 0.8, 0). reversed is copied from the level.
  pool.UpdateDriver(5, racer, D3DXVECTOR3(3, 4, 9), -12.5f, target, 10, 50);
  AI_Vehicle& d = *pool.GetDriver(5);
  EXPECT_EQ(d.speed, 12.5f);
  EXPECT_EQ(d.position, D3DXVECTOR3(4, 5, 6));
  EXPECT_EQ(d.mass, racer->physicData->GetMassShape().mass);
  EXPECT_NEAR(d.direction.x, 0.6f, 1e-6f);
  EXPECT_NEAR(d.direction.y, 0.8f, 1e-6f);
  EXPECT_EQ(d.direction.z, 0.0f);
  EXPECT_EQ(d.value1, 10);
  EXPECT_EQ(d.value2, 50);
  EXPECT_TRUE(d.reversed);
  EXPECT_EQ(d.target, target);
  const int32_t held = target->GetRefCount();
  // Replacing the target lets the old one go, one reference fewer. A heading straight up, (0, 0,
  // 1), has no flat part, and the direction becomes zero.
  pool.UpdateDriver(5, racer, D3DXVECTOR3(0, 0, 1), 3.0f, second, 0, 0);
  EXPECT_EQ(target->GetRefCount(), held - 1);
  EXPECT_EQ(d.direction, D3DXVECTOR3(0, 0, 0));
  d.ReleaseTarget();
  EXPECT_FALSE(d.target);

  // ReleaseAll lets the paths go with the records, and the records go.
  const int32_t ownRefs = own->GetRefCount();
  // The local pointer holds a second reference, so after ReleaseAll the record survives with the
  // pool's reference gone.
  CPSmartPtr<AI_Vehicle> kept(pool.GetDriver(0));
  ASSERT_EQ(kept->GetRefCount(), 2);
  pool.ReleaseAll();
  EXPECT_EQ(kept->GetRefCount(), 1);
  EXPECT_TRUE(pool.opponents.empty());
  EXPECT_TRUE(pool.traffic.empty());
  // The path given to the driver loses the reference the record held.
  EXPECT_EQ(own->GetRefCount(), ownRefs - 1);
}

TEST_F(Level, ThePathsDropOntoTheRoadGrid) {
  CPSmartPtr<CPPhysicWorld> world = new CPPhysicWorld();
  CPSmartPtr<CPGameObject> road = new CPGameObject("road_phys1");
  CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(road.Get());
  for (const D3DXVECTOR3& v :
       {D3DXVECTOR3(-10, -10, 2), D3DXVECTOR3(90, -10, 2), D3DXVECTOR3(90, 10, 2), D3DXVECTOR3(-10, 10, 2)}) {
    SPVertex s{};
    s.x = v.x, s.y = v.y, s.z = v.z;
    mesh->modelVertices.push_back(s);
  }
  mesh->indices = {0, 1, 2, 0, 2, 3};
  world->BuildGrid(mesh);
  level->pathSpline = SixLinePath();
  level->pathSpline->DropToGround();
  for (const auto& line : level->pathSpline->GetLines()) {
    // DropToGround moves each line's centre and end point b onto the road's height.
    EXPECT_EQ(line->centre.z, 2.0f);
    EXPECT_EQ(line->b.z, 2.0f);
  }
}

TEST(RaceLapTimes, TheGameDataKeepsTheLapTimes) {
  CPGameDataManager data;
  data.levelTimer = 12.0f;
  data.ClearLevelTimers();
  EXPECT_EQ(data.levelTimer, 0.0f);

  data.lapTimes.times.clear();
  data.SetLapCount(1);
  // With one lap and no times stored, the first call appends a slot and the second writes 31.5
  // into it.
  data.SetLapTime(0.0f);   // appended: fewer times than laps
  data.SetLapTime(31.5f);  // stored at the first lap
  EXPECT_EQ(data.lapTimes.times, std::vector<float>{31.5f});
  EXPECT_EQ(data.GetLapTime(), 31.5f);
  data.SetLapCount(3);
  data.SetLapTime(29.0f);
  // With three laps and one time, 29 is appended as the second time.
  EXPECT_EQ(data.lapTimes.times, (std::vector<float>{31.5f, 29.0f}));
  // GetLapTime reads the time at the lap count, and a third time does not exist yet.
  EXPECT_EQ(data.GetLapTime(), 0.0f);  // no third time yet
  data.SetLapCount(2);
  EXPECT_EQ(data.GetLapTime(), 29.0f);
  data.SetLapCount(0);
  // With a lap count of 0 neither the times nor GetLapTime's result changes.
  data.SetLapTime(5.0f);
  EXPECT_EQ(data.lapTimes.times.size(), 2u);
  EXPECT_EQ(data.GetLapTime(), 0.0f);
}

}  // namespace
