// Script functions of the level and the race: the level's life (made,
// started, stopped, deleted) and the race's values: timers, laps, counters,
// rounds, the players panel, the race display's score, time, temperature
// and kill texts, and the checkpoints.
// A function that works on the level does nothing and returns nothing
// without one; so do those on the game data without it.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PLog.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PWindow.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PTextureBlock.h"
#include "engine/scene/PParticlesManager.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "racing/world/PLevel.h"

namespace racingscript {

namespace {

constexpr const char* kInterface = "interface";
// The lap table reports this many laps, four values each.
constexpr int32_t kReportedLaps = 10;
constexpr int32_t kValuesPerLap = 4;
// The players panel's racers: the five opponents by index, and the player.
constexpr int32_t kPanelOpponents = 5;
constexpr const char* kPlayerKey = "10";
// No lap is slower than this.
constexpr float kSlowestLap = 100000.0f;
constexpr float kMinutesPerSecond = 0.016666668f;
// The temperature gauge's windows "overheat1" to "overheat12".
constexpr int32_t kGaugeWindows = 12;
constexpr int32_t kPlayerTypeOn = 10;
constexpr int32_t kPlayerTypeOff = 9;

// Minutes, seconds and hundredths of a time, by the one rule every time
// shown to scripts follows.
int PushTimeSplit(lua_State* L, float seconds) {
  const SPScoreEntry split = SPScoreEntry::FromTime(std::string(), seconds);
  PushNumber(L, split.minutes);
  PushNumber(L, split.seconds);
  PushNumber(L, split.hundredths);
  return 3;
}

// Lap `lap` (from 1) of the race's lap times; 0 for a lap not recorded.
float LapTime(const SPLapTimes& laps, int64_t lap) {
  if (lap < 1 || lap > static_cast<int64_t>(laps.times.size())) return 0.0f;
  return laps.times[static_cast<size_t>(lap - 1)];
}

std::string Formatted(const char* format, int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

CPInterface* InterfaceArg(lua_State* L, int index) {
  return ObjectArg<CPInterface>(L, index, kInterface);
}

}  // namespace

// ---- The level's life ---------------------------------------------------------

namespace {

// Levels that a later InitLevel replaced before a script deleted them. They
// are kept as they were (only their tasks end), out of every script's reach,
// and freed with the next DeleteLevel.
std::vector<std::unique_ptr<CPLevel>>& ReplacedLevels() {
  static auto* levels = new std::vector<std::unique_ptr<CPLevel>>();
  return *levels;
}

}  // namespace

// A new level, made the current one, loaded from "Data\Levels\<name>.lvl".
// A level that cannot be read is kept as the current one but never starts.
int InitLevel(lua_State* L) {
  const std::string name = StringArg(L, 1);
  const bool single = BoolArg(L, 2);
  const bool time = ArgCount(L) > 2 && BoolArg(L, 3);
  if (CPLevel* earlier = GetLevel()) {
    earlier->EndRaceTasks();
    ReplacedLevels().emplace_back(earlier);
  }
  CPLevel* level = new CPLevel();
  level->loadFailed = !level->Load(name, single, time);
  if (level->loadFailed) LogPrint(GetLog(), 0, "InitLevel: the level \"%s\" did not load\n", name.c_str());
  return 0;
}

int StartLevel(lua_State*) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  if (level->loadFailed) {
    LogPrint(GetLog(), 0, "StartLevel: the level did not load; no race starts\n");
    return 0;
  }
  level->StartRace();
  return 0;
}

int StopLevel(lua_State*) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  if (g_pParticles) g_pParticles->Clear();
  level->Stop();
  return 0;
}

// A level deleted before it was stopped takes its race task with it: the
// task would otherwise call into the freed level.
int DeleteLevel(lua_State*) {
  if (CPLevel* level = GetLevel()) {
    level->EndRaceTasks();
    delete level;
  }
  ReplacedLevels().clear();
  return 0;
}

// ---- Game data: counters, rounds, progress ----------------------------------

int SetKills(lua_State* L) {
  const int32_t kills = IntArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->kills = kills;
  return 0;
}

int InitPlayer(lua_State*) {
  if (CPGameDataManager* data = GetGameDataManager()) data->LoadPlayerDefaults();
  return 0;
}

int SetLevelTransportCount(lua_State* L) {
  const int32_t count = IntArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->transportCount = count;
  return 0;
}

int GetCurrentMission(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  PushNumber(L, data->currentMission);
  return 1;
}

int SetCurrentMission(lua_State* L) {
  const int32_t mission = IntArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->currentMission = mission;
  return 0;
}

int GetRoundsNumber(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  PushNumber(L, data->roundsCount);
  return 1;
}

int SetNumRounds(lua_State* L) {
  const int32_t rounds = IntArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->roundsCount = rounds;
  return 0;
}

// The lap being driven.
int GetCurrentRound(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  PushNumber(L, data->lapTimes.lapCount);
  return 1;
}

int SetRoundTime(lua_State* L) {
  const float seconds = FloatArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->roundTime = seconds;
  return 0;
}

int GetRoundTime(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  PushNumber(L, data->roundTime);
  return 1;
}

int ClearLevelTimers(lua_State*) {
  if (CPGameDataManager* data = GetGameDataManager()) data->ClearLevelTimers();
  return 0;
}

int SetPlayerType(lua_State* L) {
  const bool on = BoolArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->playerType = on ? kPlayerTypeOn : kPlayerTypeOff;
  return 0;
}

int GetNumRacesPassed(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  PushNumber(L, data->racesPassed);
  return 1;
}

int SetNumRacesPassed(lua_State* L) {
  const int32_t count = IntArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->racesPassed = count;
  return 0;
}

int SetLevelStarted(lua_State* L) {
  const bool started = BoolArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->levelStarted = started;
  return 0;
}

// Needs no level.
int IsLevelStarted(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  PushBool(L, data->levelStarted);
  return 1;
}

int GetPoints(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  PushNumber(L, data->points);
  return 1;
}

int SetPoints(lua_State* L) {
  const int32_t points = IntArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->points = points;
  return 0;
}

// ---- Lap times ----------------------------------------------------------------

// The lap being driven.
int GetTime(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  return PushTimeSplit(L, LapTime(data->lapTimes, data->lapTimes.lapCount));
}

int GetTimeAttack(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  return PushTimeSplit(L, LapTime(data->lapTimes, 1));
}

// The fastest of the laps driven so far that has a time; 0 when none has.
int GetTimeBest(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  float best = kSlowestLap;
  for (int64_t lap = 1;
       lap <= data->lapTimes.lapCount && lap <= static_cast<int64_t>(data->lapTimes.times.size()); ++lap) {
    const float time = LapTime(data->lapTimes, lap);
    if (time > 0.0f && time < best) best = time;
  }
  return PushTimeSplit(L, best < kSlowestLap ? best : 0.0f);
}

// 40 and a table of ten laps, four entries each: minutes, seconds,
// hundredths and whether the lap has been reached.
int UpdateRoundsTime(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  const SPLapTimes& laps = data->lapTimes;
  PushNumber(L, kReportedLaps * kValuesPerLap);
  lua_createtable(L, kReportedLaps * kValuesPerLap, 0);
  for (int32_t lap = 1; lap <= kReportedLaps; ++lap) {
    const int key = kValuesPerLap * (lap - 1);
    PushTimeSplit(L, LapTime(laps, lap));
    lua_rawseti(L, -4, key + 3);
    lua_rawseti(L, -3, key + 2);
    lua_rawseti(L, -2, key + 1);
    PushBool(L, lap <= laps.lapCount);
    lua_rawseti(L, -2, key + 4);
  }
  return 2;
}

// The racer keys "0" to "4" and "10" (the player) from the lowest score (laps
// times progress) to the highest, equal scores in that order. A racer the
// panel lacks gets a fresh line: one lap, no times, progress -1.
int SetPlayersPanel(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  std::multimap<int64_t, std::string> order;
  CPNameHashMap<SPPanelEntry>& panel = data->PlayersPanel();
  for (int32_t racer = 0; racer < kPanelOpponents; ++racer) {
    const std::string key = std::to_string(racer);
    SPPanelEntry* entry = panel.Find(key);
    if (entry == nullptr) {
      entry = &panel[key];
      entry->lapCount = 1;
      entry->lapTimes.assign(kLapTimeSlots, 0.0f);
      entry->progress = -1;
    }
    order.emplace(static_cast<int64_t>(entry->lapCount) * entry->progress, key);
  }
  order.emplace(static_cast<int64_t>(data->lapTimes.progress) * data->lapTimes.lapCount, kPlayerKey);

  lua_createtable(L, static_cast<int>(order.size()), 0);
  int place = 0;
  for (const auto& [score, key] : order) {
    PushString(L, key);
    lua_rawseti(L, -2, ++place);
  }
  return 1;
}

// ---- Timers -------------------------------------------------------------------

// The current frame advances no timer.
int ClearTimer(lua_State*) {
  g_FrameDelta = 0.0f;
  return 0;
}

int StopGlobalTimer(lua_State*) {
  if (g_pGlobalTimer) g_pGlobalTimer->Stop();
  g_FrameDelta = 0.0f;
  return 0;
}

// The timer goes back into the kernel unless it is listed there already: a
// second entry would time each frame twice and leave it next to nothing.
int StartGlobalTimer(lua_State*) {
  if (g_pGlobalTimer == nullptr || g_pKernel == nullptr) return 0;
  for (const auto& task : g_pKernel->GetActiveTasks())
    if (task.Get() == g_pGlobalTimer) return 0;
  g_pKernel->AddTask(CPSmartPtr<CPTask>(g_pGlobalTimer));
  return 0;
}

int GetFullTime(lua_State* L) {
  PushNumber(L, g_TotalTime);
  return 1;
}

// ---- Level values -------------------------------------------------------------

int SetLevelTime(lua_State* L) {
  const float seconds = FloatArg(L, 1);
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  CPGameDataManager* data = GetGameDataManager();
  level->timeLeft = (data ? data->levelTimeFactor : 1.0f) * seconds;
  return 0;
}

int GetLevelSize(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  PushNumber(L, level->levelWidth);
  PushNumber(L, level->levelHeight);
  return 2;
}

int SetUpdateTime(lua_State* L) {
  const bool running = BoolArg(L, 1);
  if (CPLevel* level = GetLevel()) level->timeRunning = running;
  return 0;
}

int IsRaceStarted(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  PushBool(L, level->timeRunning);
  return 1;
}

int SetReversed(lua_State* L) {
  const bool reversed = BoolArg(L, 1);
  if (CPLevel* level = GetLevel()) level->reversed = reversed;
  return 0;
}

int SetPlaceToFinish(lua_State* L) {
  const int32_t place = IntArg(L, 1);
  if (CPLevel* level = GetLevel()) level->placeToFinish = place;
  return 0;
}

int IsSingleMode(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  PushBool(L, level->singleMode);
  return 1;
}

int IsTimeMode(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  PushBool(L, level->timeMode);
  return 1;
}

int GetCheckpointTime(lua_State* L) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return 0;
  return PushTimeSplit(L, level->checkpointTime);
}

// The best time of the current level's record; a level without a record
// (not one of "level1".."level15") has none, 0.
int GetBestTimeAttack(lua_State* L) {
  CPLevel* level = GetLevel();
  CPGameDataManager* data = GetGameDataManager();
  if (level == nullptr || data == nullptr) return 0;
  const int32_t record = level->levelIndex - 1;
  const bool known = record >= 0 && record < kLevelRecordCount;
  return PushTimeSplit(L, known ? data->levelRecords[record].bestTime : 0.0f);
}

int IsWeather(lua_State* L) {
  PushBool(L, cfg::weather != 0);
  return 1;
}

int InitWarning(lua_State* L) {
  const int32_t progress = IntArg(L, 1);
  if (CPRender* render = GetRender()) render->DrawLoadingScreen(progress);
  return 0;
}

// ---- Checkpoints --------------------------------------------------------------

int ShowCheckPoint(lua_State*) {
  if (CPLevel* level = GetLevel()) level->ShowCheckPoint();
  return 0;
}

// The current marker moves to (x, y) on the ground, its parts and body with
// it.
int ChangeCheckpointPosition(lua_State* L) {
  const float x = FloatArg(L, 1);
  const float y = FloatArg(L, 2);
  CPLevel* level = GetLevel();
  if (level == nullptr || !level->currentMarker) return 0;
  level->currentMarker->SetPosition(gfx::D3DXVECTOR3(x, y, 0.0f));
  level->currentMarker->UpdateTransform();
  return 0;
}

// ---- The race display -----------------------------------------------------------

// The score as at least five digits into the screen's text "score"; needs no
// level.
int UpdateScore(lua_State* L) {
  CPInterface* screen = InterfaceArg(L, 1);
  const int32_t score = IntArg(L, 2);
  if (screen) screen->SetNamedText("score", Formatted("%05d", score));
  return 0;
}

// The race display: the time left as "mm:ss", the engine temperature of the
// followed racer as a gauge of twelve windows, and the kills.
int UpdateTime(lua_State* L) {
  CPInterface* screen = InterfaceArg(L, 1);
  CPLevel* level = GetLevel();
  if (screen == nullptr || level == nullptr) return 0;

  const int32_t minutes = scriptargs::TruncateToInt(level->timeLeft * kMinutesPerSecond);
  const int32_t seconds = scriptargs::TruncateToInt(level->timeLeft - 60.0f * static_cast<float>(minutes));
  char time[32];
  std::snprintf(time, sizeof time, "%02d:%02d", minutes, seconds);
  screen->SetNamedText("time", time);

  if (const CPPlayer* racer = level->viewedRacer) {
    const float gauge = static_cast<float>(kGaugeWindows) * racer->engineTemperature;
    int32_t lit = scriptargs::TruncateToInt(gauge);
    if (gauge - static_cast<float>(lit) >= 0.5f) ++lit;
    for (int32_t i = 1; i <= kGaugeWindows; ++i)
      if (CPWindow* window = screen->FindWindow(Formatted("overheat%d", i))) window->SetVisible(i <= lit);
  }

  if (CPGameDataManager* data = GetGameDataManager())
    screen->SetNamedText("kills", Formatted("%05d", data->kills));
  screen->RebuildBuffers();
  return 0;
}

}  // namespace racingscript
