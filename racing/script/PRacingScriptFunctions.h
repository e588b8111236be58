// The racing game's script functions: its two registration tables and the
// host functions in them, grouped by family. The launcher adds both tables
// after the engine's, main table first, so a name in both reaches the race
// table's function. Arguments and results follow racing/script/
// PRacingScriptArgs.h.
#pragma once

#include "engine/script/PScriptHost.h"

extern const SPScriptFunction g_RacingMainScriptFunctions[];
extern const SPScriptFunction g_RacingRaceScriptFunctions[];

namespace racingscript {

// Level and race: timers, laps, counters, rounds, the players panel, the
// race display's texts and the checkpoints.
int SetKills(lua_State* L);
int InitPlayer(lua_State* L);
int ClearTimer(lua_State* L);
int SetLevelTime(lua_State* L);
int GetCurrentMission(lua_State* L);
int SetCurrentMission(lua_State* L);
int ChangeCheckpointPosition(lua_State* L);
int SetPlayersPanel(lua_State* L);
int GetRoundsNumber(lua_State* L);
int GetCurrentRound(lua_State* L);
int SetNumRounds(lua_State* L);
int UpdateRoundsTime(lua_State* L);
int GetTime(lua_State* L);
int GetLevelSize(lua_State* L);
int ClearLevelTimers(lua_State* L);
int SetUpdateTime(lua_State* L);
int SetPlayerType(lua_State* L);
int GetNumRacesPassed(lua_State* L);
int SetNumRacesPassed(lua_State* L);
int SetRoundTime(lua_State* L);
int GetRoundTime(lua_State* L);
int SetLevelStarted(lua_State* L);
int GetFullTime(lua_State* L);
int IsRaceStarted(lua_State* L);
int IsWeather(lua_State* L);
int SetLevelTransportCount(lua_State* L);
int InitWarning(lua_State* L);
int SetReversed(lua_State* L);
int IsLevelStarted(lua_State* L);
int SetPlaceToFinish(lua_State* L);
int GetTimeBest(lua_State* L);
int GetCheckpointTime(lua_State* L);
int GetPoints(lua_State* L);
int SetPoints(lua_State* L);
int IsSingleMode(lua_State* L);
int IsTimeMode(lua_State* L);
int GetBestTimeAttack(lua_State* L);
int GetTimeAttack(lua_State* L);
int UpdateScore(lua_State* L);
int UpdateTime(lua_State* L);
int ShowCheckPoint(lua_State* L);
int StopGlobalTimer(lua_State* L);
int StartGlobalTimer(lua_State* L);

// Scene objects and the track path.
int SetPosition(lua_State* L);
int GetPosition(lua_State* L);
int SetRotation(lua_State* L);
int GetBBoxInfo(lua_State* L);
int CheckVisible(lua_State* L);
int GetSplineLinePoint(lua_State* L);
int GetSplineLineCount(lua_State* L);
int GetClosestLineCenter(lua_State* L);
int Clone(lua_State* L);
int IsRigid(lua_State* L);
int StartAnimation(lua_State* L);
int FindObject(lua_State* L);
int SetObjectVisible(lua_State* L);

// The loaded mission's checkpoints and enemy sources.
int LoadMissionInfo(lua_State* L);
int GetCheckPointInfo(lua_State* L);
int IsEnemySourceNear(lua_State* L);
int GetCheckPointsCount(lua_State* L);

// Save slots (the game data's "DATA\Saves").
int SaveGame(lua_State* L);
int LoadGame(lua_State* L);
int GetSaves(lua_State* L);
int DeleteSave(lua_State* L);
int NewPlayer(lua_State* L);

// Best-lap tables; the race table's score functions are kept for the
// scripts that call them and change nothing.
int GetRecords(lua_State* L);
int CheckPlayerRecords(lua_State* L);
int SaveScore(lua_State* L);
int AddScore(lua_State* L);
int GetScore(lua_State* L);
int IsInTable(lua_State* L);
int SetScoreLine(lua_State* L);
int GetScoreLine(lua_State* L);

}  // namespace racingscript
