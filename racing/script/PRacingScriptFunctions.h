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
