// The level's life as scripts drive it: InitLevel, StartLevel, StopLevel and
// DeleteLevel on a small ring track, what each leaves in the kernel, the
// messages a start sends, a level that does not load, a second start and a
// second level.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PObjUpdater.h"
#include "engine/scene/PBaseCamera.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PAIDriver.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelFile.h"
#include "racing/world/PPhysicWorld.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/racing/script/RacingScriptTest.h"
#include "tools/zrvtrack/TrackSource.h"

namespace {

using racingtest::RacingScriptTest;
using scripttest::Queued;
using scripttest::Texts;
using ::testing::HasSubstr;

// A level object record: the name, the position, then the same fixed values 0,0,0,1,1,1,1 for
// every record here.
racelevel::SPLevelObject Record(const std::string& name, gfx::D3DXVECTOR3 at) {
  return racelevel::SPLevelObject{name, {at.x, at.y, at.z, 0, 0, 0, 1, 1, 1, 1}};
}

// What the kernel lists of a race, by kind.
struct RaceTasks {
  int raceTasks = 0;
  int worlds = 0;
  int pools = 0;
  bool operator==(const RaceTasks&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RaceTasks& l) {
  return out << "{race tasks " << l.raceTasks << ", worlds " << l.worlds << ", pools " << l.pools << "}";
}

class LevelLife : public RacingScriptTest {
 protected:
  void SetUp() override {
    RacingScriptTest::SetUp();
    cfg::ResetToDefaults();
    cfg::rolling = 0;
    data = std::make_unique<CPGameDataManager>();
    data->playerCar = "car";
    WriteTrack("track");
    g_FrameDelta = 0.0f;
  }
  void TearDown() override {
    // The level is deleted through the script first, while the script state that the base teardown
    // ends still exists. The race singletons, the script manager and the game data go after it.
    Run("DeleteLevel()");
    ReleaseRaceSingletons();
    manager.reset();
    data.reset();
    cfg::ResetToDefaults();
    g_FrameDelta = 0.0f;
    RacingScriptTest::TearDown();
  }

  // A ring track with its three splines, the player, the start posts and
  // two markers.
  void WriteTrack(const std::string& name) {
    racelevel::SPLevelFileData file;
    // Three circles around the origin: the path at radius 60, with edges at 54 and 66 on either
    // side. The player stands on the path at angle 0, between the two start posts.
    file.splines = {tracksource::detail::Circle("c_path", 0, 0, 0, 60),
                    tracksource::detail::Circle("left", 0, 0, 0, 54),
                    tracksource::detail::Circle("right", 0, 0, 0, 66)};
    file.objects = {Record("player", {60, 0, 0.5f}), Record("stolb_start_left", {54, 0, 0}),
                    Record("stolb_start_right", {66, 0, 0})};
    // Only the writer's buffer is used. The bytes are copied into the test folder, and the path
    // cache is cleared so the new file is found.
    CPDataFileWriter out("unused");
    racelevel::WriteLevelFile(out, file);
    const std::vector<uint8_t>& bytes = out.GetBuffer();
    folder.Write("Data/Levels/" + name + ".lvl", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    win::ClearPathCache();
  }

  // The script "gamemenu", running, whose queue the test reads.
  CPSmartPtr<CPLuaScript> StartGameMenu() {
    // The script is listed in the category "main" and added to the kernel, so the messages a level
    // sends queue up where Queued can read them.
    WriteScript("gamemenu", scripttest::kCommandReader);
    WriteList("gamemenu t_system main\n");
    manager = std::make_unique<CPScriptManager>();
    EXPECT_TRUE(manager->LoadList());
    CPSmartPtr<CPLuaScript> script = manager->GetScript("gamemenu");
    EXPECT_TRUE(kernel->AddTask(CPSmartPtr<CPTask>(script.Get())));
    return script;
  }

  // Runs the chunk with the log captured into log_.
  std::string Logged(const std::string& code) {
    testing::internal::CaptureStderr();
    const std::string error = Run(code);
    log_ = testing::internal::GetCapturedStderr();
    return error;
  }

  RaceTasks InKernel() const {
    RaceTasks listed;
    // Null and dead entries are skipped, because stopped tasks stay in the list until a kernel
    // pass unlinks them. Each dynamic_cast result adds 1 or 0 to its kind.
    for (const auto& task : kernel->GetActiveTasks()) {
      if (!task || task->IsDead()) continue;
      listed.raceTasks += dynamic_cast<CPObjUpdater*>(task.Get()) != nullptr;
      listed.worlds += dynamic_cast<CPPhysicWorld*>(task.Get()) != nullptr;
      listed.pools += dynamic_cast<CPAIDriverPool*>(task.Get()) != nullptr;
    }
    return listed;
  }
  // The priorities of the live race tasks, in list order.
  std::vector<int32_t> RacePriorities() const {
    std::vector<int32_t> priorities;
    // Same filter as InKernel, so the priorities line up with the counted tasks.
    for (const auto& task : kernel->GetActiveTasks())
      if (task && !task->IsDead() &&
          (dynamic_cast<CPObjUpdater*>(task.Get()) || dynamic_cast<CPPhysicWorld*>(task.Get()) ||
           dynamic_cast<CPAIDriverPool*>(task.Get())))
        priorities.push_back(task->GetPriority());
    return priorities;
  }

  std::unique_ptr<CPGameDataManager> data;
  std::unique_ptr<CPScriptManager> manager;
  std::string log_;
};

TEST_F(LevelLife, InitLevelLoadsWithTheTimeModeOnlyWhenAThirdArgumentSaysSo) {
  struct Case {
    const char* code;
    bool single, time;
  };
  // The second argument sets single mode and the third time mode. 1 counts as true, and nil or a
  // missing third argument as false.
  for (const Case& c :
       {Case{"InitLevel('track', true)", true, false}, Case{"InitLevel('track', false, true)", false, true},
        Case{"InitLevel('track', 1, nil)", true, false}}) {
    SCOPED_TRACE(c.code);
    // Each case deletes the previous level first, so every case loads afresh.
    ASSERT_EQ(Logged(std::string("DeleteLevel() ") + c.code), "");
    CPLevel* level = GetLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(level->loadFailed) << log_;
    EXPECT_EQ(level->singleMode, c.single);
    EXPECT_EQ(level->timeMode, c.time);
    ASSERT_TRUE(level->player);
  }
}

TEST_F(LevelLife, StartLevelSetsUpTheRace) {
  CPSmartPtr<CPLuaScript> menu = StartGameMenu();
  data->money = 12.5f;
  data->roundTime = 42.0f;
  data->PlayersPanel()["3"].lapTimes.assign(2, 1.0f);
  ASSERT_EQ(Logged("InitLevel('track', false)"), "");
  CPLevel* level = GetLevel();
  ASSERT_NE(level, nullptr);
  // Every value set here is stale. StartLevel must reset each of them, as the checks after it
  // show.
  level->placeToFinish = 2;
  level->finished = true;
  level->firstPlace = 10;
  level->stepRemainder = 0.5f;
  level->stopped = true;
  level->timeLeft = 3.0f;
  level->markers.push_back(SPMarker{1, new CPGameObject("marker")});
  level->player->RemoveFromScene();
  data->lapTimes.times.assign(1, 9.0f);
  data->lapTimes.lapCount = 2;
  g_FrameDelta = 0.25f;

  ASSERT_EQ(Run("StartLevel()"), "");

  EXPECT_EQ(level->placeToFinish, 0);
  EXPECT_FALSE(level->finished);
  EXPECT_EQ(level->firstPlace, -1);
  EXPECT_EQ(level->secondPlace, -1);
  EXPECT_EQ(level->thirdPlace, -1);
  EXPECT_EQ(level->stepRemainder, 0.0f);
  EXPECT_EQ(g_FrameDelta, 0.0f);
  EXPECT_FALSE(level->stopped);
  // With no SetLevelTime, the start sets the time limit to 600.
  EXPECT_EQ(level->timeLeft, 600.0f);
  EXPECT_TRUE(level->markerCursor == level->markers.begin());
  EXPECT_TRUE(level->player->IsInScene());

  // The drivers, the collision world and the race task, in priority order.
  EXPECT_EQ(InKernel(), (RaceTasks{1, 1, 1}));
  // Listed in priority order: the drivers at 100, the collision world at 400, the race task at
  // 500.
  EXPECT_EQ(RacePriorities(), (std::vector<int32_t>{100, 400, 500}));
  ASSERT_TRUE(level->raceTask);
  EXPECT_EQ(level->raceTask->GetTarget(), level);
  EXPECT_EQ(level->raceTask->GetTaskType(), TASK_LEVEL);

  // Money is sent with two decimals, 12.5 as "12.50", before the game interface is initialised.
  EXPECT_EQ(Queued(menu), (Texts{"set_money:12.50", "init_game_interface"}));

  // The lap being driven starts at 0; the opponents' first five laps at the
  // round time.
  EXPECT_EQ(data->lapTimes.times, (std::vector<float>{9.0f, 0.0f}));
  EXPECT_EQ(data->PlayersPanel()["3"].lapTimes, std::vector<float>(5, 42.0f));

  // The start positions: the player stands at the path's first node.
  EXPECT_EQ(level->pathNodes.size(), level->pathSpline->GetLines().size());
  EXPECT_EQ(level->playerProgress, 0);
  EXPECT_GE(level->playerNode, 0);

  // SetLevelTime after the start overrides the limit.
  ASSERT_EQ(Run("SetLevelTime(90)"), "");
  EXPECT_EQ(level->timeLeft, 90.0f);
}

TEST_F(LevelLife, StartingAgainListsEachTaskOnce) {
  CPSmartPtr<CPLuaScript> menu = StartGameMenu();
  ASSERT_EQ(Logged("InitLevel('track', false)"), "");
  CPLevel* level = GetLevel();
  ASSERT_EQ(Run("StartLevel()"), "");
  CPSmartPtr<CPObjUpdater> first = level->raceTask;

  // A second start kills the first race task and lists a new one, so each kind still counts once.
  // The menu hears both starts.
  ASSERT_EQ(Run("StartLevel()"), "");
  EXPECT_EQ(InKernel(), (RaceTasks{1, 1, 1}));
  EXPECT_TRUE(first->IsDead());
  EXPECT_NE(level->raceTask.Get(), first.Get());
  EXPECT_EQ(Queued(menu),
            (Texts{"set_money:0.00", "init_game_interface", "set_money:0.00", "init_game_interface"}));

  // Stopped and started within one frame, before the kernel unlinks the
  // stopped tasks: still once each, and running.
  ASSERT_EQ(Run("StopLevel() StartLevel()"), "");
  EXPECT_EQ(InKernel(), (RaceTasks{1, 1, 1}));
  for (const auto& task : kernel->GetActiveTasks())
    if (task && dynamic_cast<CPPhysicWorld*>(task.Get())) EXPECT_TRUE(task->IsRunning());
  // After the kernel pass unlinks dead entries, the counts are still one each.
  kernel->RunPass();
  EXPECT_EQ(InKernel(), (RaceTasks{1, 1, 1}));
  size_t entries = 0;
  // Unlike InKernel this loop also counts dead entries. Two means no stale copy of the world or
  // the pool survived the pass.
  for (const auto& task : kernel->GetActiveTasks())
    entries +=
        dynamic_cast<CPPhysicWorld*>(task.Get()) != nullptr || dynamic_cast<CPAIDriverPool*>(task.Get());
  EXPECT_EQ(entries, 2u);
}

TEST_F(LevelLife, StopAndDeleteLeaveNothingOfTheRaceInTheKernel) {
  ASSERT_EQ(Logged("InitLevel('track', false) StartLevel()"), "");
  ASSERT_EQ(InKernel(), (RaceTasks{1, 1, 1}));
  ASSERT_EQ(Run("StopLevel()"), "");
  CPLevel* level = GetLevel();
  ASSERT_NE(level, nullptr);
  // StopLevel keeps the level but drops its race task and player and clears levelStarted.
  EXPECT_TRUE(level->stopped);
  EXPECT_FALSE(level->raceTask);
  EXPECT_FALSE(level->player);
  EXPECT_FALSE(data->levelStarted);
  EXPECT_EQ(InKernel(), RaceTasks{});

  ASSERT_EQ(Run("DeleteLevel()"), "");
  EXPECT_EQ(GetLevel(), nullptr);
  // The pass unlinks the dead tasks, after which no race updater or collision world is left at
  // all.
  kernel->RunPass();
  for (const auto& task : kernel->GetActiveTasks()) {
    EXPECT_FALSE(dynamic_cast<CPObjUpdater*>(task.Get()));
    EXPECT_FALSE(dynamic_cast<CPPhysicWorld*>(task.Get()));
  }
  // Once the kernel let go of it the collision world is gone.
  for (int i = 0; i < 4; ++i) CollectGarbage();
  EXPECT_EQ(GetPhysicWorld(), nullptr);

  // Without a level the four do nothing.
  EXPECT_EQ(Run("StartLevel() StopLevel() DeleteLevel()"), "");
  EXPECT_EQ(GetLevel(), nullptr);
}

TEST_F(LevelLife, ALevelDeletedWhileRacingTakesItsTasksAlong) {
  ASSERT_EQ(Logged("InitLevel('track', false) StartLevel()"), "");
  ASSERT_EQ(Run("DeleteLevel()"), "");
  EXPECT_EQ(GetLevel(), nullptr);
  // The updater and the world go with the deleted level, while the driver pool stays listed.
  EXPECT_EQ(InKernel(), (RaceTasks{0, 0, 1}));
  // The pass must not run the race of the freed level.
  kernel->RunPass();
  EXPECT_EQ(InKernel(), (RaceTasks{0, 0, 1}));
}

TEST_F(LevelLife, ASecondLevelEndsTheFirstOnesTasksButKeepsIt) {
  ASSERT_EQ(Logged("InitLevel('track', false) StartLevel()"), "");
  CPLevel* first = GetLevel();
  CPSmartPtr<CPObjUpdater> firstRace = first->raceTask;
  CPSmartPtr<CPPhysicWorld> firstWorld = first->physicWorld;
  CPSmartPtr<CPPlayer> firstPlayer = first->player;

  ASSERT_EQ(Logged("InitLevel('track', false)"), "");
  CPLevel* second = GetLevel();
  // InitLevel makes a new level object, and its first act is to kill the old level's race task and
  // world.
  ASSERT_NE(second, first);
  EXPECT_TRUE(firstRace->IsDead());
  EXPECT_TRUE(firstWorld->IsDead());
  // Not deleted: the first level still holds its racer.
  EXPECT_EQ(first->player.Get(), firstPlayer.Get());
  EXPECT_EQ(InKernel(), (RaceTasks{0, 0, 1}));

  // Starting the second level lists fresh tasks that point at it. The pass after it must not bring
  // back the first level's tasks.
  ASSERT_EQ(Run("StartLevel()"), "");
  EXPECT_EQ(InKernel(), (RaceTasks{1, 1, 1}));
  EXPECT_EQ(second->raceTask->GetTarget(), second);
  kernel->RunPass();
  EXPECT_EQ(InKernel(), (RaceTasks{1, 1, 1}));
  for (const auto& task : kernel->GetActiveTasks()) {
    EXPECT_NE(task.Get(), firstRace.Get());
    EXPECT_NE(task.Get(), firstWorld.Get());
  }
}

TEST_F(LevelLife, ALevelThatDidNotLoadIsKeptButNeverStarts) {
  CPSmartPtr<CPLuaScript> menu = StartGameMenu();
  // The missing file is reported in the log, and the level is still created, marked loadFailed.
  ASSERT_EQ(Logged("InitLevel('missing', false)"), "");
  EXPECT_THAT(log_, HasSubstr("missing"));
  CPLevel* level = GetLevel();
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->loadFailed);

  // StartLevel only logs: no race task, no time limit, nothing listed, no message to the menu.
  ASSERT_EQ(Logged("StartLevel()"), "");
  EXPECT_THAT(log_, HasSubstr("StartLevel"));
  EXPECT_FALSE(level->raceTask);
  EXPECT_EQ(level->timeLeft, 0.0f);
  EXPECT_EQ(InKernel(), RaceTasks{});
  EXPECT_TRUE(Queued(menu).empty());

  // It can be stopped and deleted as any level.
  ASSERT_EQ(Run("StopLevel() DeleteLevel()"), "");
  EXPECT_EQ(GetLevel(), nullptr);
}

TEST_F(LevelLife, WithARendererTheViewsAndTheGroundShadowGoIntoTheirLayers) {
  rendertest::CopyDemoFiles(folder, {"simple.fx", "error.fx", "interface.fx", "shadow.fx"}, {"error.tga"});
  rendertest::RunningRenderer renderer;
  ASSERT_TRUE(renderer.Start());
  CPRender* render = renderer.render.Get();
  ASSERT_EQ(Logged("InitLevel('track', false)"), "");
  CPLevel* level = GetLevel();
  ASSERT_FALSE(level->loadFailed) << log_;
  level->light.Direction = {0.5f, 0.0f, -1.0f};
  ASSERT_EQ(Run("StartLevel()"), "");

  // Layer 16 takes the level camera's first view and layer 120 its second. Layer 17 gets an
  // identity transform.
  const SPRenderLayer* view = render->FindLayer(16);
  const SPRenderLayer* sky = render->FindLayer(120);
  const SPRenderLayer* flat = render->FindLayer(17);
  ASSERT_TRUE(view && sky && flat);
  EXPECT_EQ(view->camera.Get(), level->camera->GetView().Get());
  EXPECT_EQ(sky->camera.Get(), level->camera->GetView2().Get());
  ASSERT_TRUE(flat->hasTransform);
  gfx::D3DXMATRIX identity;
  gfx::D3DXMatrixIdentity(&identity);
  EXPECT_EQ(flat->transform, identity);
  // The first view's layer flattens a point onto the ground along the light.
  ASSERT_TRUE(view->hasTransform);
  // Along the light (0.5,0,-1) the point (2,3,5) falls 5 steps to z = 0, moving x by 0.5 × 5:
  // (4.5,3,0).
  const gfx::D3DXVECTOR3 point(2.0f, 3.0f, 5.0f);
  gfx::D3DXVECTOR3 onGround;
  gfx::D3DXVec3TransformCoord(&onGround, &point, &view->transform);
  EXPECT_NEAR(onGround.x, 4.5f, 1e-5f);
  EXPECT_NEAR(onGround.y, 3.0f, 1e-5f);
  EXPECT_NEAR(onGround.z, 0.0f, 1e-5f);

  ASSERT_EQ(Run("StopLevel() DeleteLevel()"), "");
  kernel->RunPass();
  renderer.Stop();
  // The program is set back to the launcher once the renderer has stopped.
  SetProgram(EProgram::Launcher);
}

// With the kernel deleted, StartLevel still makes the race task and sets the 600 limit, and
// stopping and deleting still raise no error.
TEST_F(LevelLife, WithoutAKernelTheRaceIsSetUpButNothingIsListed) {
  ASSERT_EQ(Logged("InitLevel('track', false)"), "");
  delete kernel;
  kernel = nullptr;
  ASSERT_EQ(Run("StartLevel()"), "");
  CPLevel* level = GetLevel();
  EXPECT_TRUE(level->raceTask);
  EXPECT_EQ(level->timeLeft, 600.0f);
  EXPECT_EQ(Run("StopLevel() DeleteLevel()"), "");
}

}  // namespace
