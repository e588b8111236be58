// What the shooter keeps across runs: the last level the player reached and
// the top-ten score table, in "Data\game.dat" (scrambled with the archive
// key):
//
//   int32 last level
//   10 x { u32 byte count, the name's bytes (no terminator), int32 score }
//
// entry 0 (the best) first, little-endian, no header.
//
// A file that is missing, cut short or holds an impossible name length is
// reported once and leaves the table as it was (the defaults at start-up).
// A damaged file is not replaced by those defaults: saves are held back
// until the table or the last level changes, so the player's file can still
// be looked at. Saves write the whole file or nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CPGameData;
extern CPGameData* g_pGameData;

class CPGameData {
 public:
  static constexpr int kTableSize = 10;
  static constexpr const char* kFileName = "Data\\game.dat";

  // Sets the global pointer; last level 0 and the default table.
  CPGameData();
  CPGameData(const CPGameData&) = delete;
  CPGameData& operator=(const CPGameData&) = delete;
  // Clears the global pointer.
  virtual ~CPGameData();

  // Reads "Data\game.dat". True when the file was read whole and taken;
  // otherwise every field keeps its value and the reason is logged.
  bool Load();
  // Writes "Data\game.dat" whole, replacing the old file. False when the
  // write failed (logged; the old file stays as it was) or when a damaged
  // file found by Load is still being kept.
  bool Save();

  // Entry i (0 = best) into name and score. An index outside the table is
  // refused: false, an empty name and 0.
  bool GetTScore(int i, std::string& name, int32_t& score) const;
  // Sets entry i, then saves. An index outside the table is refused (false,
  // nothing changes, nothing is saved).
  bool SetTScore(int i, const std::string& name, int32_t score);
  // Opens a gap at pos: entries pos..8 move one place down, entry 9 is
  // dropped, entry pos keeps its contents until SetTScore overwrites it.
  // Positions above 8 change nothing; positions below 0 are refused. Not
  // saved.
  void MoveScores(int pos);
  // Where the score would enter the table: the place below every entry it
  // does not beat (ties stay above it), or -1 when it does not beat entry 9.
  int GetScorePos(int32_t score) const;

  int32_t GetLastLevel() const { return lastLevel_; }
  // Sets the last level, then saves.
  void SetLastLevel(int32_t level);

 private:
  // The table has changed since a damaged file was found: saves may go on.
  void TableChanged() { keepDamagedFile_ = false; }

  int32_t lastLevel_ = 0;
  std::array<std::string, kTableSize> names_;
  std::array<int32_t, kTableSize> scores_{};
  bool keepDamagedFile_ = false;
};
