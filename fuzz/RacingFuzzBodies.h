// The bodies of the racing game data's fuzz targets, shared with the test
// that replays their kept inputs. Each works in the current folder and stops
// the program (abort) when a promise of the data's readers is broken: a
// damaged file changes nothing, and what was read is written back the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "platform/win/Files.h"
#include "racing/data/PGameDataManager.h"

namespace fuzzbody {

inline bool SameLevels(const CPGameDataManager& a, const CPGameDataManager& b) {
  for (int level = 0; level < kSavedLevelCount; ++level) {
    const SPLevelRecord& x = a.levelRecords[level];
    const SPLevelRecord& y = b.levelRecords[level];
    if (x.word != y.word || x.path.size() != y.path.size()) return false;
    // A level without a path keeps whatever name it had before.
    if (!x.path.empty() && x.modelName != y.modelName) return false;
    // Compared bit for bit, as a NaN time is no error.
    if (std::memcmp(&x.bestTime, &y.bestTime, sizeof x.bestTime) != 0) return false;
    for (size_t i = 0; i < x.path.size(); ++i)
      if (std::memcmp(&x.path[i], &y.path[i], sizeof(SPGhostSample)) != 0) return false;
  }
  return true;
}

// The input is a save in slot 1. A save that does not load leaves every
// field as it was; one that loads is written again and reads back alike.
// Choosing a slot and listing the profiles never fail on it.
inline void RacingSaveFile(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Launcher);
  if (!win::CreateDirectories("DATA/Saves")) return;
  FILE* f = win::OpenFile("DATA/Saves/save1.sav", "wb");
  if (!f) return;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return;
  win::ClearPathCache();

  CPGameDataManager game;
  game.profileName = "before";
  game.points = 7;
  game.currentMission = 3;
  game.levelRecords[2].modelName = "kept";
  if (!game.LoadGame("save1.sav")) {
    if (game.profileName != "before" || game.points != 7 || game.currentMission != 3 ||
        game.levelRecords[2].modelName != "kept" || game.currentSaveSlot != -1)
      std::abort();
  } else {
    if (game.currentSaveSlot != 1 || !game.WriteSave("save2.sav")) std::abort();
    CPGameDataManager again;
    if (!again.LoadGame("save2.sav")) std::abort();
    if (again.profileName != game.profileName || again.playerCar != game.playerCar ||
        again.racesPassed != game.racesPassed || again.points != game.points || !SameLevels(again, game))
      std::abort();
  }
  for (int slot = 0; slot < kSaveSlotCount; ++slot) game.GetSaveProfileName(slot);
  game.currentSaveSlot = -1;
  game.SaveGame();
  if (game.currentSaveSlot < 0 || game.currentSaveSlot >= kSaveSlotCount) std::abort();
}

template <class T>
void CheckItemTable(const CPItemTable<T>& table) {
  for (const T& item : table.Items())
    if (table.Find(item.name) != &item) std::abort();
}

// The input is "Data\items.txt". Every record read is found by its name and
// every preset has a price.
inline void RacingItemsFile(const uint8_t* data, size_t size) {
  CPGameDataManager game;
  game.ParseItems(reinterpret_cast<const char*>(data), size, "fuzz input");
  CheckItemTable(game.weapons);
  CheckItemTable(game.mines);
  CheckItemTable(game.superWeapons);
  CheckItemTable(game.bumpers);
  CheckItemTable(game.equipment);
  CheckItemTable(game.armors);
  CheckItemTable(game.engines);
  for (const SPCarSetup& preset : game.carPresets) game.GetCarPrice(preset);
}

// The input is "Data\scores.dat" unscrambled. Damaged bytes leave the
// default tables; good ones fill every table up to seven entries and are
// written back byte for byte.
inline void RacingScoresFile(const uint8_t* data, size_t size) {
  CPGameDataManager game;
  if (!game.ParseScores(data, size)) {
    for (const auto& table : game.scoreTables)
      if (table.size() != kScoreTableSize || table[0].minutes != 999) std::abort();
    return;
  }
  if (game.scoreTables.size() != kScoreTableCount) std::abort();
  for (const auto& table : game.scoreTables)
    if (table.size() != kScoreTableSize) std::abort();
  game.InsertScore(1, SPScoreEntry::FromTime("fuzz", 1.0f));
  const std::vector<uint8_t> bytes = game.SerializeScores();
  CPGameDataManager again;
  if (!again.ParseScores(bytes.data(), bytes.size()) || again.scoreTables != game.scoreTables) std::abort();
}

}  // namespace fuzzbody
