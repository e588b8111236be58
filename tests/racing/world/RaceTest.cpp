// The race rules: the outcome and its commands, the checkpoint countdown
// and gates, the level time limit, the player's fixed steps, lap counting
// with the wrapped node steps, the best run of time mode and its ghost, the
// nitro pads, the camera presets, the demo camera's changes and the rigid
// view. Commands are read back from the queues of scripts named like the
// race's listeners.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PObb.h"
#include "engine/interface/PStringTable.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PSpline.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/physics/PCar.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelBranch.h"
#include "tests/engine/script/ScriptFixture.h"

using gfx::D3DXVECTOR3;
using scripttest::Texts;

namespace {

constexpr float kPi = 3.1415927f;

class Race : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    manager = std::make_unique<CPScriptManager>();
    for (const char* name : {"game_interface", "jeep", "watcher"}) WriteScript(name, scripttest::kCommandReader);
    WriteList("game_interface t_level\njeep t_level\nwatcher t_level main\n");
    ASSERT_TRUE(manager->LoadList());
    for (const char* name : {"game_interface", "jeep", "watcher"}) kernel->AddTask(manager->GetScript(name));
    data = std::make_unique<CPGameDataManager>();
    level = std::make_unique<CPLevel>();
    level->demoMode = false;
    level->timeLeft = 600.0f;
    level->placeToFinish = 0;
    level->camera = new CPCamera();
    savedDelta = g_FrameDelta;
    g_FrameDelta = 0.001f;
  }
  void TearDown() override {
    g_FrameDelta = savedDelta;
    level.reset();
    ReleaseRaceSingletons();
    data.reset();
    manager.reset();
    for (int i = 0; i < 4; ++i) CollectGarbage();
    cfg::ResetToDefaults();
    ScriptTest::TearDown();
  }

  // The commands each listener has received since the last call.
  Texts Interface() { return scripttest::Queued(manager->GetScript("game_interface")); }
  Texts Jeep() { return scripttest::Queued(manager->GetScript("jeep")); }
  Texts Main() { return scripttest::Queued(manager->GetScript("watcher")); }

  CPSmartPtr<CPPlayer> Racer(const D3DXVECTOR3& at, int32_t flags = 0) {
    CPSmartPtr<CPPlayer> racer = new CPPlayer("racer");
    racer->flags = flags;
    racer->SetPosition(at);
    racer->UpdateTransform();
    return racer;
  }

  // An object whose box of half side `half` lies round the point.
  static CPSmartPtr<CPGameObject> Box(const D3DXVECTOR3& at, float half) {
    CPSmartPtr<CPGameObject> object = new CPGameObject("box");
    object->parts.emplace_back(new CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(half, half, half)));
    object->SetPosition(at);
    object->UpdateTransform();
    return object;
  }

  // A ring of n path nodes of radius 100 round the origin, counter-
  // clockwise from +x; node k's centre is NodePoint(k).
  void Ring(int n) {
    lines.clear();
    level->pathNodes.clear();
    for (int k = 0; k < n; ++k) {
      auto line = std::make_unique<CPLine>();
      line->centre = NodePoint(k, n);
      level->pathNodes.push_back(line.get());
      lines.push_back(std::move(line));
    }
  }
  static D3DXVECTOR3 NodePoint(int k, int n) {
    const float a = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(n);
    return D3DXVECTOR3(100.0f * std::cos(a), 100.0f * std::sin(a), 0.0f);
  }

  std::unique_ptr<CPScriptManager> manager;
  std::unique_ptr<CPGameDataManager> data;
  std::unique_ptr<CPLevel> level;
  std::vector<std::unique_ptr<CPLine>> lines;
  float savedDelta = 0.0f;
};

TEST_F(Race, TheOutcomeAndItsCommands) {
  struct Case {
    int32_t placeToFinish;
    int32_t first, second, third;
    Texts interface;
    bool gameOver;
    bool finished;
  };
  const Case cases[] = {
      {-1, 10, -1, -1, {"place:1st"}, false, true},
      {0, 10, -1, -1, {"place:1st", "show_message:finish!"}, true, true},
      {0, 0, 10, -1, {"place:2nd", "show_message:lost!"}, true, true},
      {1, 0, 10, -1, {"place:2nd", "show_message:finish!"}, true, true},
      {1, 0, 1, 10, {"place:3rd", "show_message:lost!"}, true, true},
      {2, 0, 1, 10, {"place:3rd", "show_message:finish!"}, true, true},
      {2, 0, 1, 2, {"show_message:lost!"}, true, true},
      {0, 0, 1, -1, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.placeToFinish << ": " << c.first << " " << c.second << " " << c.third);
    level->finished = level->gameOver = false;
    level->placeToFinish = c.placeToFinish;
    level->firstPlace = c.first, level->secondPlace = c.second, level->thirdPlace = c.third;
    level->UpdateRace();
    EXPECT_EQ(Interface(), c.interface);
    EXPECT_EQ(Jeep(), c.gameOver ? Texts{"game_over"} : Texts{});
    EXPECT_EQ(level->gameOver, c.gameOver);
    EXPECT_EQ(level->finished, c.finished);
    // Decided once.
    level->UpdateRace();
    EXPECT_EQ(Interface(), Texts{});
    EXPECT_EQ(Jeep(), Texts{});
  }
}

TEST_F(Race, ACheckpointTimeOutLosesTheRace) {
  data->levelStarted = true;
  level->lastCheckpoint = 0;
  level->checkpointTime = 0.05f;
  g_FrameDelta = 0.03f;
  level->UpdateRace();
  EXPECT_EQ(Interface(), Texts{});
  EXPECT_NEAR(level->checkpointTime, 0.02f, 1e-6f);
  level->UpdateRace();
  EXPECT_EQ(Interface(), (Texts{"checkpoint:timeout!:1", "show_message:lost!"}));
  EXPECT_EQ(Jeep(), Texts{"game_over"});
  EXPECT_EQ(level->checkpointTime, 0.0f);
  EXPECT_TRUE(level->finished);
  EXPECT_TRUE(level->gameOver);

  // Single mode has no countdown.
  level->finished = level->gameOver = false;
  level->singleMode = true;
  level->checkpointTime = 0.01f;
  level->UpdateRace();
  EXPECT_EQ(level->checkpointTime, 0.01f);
}

TEST_F(Race, GatesCountOnceAndGrantTheirTime) {
  GetStringTable()["bonus_time"] = "Time bonus";
  level->player = Racer(D3DXVECTOR3(0, 0, 0));
  level->checkpoints = {SPCheckpointGate{Box(D3DXVECTOR3(0, 0, 0), 3), 20.0f},
                        SPCheckpointGate{Box(D3DXVECTOR3(50, 0, 0), 3), 30.0f}};
  level->UpdateRace();
  EXPECT_EQ(Interface(), Texts{"checkpoint:checkpoint!:0"});
  EXPECT_EQ(level->lastCheckpoint, 0);
  EXPECT_EQ(level->checkpointsPassed, 1);
  EXPECT_EQ(level->checkpointTime, 20.0f);
  // Still in the same gate: nothing more.
  level->UpdateRace();
  EXPECT_EQ(Interface(), Texts{});
  EXPECT_EQ(level->checkpointsPassed, 1);

  level->player->SetPosition(D3DXVECTOR3(50, 1, 1));
  level->player->UpdateTransform();
  level->checkpointTime = 12.37f;
  level->UpdateRace();
  EXPECT_EQ(Interface(), (Texts{"bonus_points:time:Time bonus:12.300000", "checkpoint:checkpoint!:1"}));
  EXPECT_EQ(level->lastCheckpoint, 1);
  EXPECT_EQ(level->checkpointTime, 30.0f);
  EXPECT_EQ(level->checkpointsPassed, 2);

  // In single mode the gates are not looked at.
  level->singleMode = true;
  level->player->SetPosition(D3DXVECTOR3(0, 0, 0));
  level->player->UpdateTransform();
  level->UpdateRace();
  EXPECT_EQ(Interface(), Texts{});
  EXPECT_EQ(level->lastCheckpoint, 1);
}

TEST_F(Race, TheLevelTimeLimitFailsTheLevelOnce) {
  level->timeLeft = 0.01f;
  g_FrameDelta = 0.02f;
  level->UpdateRace();
  EXPECT_EQ(Main(), Texts{"level_failed"});
  EXPECT_EQ(level->timeLeft, 0.0f);
  level->UpdateRace();
  level->UpdateRace();
  EXPECT_EQ(Main(), Texts{});
  EXPECT_TRUE(level->levelFailedSent);
}

TEST_F(Race, ThePlayerMovesInFixedStepsWithTheRemainderCarried) {
  level->player = Racer(D3DXVECTOR3(0, 0, 0));
  g_FrameDelta = 0.04f;
  level->UpdateRace();
  EXPECT_NEAR(level->stepRemainder, 0.04f - 2.0f / 60.0f, 1e-6f);

  level->stepRemainder = 0.0f;
  g_FrameDelta = 0.01f;
  level->UpdateRace();
  EXPECT_NEAR(level->stepRemainder, 0.01f, 1e-7f);
  level->UpdateRace();
  EXPECT_NEAR(level->stepRemainder, 0.02f - 1.0f / 60.0f, 1e-6f);

  // The demo runs the player with the other racers instead.
  level->demoMode = true;
  level->stepRemainder = 0.0f;
  level->UpdateRace();
  EXPECT_EQ(level->stepRemainder, 0.0f);
}

TEST_F(Race, NodeStepsWrapByTheRingLessOne) {
  struct Case {
    int from, to, step;
  };
  // 101 nodes: +16 counts as -84 (the wrap by 100), -16 is taken back by
  // the second test, a step across the start counts as the short way.
  for (const Case& c : {Case{10, 26, -84}, Case{26, 10, -16}, Case{99, 1, 2}, Case{1, 99, -2}, Case{5, 19, 14}}) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    Ring(101);
    level->viewedRacer = nullptr;
    level->player = Racer(NodePoint(c.to, 101));
    level->viewedRacer = level->player.Get();
    level->playerNode = c.from;
    level->playerProgress = 0;
    level->startNode = 50;
    data->lapTimes.progress = 0;
    level->UpdateLaps();
    EXPECT_EQ(level->playerNode, c.to);
    EXPECT_EQ(level->playerProgress, c.step);
    EXPECT_EQ(data->lapTimes.progress, c.step);
  }
}

TEST_F(Race, CrossingTheStartLineCountsALap) {
  Ring(100);
  level->player = Racer(NodePoint(0, 100) + D3DXVECTOR3(0, 1.5f, 0));
  level->viewedRacer = level->player.Get();
  level->startNode = 0;
  level->startPoint = NodePoint(0, 100);
  level->startLine = D3DXVECTOR3(-12, 0, 0);
  data->roundsCount = 3;
  data->lapTimes.lapCount = 1;
  data->lapTimes.times.assign(20, 0.0f);
  data->lapTimes.times[0] = 61.5f;

  struct Case {
    int32_t lapCount;
    const char* message;
  };
  for (const Case& c : {Case{1, "show_message:krug_proiden!"}, Case{2, "show_message:posledniy_krug!"},
                        Case{3, nullptr}}) {
    SCOPED_TRACE(c.lapCount);
    data->lapTimes.lapCount = c.lapCount;
    level->playerNode = 99;
    level->playerProgress = 85;
    level->UpdateLaps();
    EXPECT_EQ(data->lapTimes.lapCount, c.lapCount + 1);
    EXPECT_EQ(level->playerProgress, 0);
    EXPECT_EQ(data->lapTimes.progress, 99 * c.lapCount);
    EXPECT_EQ(data->lapTimes.times[static_cast<size_t>(c.lapCount)], 0.0f);
    EXPECT_EQ(Interface(), c.message ? Texts{c.message} : Texts{});
  }
  EXPECT_EQ(data->lapTimes.times[0], 61.5f);
  // The last lap done: the player takes the first free place.
  EXPECT_EQ(level->firstPlace, 10);

  // Too little progress, or too far from the line: no lap.
  data->lapTimes.lapCount = 1;
  level->playerNode = 99;
  level->playerProgress = 70;
  level->UpdateLaps();
  EXPECT_EQ(data->lapTimes.lapCount, 1);
  level->player->SetPosition(NodePoint(0, 100) + D3DXVECTOR3(0, 2.5f, 0));
  level->player->UpdateTransform();
  level->playerNode = 99;
  level->playerProgress = 90;
  level->UpdateLaps();
  EXPECT_EQ(data->lapTimes.lapCount, 1);
}

TEST_F(Race, OpponentsFinishIntoTheFreePlaces) {
  Ring(100);
  level->startNode = 0;
  level->firstPlace = 10;
  data->roundsCount = 1;
  // Racer 0 carries the player flag and takes no slot.
  level->racers = {Racer(NodePoint(50, 100), RACER_PLAYER), Racer(NodePoint(0, 100)), Racer(NodePoint(0, 100))};
  level->racerNode[0] = level->racerNode[1] = 99;
  level->racerProgress[0] = 60;
  level->racerProgress[1] = 40;
  level->UpdateLaps();
  // Both were at the start for the first time: their panel entries appear.
  SPPanelEntry* first = data->PlayersPanel().Find("0");
  SPPanelEntry* second = data->PlayersPanel().Find("1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->lapTimes.size(), 5u);
  EXPECT_EQ(level->racerProgress[0], 0);
  // Across the start from the last node to the first counts 0 steps
  // (the wrap is by the ring less one).
  EXPECT_EQ(level->racerProgress[1], 40);

  // Once more round: slot 0 completes its lap and finishes second.
  level->racerNode[0] = 99;
  level->racerProgress[0] = 60;
  level->UpdateLaps();
  EXPECT_EQ(first->lapCount, 2);
  EXPECT_EQ(first->progress, 99);
  EXPECT_EQ(level->secondPlace, 0);
  EXPECT_EQ(level->thirdPlace, -1);
}

// A ring shorter than the lap margins (a small track): standing at the
// start node completes no lap; half the ring driven is needed first.
TEST_F(Race, OnAShortRingALapTakesHalfTheRing) {
  Ring(40);
  level->startNode = 0;
  data->roundsCount = 2;
  level->racers = {Racer(NodePoint(0, 40))};
  level->player = Racer(NodePoint(0, 40), RACER_PLAYER);
  level->viewedRacer = level->player.Get();
  level->playerNode = 0;
  for (int frame = 0; frame < 3; ++frame) level->UpdateLaps();
  ASSERT_NE(data->PlayersPanel().Find("0"), nullptr);
  EXPECT_EQ(data->PlayersPanel().Find("0")->lapCount, 1);
  EXPECT_EQ(data->lapTimes.lapCount, 1);
  EXPECT_EQ(level->firstPlace, -1);

  // Back at the start from half way round: both complete their lap.
  level->racerNode[0] = 39;
  level->racerProgress[0] = 20;
  level->playerNode = 39;
  level->playerProgress = 20;
  level->startLine = D3DXVECTOR3(0, 1, 0);
  level->startPoint = NodePoint(0, 40);
  level->UpdateLaps();
  EXPECT_EQ(data->PlayersPanel().Find("0")->lapCount, 2);
  EXPECT_EQ(data->lapTimes.lapCount, 2);
  level->player = nullptr;
  level->viewedRacer = nullptr;
}

TEST_F(Race, ThePanelCountdownStaysInsideTheLapTimes) {
  level->timeRunning = true;
  g_FrameDelta = 0.5f;
  SPPanelEntry& inside = data->PlayersPanel()["0"];
  inside.lapCount = 1;
  inside.lapTimes.assign(5, 10.0f);
  SPPanelEntry& past = data->PlayersPanel()["1"];
  past.lapCount = 5;
  past.lapTimes.assign(5, 10.0f);
  data->lapTimes.lapCount = 1;
  level->UpdateRace();
  EXPECT_EQ(inside.lapTimes[1], 9.5f);
  EXPECT_EQ(past.lapTimes, std::vector<float>(5, 10.0f));
  EXPECT_EQ(data->levelTimer, 0.5f);
  EXPECT_EQ(data->GetLapTime(), 0.5f);
}

TEST_F(Race, TimeModeKeepsABetterRun) {
  level->timeMode = true;
  level->levelIndex = 2;
  level->bestRunCar = "uaz";
  level->firstPlace = 10;
  data->lapTimes.lapCount = 2;
  data->lapTimes.times[0] = 42.0f;
  level->ghostSamples.resize(3);
  SPLevelRecord& record = data->levelRecords[1];

  // The first run always wins.
  level->UpdateRace();
  EXPECT_EQ(Interface(), Texts{"show_message:finish!"});
  EXPECT_EQ(Jeep(), Texts{"game_over"});
  EXPECT_EQ(record.bestTime, 42.0f);
  EXPECT_EQ(record.modelName, "uaz");
  EXPECT_EQ(record.path.size(), 3u);

  struct Case {
    float time;
    const char* message;
    float best;
  };
  for (const Case& c : {Case{50.0f, "show_message:lost!", 42.0f}, Case{40.0f, "show_message:finish!", 40.0f}}) {
    level->finished = level->gameOver = false;
    data->lapTimes.times[0] = c.time;
    level->UpdateRace();
    EXPECT_EQ(Interface(), Texts{c.message});
    EXPECT_EQ(record.bestTime, c.best);
  }

  // A run of fewer than two laps has no time to keep.
  level->finished = level->gameOver = false;
  record.bestTime = 0.0f;
  data->lapTimes.lapCount = 1;
  level->UpdateRace();
  EXPECT_EQ(Interface(), Texts{"show_message:lost!"});
  EXPECT_EQ(record.bestTime, 0.0f);
}

TEST_F(Race, TheRunIsRecordedAndTheGhostReplaysIt) {
  level->timeMode = true;
  level->levelIndex = 1;
  level->player = Racer(D3DXVECTOR3(1, 2, 3));
  level->ghostCar = new CPGameObject("ghost");
  level->ghostCar->SetPosition(D3DXVECTOR3(7, 7, 7));
  level->ghostCar->UpdateTransform();
  SPGhostSample sample;
  sample.position[0] = 100;
  sample.time = 0.5f;
  data->levelRecords[0].path = {sample};

  // One sample never moves the ghost.
  g_FrameDelta = 0.03f;
  for (int i = 0; i < 40; ++i) level->UpdateRace();
  EXPECT_EQ(level->ghostCar->GetPosition(), D3DXVECTOR3(7, 7, 7));
  // A sample every 0.05 s or more of race time.
  EXPECT_GE(level->ghostSamples.size(), 15u);
  EXPECT_LE(level->ghostSamples.size(), 24u);
  EXPECT_EQ(level->ghostSamples[0].position[1], 2.0f);
  for (size_t i = 1; i < level->ghostSamples.size(); ++i)
    EXPECT_GT(level->ghostSamples[i].time, level->ghostSamples[i - 1].time + 0.05f);

  // Two samples: the position between them, the later one's rotation.
  SPGhostSample later;
  later.position[0] = 200;
  later.rotation[2] = 1, later.rotation[3] = 0;
  later.time = 1.5f;
  sample.time = 0.5f;
  data->levelRecords[0].path = {sample, later};
  level->ghostIndex = 0;
  level->raceClock = 0.97f;
  level->UpdateRace();  // the clock at 1.0
  EXPECT_NEAR(level->ghostCar->GetPosition().x, 150.0f, 1e-3f);
  EXPECT_EQ(level->ghostCar->GetRotation(), gfx::D3DXQUATERNION(0, 0, 1, 0));
}

TEST_F(Race, NitroPadsRefillWithASoundCooldown) {
  level->player = Racer(D3DXVECTOR3(0, 0, 0));
  CPSmartPtr<CPCar> car = new CPCar(level->player.Get());
  level->player->SetCar(car);
  CPSmartPtr<CPPlayer> other = Racer(D3DXVECTOR3(1, 0, 0));
  CPSmartPtr<CPCar> otherCar = new CPCar(other.Get());
  other->SetCar(otherCar);
  level->racers = {other};
  level->trafficActive = false;
  level->nitroPads = {Box(D3DXVECTOR3(0, 0, 0), 3)};
  car->nitroReserve = 30.0f;
  otherCar->nitroReserve = 10.0f;

  g_FrameDelta = 0.5f;
  level->UpdateRace();
  EXPECT_EQ(car->nitroReserve, 100.0f);
  EXPECT_EQ(otherCar->nitroReserve, 100.0f);
  EXPECT_EQ(level->nitroPadCooldown, 2.0f);

  car->nitroReserve = 30.0f;
  level->UpdateRace();
  EXPECT_EQ(car->nitroReserve, 100.0f);
  EXPECT_EQ(level->nitroPadCooldown, 1.5f);

  // Off the pad nothing is refilled; the cooldown runs out.
  level->player->SetPosition(D3DXVECTOR3(10, 0, 0));
  level->player->UpdateTransform();
  car->nitroReserve = 30.0f;
  for (int i = 0; i < 4; ++i) level->UpdateRace();
  EXPECT_EQ(car->nitroReserve, 30.0f);
  EXPECT_EQ(level->nitroPadCooldown, 0.0f);
  level->player->SetCar(nullptr);
  other->SetCar(nullptr);
}

TEST_F(Race, CameraViewsTakeTheirPreset) {
  level->player = Racer(D3DXVECTOR3(0, 0, 0));
  level->cameraHeight = 2, level->cameraDistance = 7, level->cameraAngle = 20;
  level->cameraAngleDiv = 40, level->cameraDistanceDiv = 50;
  level->camera2Height = 3, level->camera2Distance = 11, level->camera2Angle = 10;
  level->camera2AngleDiv = 41, level->camera2DistanceDiv = 51;
  struct Case {
    int32_t view;
    float height, distance, angle, angleDiv, distanceDiv;
    bool fixed;
  };
  for (const Case& c : {Case{1, 3, 11, 10, 41, 51, false}, Case{0, 2, 7, 20, 40, 50, false},
                        Case{2, 2, 7, 20, 40, 50, true}}) {
    SCOPED_TRACE(c.view);
    level->viewedRacer = nullptr;
    level->SetCameraView(c.view);
    EXPECT_EQ(level->cameraMode, c.view);
    EXPECT_EQ(level->viewedRacer, level->player.Get());
    EXPECT_EQ(level->activeHeight, c.height);
    EXPECT_EQ(level->activeDistance, c.distance);
    EXPECT_EQ(level->activeAngle, c.angle);
    EXPECT_EQ(level->activeAngleDiv, c.angleDiv);
    EXPECT_EQ(level->activeDistanceDiv, c.distanceDiv);
    EXPECT_EQ(level->camera->IsFixedViewMode(), c.fixed);
  }
  // Another value changes only the mode.
  level->SetCameraView(7);
  EXPECT_EQ(level->cameraMode, 7);
  EXPECT_EQ(level->activeDistance, 7.0f);
  EXPECT_TRUE(level->camera->IsFixedViewMode());

  // The player faces +y after a half turn: views 0 and 1 take its heading.
  level->player->SetRotation(gfx::D3DXQUATERNION(0, 0, 1, 0));
  level->player->UpdateTransform();
  level->SetCameraView(0);
  EXPECT_NEAR(level->camera->GetHeading(), kPi / 2.0f, 1e-5f);
}

// The demo camera changes every 1.5 s (a frame that only reaches 1.5 s
// changes nothing): on an odd draw to one of its three sub-views, with a
// spin, a heading and a pitch of their own; on an even one to view 0 or 1.
// Draws of the program's generator for the seeds used: 1: 41, 18467, 6334,
// 26500; 3: 48, 7196; 4: 51, 17945, 27159, 386; 5: 54, 28693; 7: 61,
// 17422, 15215, 7040; 10: 71, 16899, 3272, 13694.
TEST_F(Race, TheDemoCameraChangesEveryOneAndAHalfSeconds) {
  constexpr float kTop = -1.5707964f, kLow = -0.2617994f;
  constexpr float kHeading = 0.25f, kViewedHeading = 0.7f, kPitch = 0.5f, kSpin = 5.0f;
  constexpr int32_t kNoMode = 7;
  struct Case {
    uint32_t seed;
    int32_t demoViewBefore;
    int32_t demoView, cameraMode;
    float spin, heading, pitch;
  };
  const Case cases[] = {
      // Odd first draw: the sub-view is the second draw % 3.
      {1, 3, 2, kNoMode, -1.0f, -kPi, kLow},
      {4, 3, 2, kNoMode, 1.0f, -kPi, kTop},
      {7, 3, 1, kNoMode, 1.0f, kHeading, kLow},
      {10, 3, 0, kNoMode, -1.0f, kViewedHeading, kTop},
      // The sub-view it shows already: nothing changes.
      {1, 2, 2, kNoMode, kSpin, kHeading, kPitch},
      // Even first draw: the camera view is the second draw % 2.
      {3, 3, 3, 0, kSpin, kHeading, kPitch},
      {5, 3, 3, 1, kSpin, kHeading, kPitch},
  };
  level->demoMode = true;
  level->viewedHeading = kViewedHeading;
  g_FrameDelta = 0.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", sub-view " << c.demoViewBefore);
    level->demoTimer = 0.0f;
    level->demoView = c.demoViewBefore;
    level->demoSpin = kSpin;
    level->cameraMode = kNoMode;
    level->camera->SetHeading(kHeading);
    level->camera->SetPitch(kPitch);
    for (int frame = 0; frame < 3; ++frame) level->UpdateRace();
    EXPECT_EQ(level->demoTimer, 1.5f);
    EXPECT_EQ(level->demoView, c.demoViewBefore);
    EXPECT_EQ(level->cameraMode, kNoMode);

    level->demoClock = 1000.0f;
    win::srand(c.seed);
    level->UpdateRace();
    EXPECT_EQ(level->demoTimer, 0.0f);
    EXPECT_EQ(level->demoView, c.demoView);
    EXPECT_EQ(level->cameraMode, c.cameraMode);
    EXPECT_EQ(level->demoSpin, c.spin);
    EXPECT_EQ(level->camera->GetHeading(), c.heading);
    EXPECT_EQ(level->camera->GetPitch(), c.pitch);
    // A new sub-view starts its own clock (which then runs on by the real
    // time of the frame).
    if (c.demoView != c.demoViewBefore)
      EXPECT_LT(level->demoClock, 1000.0f);
    else
      EXPECT_GE(level->demoClock, 1000.0f);
  }
  win::srand(1);
}

// The rigid view puts the eye on the viewed racer, camera3Height along its
// up and camera3Distance along its nose, and looks along the nose.
TEST_F(Race, TheRigidViewRidesOnTheViewedRacer) {
  constexpr float kHalf = 0.70710678f;
  struct Case {
    const char* what;
    gfx::D3DXQUATERNION rotation;
    D3DXVECTOR3 eye, lookAt, up;
    float heading;
  };
  // The racer at (10, 20, 3), turned or rolled by a quarter; the eye 1.5 up
  // and 4 behind.
  const Case cases[] = {
      {"unturned: nose -y", {0, 0, 0, 1}, {10, 24, 4.5f}, {10, 23, 4.5f}, {0, 0, 1}, -kPi / 2},
      {"turned about z: nose +x", {0, 0, kHalf, kHalf}, {6, 20, 4.5f}, {7, 20, 4.5f}, {0, 0, 1}, 0},
      {"rolled about y: up +x", {0, kHalf, 0, kHalf}, {11.5f, 24, 3}, {11.5f, 23, 3}, {1, 0, 0}, -kPi / 2},
  };
  level->camera3Height = 1.5f;
  level->camera3Distance = -4.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    level->player = Racer(D3DXVECTOR3(10, 20, 3));
    level->player->SetRotation(c.rotation);
    level->player->UpdateTransform();
    level->SetCameraView(2);
    level->UpdateRace();
    const CPCamera& camera = *level->camera;
    auto expectNear = [](const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, const char* which) {
      EXPECT_NEAR(actual.x, expected.x, 1e-5f) << which;
      EXPECT_NEAR(actual.y, expected.y, 1e-5f) << which;
      EXPECT_NEAR(actual.z, expected.z, 1e-5f) << which;
    };
    expectNear(camera.GetFixedEye(), c.eye, "eye");
    expectNear(camera.GetFixedLookAt(), c.lookAt, "look-at");
    expectNear(camera.GetFixedUp(), c.up, "up");
    // The camera's view takes the fixed eye in the same frame.
    expectNear(camera.GetEyePosition(), c.eye, "view's eye");
    // The heading is an arc cosine, coarse next to a cosine of 1.
    EXPECT_NEAR(camera.GetHeading(), c.heading, 1e-3f);
  }
}

TEST_F(Race, ALevelWithoutPlayerPathOrCameraSkipsWhatNeedsThem) {
  level->camera = nullptr;
  level->demoMode = true;
  level->timeMode = true;
  level->timeRunning = true;
  level->checkpoints = {SPCheckpointGate{Box(D3DXVECTOR3(0, 0, 0), 3), 20.0f}};
  level->nitroPads = {Box(D3DXVECTOR3(0, 0, 0), 3)};
  level->racers = {Racer(D3DXVECTOR3(0, 0, 0))};
  g_FrameDelta = 0.6f;
  for (int i = 0; i < 5; ++i) level->UpdateRace();
  EXPECT_NEAR(level->raceClock, 3.0f, 1e-5f);
  EXPECT_TRUE(level->ghostSamples.empty());
  EXPECT_EQ(level->lastCheckpoint, -1);
  level->SetCameraView(1);
  EXPECT_EQ(level->cameraMode, 1);
  level->Stop();
  EXPECT_TRUE(level->stopped);
}

}  // namespace
