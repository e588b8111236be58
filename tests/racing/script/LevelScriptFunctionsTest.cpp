// The level and race script functions that read and set the race's values:
// the time split, lap times, the players panel, the race display's texts,
// checkpoints, timers, and what they do without a level or game data.
#include <gmock/gmock.h>

#include <memory>
#include <string>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PWindow.h"
#include "engine/kernel/PGlobalTimer.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PLevel.h"
#include "tests/racing/script/RacingScriptTest.h"

namespace {

using racingtest::RacingScriptTest;
using scripttest::Queued;
using scripttest::Texts;
using ::testing::ElementsAre;

class LevelFunctions : public RacingScriptTest {
 protected:
  // Each test gets fresh game data. A level exists only after MakeLevel.
  void SetUp() override {
    RacingScriptTest::SetUp();
    cfg::ResetToDefaults();
    data = std::make_unique<CPGameDataManager>();
  }
  void TearDown() override {
    // The level is destroyed before the race singletons are released.
    level.reset();
    ReleaseRaceSingletons();
    data.reset();
    cfg::ResetToDefaults();
    g_FrameDelta = 0.0f;
    RacingScriptTest::TearDown();
  }

  // The fixture owns the level. The tests show the script functions find it as soon as it exists.
  void MakeLevel() { level = std::make_unique<CPLevel>(); }

  // A script of the category "main", started, whose queue the test reads.
  CPSmartPtr<CPLuaScript> StartMainListener() {
    WriteScript("listener", scripttest::kCommandReader);
    WriteList("listener t_system main\n");
    manager = std::make_unique<CPScriptManager>();
    EXPECT_TRUE(manager->LoadList());
    CPSmartPtr<CPLuaScript> script = manager->GetScript("listener");
    EXPECT_TRUE(kernel->AddTask(CPSmartPtr<CPTask>(script.Get())));
    return script;
  }

  std::unique_ptr<CPGameDataManager> data;
  std::unique_ptr<CPLevel> level;
  std::unique_ptr<CPScriptManager> manager;
};

// ---- The time split and the lap times --------------------------------------

TEST_F(LevelFunctions, TimesSplitIntoMinutesSecondsAndHundredths) {
  struct Case {
    float time;
    Texts split;
  };
  // Hundredths are cut, not rounded: 59.999 gives 0,59,99. 125.5 gives 2 minutes, 5 seconds, 50
  // hundredths.
  for (const Case& c : {Case{59.999f, {"0", "59", "99"}}, Case{125.5f, {"2", "5", "50"}},
                        Case{0.0f, {"0", "0", "0"}}, Case{60.25f, {"1", "0", "25"}}}) {
    SCOPED_TRACE(c.time);
    // Both slots hold the same time, so GetTime and GetTimeAttack agree whichever slot each reads.
    data->lapTimes.lapCount = 2;
    data->lapTimes.times[0] = c.time;
    data->lapTimes.times[1] = c.time;
    EXPECT_EQ(Calls("R(GetTime())"), c.split);
    EXPECT_EQ(Calls("R(GetTimeAttack())"), c.split);
  }
}

TEST_F(LevelFunctions, GetTimeBestTakesTheFastestLapWithATime) {
  struct Case {
    int lapCount;
    std::vector<float> times;
    Texts best;
  };
  // The best time is the smallest positive time among the first lapCount slots. Zero and negative
  // times are skipped: 70.25 beats 75.5 and gives 1,10,25. A lap count of 0 or less gives zeros.
  for (const Case& c : {Case{3, {0.0f, 75.5f, 70.25f}, {"1", "10", "25"}},
                        // The fourth lap is not driven yet.
                        Case{3, {0.0f, 75.5f, 70.25f, 10.0f}, {"1", "10", "25"}},
                        Case{3, {0.0f, -4.0f, 0.0f}, {"0", "0", "0"}}, Case{0, {12.0f}, {"0", "0", "0"}},
                        Case{-2, {12.0f}, {"0", "0", "0"}},
                        // A lap count beyond the recorded times reads only those.
                        Case{40, {30.5f}, {"0", "30", "50"}}}) {
    SCOPED_TRACE(c.lapCount);
    data->lapTimes.lapCount = c.lapCount;
    // All slots are zeroed first, so only the case's own times are present.
    data->lapTimes.times.assign(kLapTimeSlots, 0.0f);
    std::copy(c.times.begin(), c.times.end(), data->lapTimes.times.begin());
    EXPECT_EQ(Calls("R(GetTimeBest())"), c.best);
  }
}

TEST_F(LevelFunctions, TheLapTimeOfALapNotRecordedIsZero) {
  data->lapTimes.lapCount = 25;
  // A lap count past the recorded times gives zeros, and so does an empty list.
  EXPECT_EQ(Calls("R(GetTime())"), (Texts{"0", "0", "0"}));
  data->lapTimes.times.clear();
  EXPECT_EQ(Calls("R(GetTimeAttack())"), (Texts{"0", "0", "0"}));
}

TEST_F(LevelFunctions, UpdateRoundsTimeGivesTenLapsOfFourValues) {
  data->lapTimes.lapCount = 2;
  data->lapTimes.times[0] = 65.5f;
  data->lapTimes.times[1] = 12.25f;
  // The table holds 40 values, four per lap for ten laps: minutes, seconds, hundredths, and
  // whether the lap lies within lapCount. Lap 1 at 65.5 gives 1,5,50,true, and lap 10 gives
  // 0,0,0,false.
  EXPECT_EQ(Calls("local n, t = UpdateRoundsTime() R(n, table.getn(t)) for i = 1, 12 do R(t[i]) end "
                  "R(t[37], t[38], t[39], t[40])"),
            (Texts{"40", "40", "1", "5", "50", "true", "0", "12", "25", "true", "0", "0", "0", "false", "0",
                   "0", "0", "false"}));
}

// ---- The players panel --------------------------------------------------------

TEST_F(LevelFunctions, AnEmptyPanelGivesTheRacersInKeyOrderAndFillsItself) {
  // An empty panel is filled with the keys 0 to 4. Each gets 1 lap, zeroed lap times and progress
  // -1. The extra "10" is returned last but not stored in the panel.
  EXPECT_EQ(Calls("local t = SetPlayersPanel() R(table.getn(t)) for i = 1, 6 do R(t[i]) end"),
            (Texts{"6", "0", "1", "2", "3", "4", "10"}));
  for (const char* key : {"0", "1", "2", "3", "4"}) {
    SCOPED_TRACE(key);
    const SPPanelEntry* entry = data->PlayersPanel().Find(key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->lapCount, 1);
    EXPECT_EQ(entry->lapTimes, std::vector<float>(kLapTimeSlots, 0.0f));
    EXPECT_EQ(entry->progress, -1);
  }
  EXPECT_EQ(data->PlayersPanel().Find("10"), nullptr);
}

TEST_F(LevelFunctions, ThePanelOrdersByLapsTimesProgressTiesInKeyOrder) {
  auto set = [&](const char* key, int laps, int progress) {
    SPPanelEntry& entry = data->PlayersPanel()[key];
    entry.lapCount = laps;
    entry.progress = progress;
  };
  set("0", 2, 30);  // 60
  set("1", 1, 5);   // 5
  set("2", 3, 20);  // 60, after "0"
  set("3", 1, -1);  // -1
  set("4", 4, 0);   // 0
  data->lapTimes.lapCount = 1;
  data->lapTimes.progress = 5;  // 5, after "1"
  // The trailing comments give each racer's laps times progress. The expected order rises through
  // them, -1, 0, 5, 5, 60, 60, and equal values keep key order, "1" before "10" and "0" before
  // "2".
  EXPECT_EQ(Calls("local t = SetPlayersPanel() for i = 1, 6 do R(t[i]) end"),
            (Texts{"3", "4", "1", "10", "0", "2"}));
}

// ---- Counters and flags ---------------------------------------------------------

TEST_F(LevelFunctions, SettersAndGettersMeetInTheGameData) {
  struct Case {
    const char* code;
    Texts seen;
  };
  // SetNumRounds cuts 3.9 to 3. Mission and race share one value. Points may be negative.
  // SetLevelStarted follows Lua truth, so nil counts as false.
  for (const Case& c :
       {Case{"SetNumRounds(3.9) R(GetRoundsNumber())", {"3"}},
        Case{"SetCurrentMission(7) R(GetCurrentMission(), GetCurrentRace())", {"7", "7"}},
        Case{"SetCurrentRace(2) R(GetCurrentMission())", {"2"}},
        Case{"SetNumRacesPassed(4) R(GetNumRacesPassed())", {"4"}},
        Case{"SetRoundTime(42.5) R(GetRoundTime())", {"42.5"}}, Case{"SetPoints(-3) R(GetPoints())", {"-3"}},
        Case{"SetLevelStarted(1) R(IsLevelStarted())", {"true"}},
        Case{"SetLevelStarted(nil) R(IsLevelStarted())", {"false"}}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Calls(c.code), c.seen);
  }
  // SetPlayerType stores 10 for true and 9 for false. GetCurrentRound reads the lap count.
  ASSERT_EQ(Run("SetKills(12) SetLevelTransportCount(6) SetPlayerType(true) ClearLevelTimers()"), "");
  EXPECT_EQ(data->kills, 12);
  EXPECT_EQ(data->transportCount, 6);
  EXPECT_EQ(data->playerType, 10);
  ASSERT_EQ(Run("SetPlayerType(false)"), "");
  EXPECT_EQ(data->playerType, 9);
  data->lapTimes.lapCount = 3;
  EXPECT_EQ(Calls("R(GetCurrentRound())"), Texts{"3"});
}

TEST_F(LevelFunctions, LevelValuesNeedALevel) {
  const char* reads[] = {"GetLevelSize", "IsRaceStarted",     "IsSingleMode",
                         "IsTimeMode",   "GetCheckpointTime", "GetBestTimeAttack"};
  // Without a level each read returns no values, and the setters below run without an error.
  for (const char* name : reads) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Calls(std::string("R(select('#', ") + name + "()))"), Texts{"0"});
  }
  EXPECT_EQ(Run("SetLevelTime(10) SetUpdateTime(true) SetReversed(true) SetPlaceToFinish(2) ShowCheckPoint() "
                "ChangeCheckpointPosition(1, 2)"),
            "");
  // The game-data functions and IsLevelStarted need none.
  EXPECT_EQ(Calls("R(IsLevelStarted(), GetRoundsNumber(), IsWeather())"), (Texts{"false", "0", "true"}));

  MakeLevel();
  level->timeMode = true;
  level->checkpointTime = 61.5f;
  // SetReversed takes 1 as true, and SetPlaceToFinish cuts 2.7 to 2.
  ASSERT_EQ(Run("SetUpdateTime(true) SetReversed(1) SetPlaceToFinish(2.7)"), "");
  EXPECT_TRUE(level->timeRunning);
  EXPECT_TRUE(level->reversed);
  EXPECT_EQ(level->placeToFinish, 2);
  // GetLevelSize returns two values. The checkpoint time 61.5 is split as 1,1,50.
  EXPECT_EQ(
      Calls("R(GetLevelSize()) R(IsRaceStarted(), IsSingleMode(), IsTimeMode()) R(GetCheckpointTime())"),
      (Texts{"10", "10", "true", "false", "true", "1", "1", "50"}));
}

TEST_F(LevelFunctions, WithoutGameDataTheGameDataFunctionsGiveNothing) {
  data.reset();
  // Without game data each of these returns no values at all.
  for (const char* name : {"GetRoundsNumber", "GetTime", "GetTimeBest", "UpdateRoundsTime", "SetPlayersPanel",
                           "IsLevelStarted", "GetPoints"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Calls(std::string("R(select('#', ") + name + "()))"), Texts{"0"});
  }
  EXPECT_EQ(Run("SetKills(1) SetPoints(2) InitPlayer() ClearLevelTimers()"), "");
}

TEST_F(LevelFunctions, InitPlayerReadsThePlayersCarAndInitWarningNeedsARenderer) {
  // The four lines of player.dat fill the first weapon slot with "gun" and the mine with "mine".
  // No renderer is started, and InitWarning(50) must still run without an error.
  folder.Write("DATA/player.dat", "gun\nnone\nnone\nmine\n");
  win::ClearPathCache();
  ASSERT_EQ(Run("InitPlayer() InitWarning(50)"), "");
  EXPECT_EQ(data->editedCar.weapons[0], "gun");
  EXPECT_EQ(data->activeCar.mine, "mine");
}

TEST_F(LevelFunctions, SetLevelTimeScalesByTheLevelTimeFactor) {
  MakeLevel();
  data->levelTimeFactor = 1.5f;
  ASSERT_EQ(Run("SetLevelTime(100)"), "");
  // The time is multiplied by the factor: 100 × 1.5 = 150.
  EXPECT_FLOAT_EQ(level->timeLeft, 150.0f);
}

TEST_F(LevelFunctions, TheBestTimeAttackIsTheCurrentLevelsRecord) {
  MakeLevel();
  data->levelRecords[1].bestTime = 83.5f;
  level->levelIndex = 2;
  // Level index 2 reads levelRecords[1]. 83.5 splits into 1,23,50.
  EXPECT_EQ(Calls("R(GetBestTimeAttack())"), (Texts{"1", "23", "50"}));
  // A level that is none of "level1".."level15" has no record.
  for (int index : {0, 16, -3}) {
    SCOPED_TRACE(index);
    level->levelIndex = index;
    EXPECT_EQ(Calls("R(GetBestTimeAttack())"), (Texts{"0", "0", "0"}));
  }
}

TEST_F(LevelFunctions, IsWeatherFollowsTheSetting) {
  cfg::weather = 0;
  EXPECT_EQ(Calls("R(IsWeather())"), Texts{"false"});
  cfg::weather = 2;
  EXPECT_EQ(Calls("R(IsWeather())"), Texts{"true"});
}

// ---- Timers -------------------------------------------------------------------

TEST_F(LevelFunctions, TheFrameTimeIsClearedAndTheTimerListedOnce) {
  CPGlobalTimer* timer = new CPGlobalTimer;
  ASSERT_TRUE(kernel->AddTask(CPSmartPtr<CPTask>(timer)));
  auto listed = [&] {
    int count = 0;
    for (const auto& task : kernel->GetActiveTasks()) count += task.Get() == timer;
    return count;
  };
  // All three functions zero the frame time.
  for (const char* name : {"ClearTimer", "ClearGlobalTimer", "StopGlobalTimer"}) {
    SCOPED_TRACE(name);
    g_FrameDelta = 0.25f;
    ASSERT_EQ(Run(std::string(name) + "()"), "");
    EXPECT_EQ(g_FrameDelta, 0.0f);
  }
  // Starting the timer twice still leaves a single entry for it in the kernel.
  ASSERT_EQ(Run("StartGlobalTimer() StartGlobalTimer()"), "");
  EXPECT_EQ(listed(), 1);
  g_TotalTime = 12.5;
  EXPECT_EQ(Calls("R(GetFullTime())"), Texts{"12.5"});
}

// ---- Checkpoints ----------------------------------------------------------------

TEST_F(LevelFunctions, ShowCheckPointShowsTheMarkerAtTheCursorAndSaysSo) {
  // The listener belongs to "main", where ShowCheckPoint sends say_show.
  CPSmartPtr<CPLuaScript> listener = StartMainListener();
  MakeLevel();
  for (int i = 0; i < 2; ++i) {
    CPSmartPtr<CPGameObject> marker = new CPGameObject("marker");
    marker->visible = false;
    level->markers.push_back(SPMarker{i + 1, marker});
  }
  level->markerCursor = level->markers.begin();
  CPGameObject* first = level->markers.front().object.Get();

  // The marker under the cursor becomes the current marker and is shown. The second marker stays
  // hidden.
  ASSERT_EQ(Run("ShowCheckPoint()"), "");
  EXPECT_EQ(level->currentMarker.Get(), first);
  EXPECT_TRUE(first->visible);
  EXPECT_EQ(Queued(listener), Texts{"say_show"});
  // The cursor stays: the same marker again.
  ASSERT_EQ(Run("ShowCheckPoint()"), "");
  EXPECT_EQ(level->currentMarker.Get(), first);
  EXPECT_FALSE(level->markers.back().object->visible);

  // The marker's position gets x and y with z = 0, and its world matrix's translation follows.
  ASSERT_EQ(Run("ChangeCheckpointPosition(12.5, -3)"), "");
  EXPECT_EQ(first->GetPosition(), gfx::D3DXVECTOR3(12.5f, -3.0f, 0.0f));
  EXPECT_FLOAT_EQ(first->worldMatrix._41, 12.5f);
  EXPECT_FLOAT_EQ(first->worldMatrix._42, -3.0f);

  // Past the last marker there is none, and nothing is said.
  Queued(listener);
  level->markerCursor = level->markers.end();
  ASSERT_EQ(Run("ShowCheckPoint() ChangeCheckpointPosition(1, 1)"), "");
  EXPECT_FALSE(level->currentMarker);
  EXPECT_TRUE(Queued(listener).empty());
  EXPECT_EQ(first->GetPosition(), gfx::D3DXVECTOR3(12.5f, -3.0f, 0.0f));
}

// ---- The race display --------------------------------------------------------------

class RaceDisplay : public LevelFunctions {
 protected:
  void SetUp() override {
    LevelFunctions::SetUp();
    // A hud screen with three texts in font f and twelve windows overheat1 to overheat12.
    std::string layout = "hud\nui.tga,256,128\nlight,off\n";
    for (const char* text : {"score", "time", "kills"})
      layout += std::string("text\n") + text + " f,0,0,none\n";
    for (int i = 1; i <= 12; ++i) layout += "window\noverheat" + std::to_string(i) + " 0,0,1,1,0,0,1,1\n";
    folder.Write("Data/Interface/hud1024.int", layout);
    win::ClearPathCache();
    testing::internal::CaptureStderr();  // no fonts: the texts are only recorded
    screen = new CPInterface;
    screen->Load("hud");
    testing::internal::GetCapturedStderr();
    ASSERT_NE(screen->FindText("score"), nullptr);
    // The screen is bound to the Lua global hud.
    SetHandle("hud", screen.Get());
  }
  void TearDown() override {
    // The screen's reference is dropped before the base teardown runs.
    screen = nullptr;
    LevelFunctions::TearDown();
  }

  std::string Shown(const char* text) { return screen->FindText(text)->text; }
  // The overheat windows shown, as their numbers.
  std::vector<int> Lit() {
    std::vector<int> lit;
    for (int i = 1; i <= 12; ++i)
      if (screen->FindWindow("overheat" + std::to_string(i))->visible) lit.push_back(i);
    return lit;
  }

  CPSmartPtr<CPInterface> screen;
};

TEST_F(RaceDisplay, UpdateScoreWritesAtLeastFiveDigitsWithoutALevel) {
  // The score is padded with zeros to at least five characters, a minus sign included: -7 gives
  // "-0007". Six digits are kept whole.
  for (const auto& [score, shown] : {std::pair{"42", "00042"}, {"123456", "123456"}, {"-7", "-0007"}}) {
    SCOPED_TRACE(score);
    ASSERT_EQ(Run(std::string("UpdateScore(hud, ") + score + ")"), "");
    EXPECT_EQ(Shown("score"), shown);
  }
  // A nil or number screen must not raise an error.
  EXPECT_EQ(Run("UpdateScore(nil, 1) UpdateScore(42, 1)"), "");
}

TEST_F(RaceDisplay, UpdateTimeWritesTimeGaugeAndKills) {
  MakeLevel();
  CPSmartPtr<CPPlayer> racer = new CPPlayer("racer");
  level->viewedRacer = racer.Get();
  level->timeLeft = 125.9f;
  data->kills = 17;
  struct Case {
    float temperature;
    size_t lit;
  };
  // The lit count is engineTemperature × 12 rounded to the nearest: 0.54 gives 6.48 and 6 windows,
  // 0.55 gives 6.6 and 7, and 0.04 gives 0.48 and none. The windows light from overheat1 upward.
  for (const Case& c : {Case{0.5f, 6}, Case{0.54f, 6}, Case{0.55f, 7}, Case{0.0f, 0}, Case{1.0f, 12},
                        Case{0.04f, 0}, Case{0.05f, 1}}) {
    SCOPED_TRACE(c.temperature);
    racer->engineTemperature = c.temperature;
    ASSERT_EQ(Run("UpdateTime(hud)"), "");
    std::vector<int> expected;
    for (int i = 1; i <= static_cast<int>(c.lit); ++i) expected.push_back(i);
    EXPECT_EQ(Lit(), expected);
  }
  // The time left is shown as minutes and seconds, each two digits, with the fraction dropped:
  // 125.9 gives "02:05". Kills are padded to five digits.
  EXPECT_EQ(Shown("time"), "02:05");
  EXPECT_EQ(Shown("kills"), "00017");

  // Without a followed racer the gauge stays as it was.
  level->viewedRacer = nullptr;
  level->timeLeft = 59.5f;
  ASSERT_EQ(Run("UpdateTime(hud)"), "");
  EXPECT_EQ(Shown("time"), "00:59");
  // The last case lit one window, and it stays lit.
  EXPECT_EQ(Lit(), std::vector<int>{1});
}

TEST_F(RaceDisplay, UpdateTimeNeedsALevelAndAScreen) {
  // Without a level nothing is written. With a level, a nil screen must still not raise an error.
  ASSERT_EQ(Run("UpdateTime(hud)"), "");
  EXPECT_EQ(Shown("time"), "");
  MakeLevel();
  EXPECT_EQ(Run("UpdateTime(nil)"), "");
}

}  // namespace
