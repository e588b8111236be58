// Script functions over the racing game data: the save slots and the
// best-lap tables.
#include <cstdio>
#include <string>

#include "racing/data/PGameDataManager.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"

namespace racingscript {

// ---- Save slots ------------------------------------------------------------

int SaveGame(lua_State*) {
  // Without a game data manager, this function and the other slot and score writers do nothing and
  // push no result.
  if (CPGameDataManager* data = GetGameDataManager()) data->SaveGame();
  return 0;
}

int LoadGame(lua_State* L) {
  const std::string fileName = StringArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->LoadGame(fileName);
  return 0;
}

// 6, and the profile names of the six slots (entries 1 to 6).
int GetSaves(lua_State* L) {
  // Without a manager the slot count is still pushed and each slot gets an empty name, so scripts
  // always receive two results.
  CPGameDataManager* data = GetGameDataManager();
  PushNumber(L, kSaveSlotCount);
  lua_newtable(L);
  for (int slot = 0; slot < kSaveSlotCount; ++slot) {
    // Lua keys start at 1, so slot 0 is stored under key 1.
    PushNumber(L, slot + 1);
    PushString(L, data ? data->GetSaveProfileName(slot) : std::string());
    lua_settable(L, -3);
  }
  return 2;
}

int DeleteSave(lua_State* L) {
  const std::string fileName = StringArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->DeleteSave(fileName);
  return 0;
}

int NewPlayer(lua_State* L) {
  const std::string car = StringArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) {
    data->playerCar = car;
    // The car is stored and written straight into save0.sav.
    data->WriteSave("save0.sav");
  }
  return 0;
}

// ---- Best-lap tables -------------------------------------------------------

// A table of rows {name, "mm:ss:hh"}; an empty entry gives two empty
// strings. An unknown table number gives an empty table.
int GetRecords(lua_State* L) {
  const int32_t table = IntArg(L, 1);
  CPGameDataManager* data = GetGameDataManager();
  lua_newtable(L);
  // The empty table is pushed first, so every path returns it. Table numbers are 1-based, so 1
  // reads scoreTables[0].
  if (data == nullptr || table < 1 || table > kScoreTableCount) return 1;
  int row = 0;
  for (const SPScoreEntry& entry : data->scoreTables[static_cast<size_t>(table - 1)]) {
    std::string time;
    if (!entry.name.empty()) {
      char text[48];
      // Each field prints as at least two digits: 1 minute, 5 seconds and 7 hundredths give
      // 01:05:07.
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", entry.minutes, entry.seconds, entry.hundredths);
      time = text;
    }
    // Row keys run 1, 2, ... in entry order. The inner settables put the name and time into the
    // row table, and the last one stores the row in the outer table.
    PushNumber(L, ++row);
    lua_newtable(L);
    PushNumber(L, 1);
    PushString(L, entry.name);
    lua_settable(L, -3);
    PushNumber(L, 2);
    PushString(L, time);
    lua_settable(L, -3);
    lua_settable(L, -3);
  }
  return 1;
}

int CheckPlayerRecords(lua_State* L) {
  const int32_t table = IntArg(L, 1);
  CPGameDataManager* data = GetGameDataManager();
  // False without a manager, which is then never asked.
  PushBool(L, data != nullptr && data->CheckPlayerRecords(table));
  return 1;
}

int SaveScore(lua_State*) {
  if (CPGameDataManager* data = GetGameDataManager()) data->SaveScores();
  return 0;
}

// Its last argument, as it came.
int AddScore(lua_State* L) {
  const int count = ArgCount(L);
  if (count == 0) return 0;
  // Copies the last argument to the top, so scripts get back what they passed.
  lua_pushvalue(L, count);
  return 1;
}

int GetScore(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  // The manager's kill count, or 0 without a manager.
  PushNumber(L, data ? data->kills : 0);
  return 1;
}

int IsInTable(lua_State* L) {
  PushBool(L, false);
  return 1;
}

int SetScoreLine(lua_State*) {
  return 0;
}

int GetScoreLine(lua_State* L) {
  PushString(L, std::string());
  PushNumber(L, 0);
  return 2;
}

}  // namespace racingscript
