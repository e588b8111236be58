// The bodies of the fuzz targets for the shooter's data files, shared with
// the regression test that runs every kept input through them. Each works in
// the current folder and stops the program (abort) when a promise of the
// reader is broken.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/files/PScramble.h"
#include "fuzz/FuzzBodies.h"
#include "game/PEnemyDatabase.h"
#include "game/PGameData.h"
#include "platform/win/Files.h"

namespace fuzzbody {

inline std::vector<uint8_t> ReadWhole(const char* name) {
  std::vector<uint8_t> bytes;
  FILE* f = win::OpenFile(name, "rb");
  if (!f) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// Whether two game-data objects hold the same last level and table.
inline bool SameData(const CPGameData& a, const CPGameData& b) {
  if (a.GetLastLevel() != b.GetLastLevel()) return false;
  for (int i = 0; i < CPGameData::kTableSize; ++i) {
    std::string nameA, nameB;
    int32_t scoreA = 0, scoreB = 0;
    a.GetTScore(i, nameA, scoreA);
    b.GetTScore(i, nameB, scoreB);
    if (nameA != nameB || scoreA != scoreB) return false;
  }
  return true;
}

// The input is the plain content of "Data\game.dat"; it is scrambled onto
// disk as the game writes it. A file that loads gives a table that saves to
// the file's bytes up to the end of the table (names cut at a zero byte,
// bytes after the table left out), and that file loads to the same table;
// one that does not load leaves the defaults and the file as it was.
inline void GameDataFile(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Game);
  if (!win::CreateDirectories("Data")) return;
  std::vector<uint8_t> scrambled(data, data + size);
  ScrambleBuffer(scrambled);
  if (!WriteScratch("Data/game.dat", scrambled.data(), scrambled.size())) return;

  CPGameData fresh;
  CPGameData game;
  if (game.Load()) {
    if (!game.Save()) std::abort();
    const std::vector<uint8_t> saved = ReadWhole("Data/game.dat");
    // Nothing cut and nothing after the table: the very same file.
    if (saved.size() > scrambled.size()) std::abort();
    if (saved.size() == scrambled.size() && saved != scrambled) std::abort();
    CPGameData again;
    if (!again.Load() || !SameData(again, game)) std::abort();
  } else {
    if (!SameData(game, fresh)) std::abort();
    if (game.Save() || ReadWhole("Data/game.dat") != scrambled) std::abort();
  }
  for (int i = 0; i < CPGameData::kTableSize; ++i) {
    std::string name;
    int32_t score = 0;
    game.GetTScore(i, name, score);
    if (name.find('\0') != std::string::npos) std::abort();
    const int pos = game.GetScorePos(score + (score < INT32_MAX));
    if (pos < -1 || pos >= CPGameData::kTableSize) std::abort();
    game.MoveScores(pos);
  }
}

// The input is "data\enemies.dat" as a loose file; every line is read and a
// few names are looked up.
inline void EnemiesFile(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Game);
  if (!win::CreateDirectories("Data")) return;
  if (!WriteScratch("Data/enemies.dat", data, size)) return;
  CPEnemyDatabase db;
  if (!db.Load(CPEnemyDatabase::kFileName)) std::abort();
  const size_t count = db.GetCount();
  const SPEnemyData& unknown = db.GetEnemyData(std::string("\x01unknown"));
  if (!unknown.text2.empty() || unknown.value1 != 0.0f || unknown.value6 != 0) std::abort();
  if (db.GetCount() != count + 1) std::abort();
}

}  // namespace fuzzbody
