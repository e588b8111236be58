// The enemy database: six values per enemy name, read once from the text
// file "data\enemies.dat" and handed to the scripts, which decide what they
// mean. One enemy per line: the name, a blank, then six values separated by
// ";" with no blanks between them (quote a value to hold a blank):
//
//   drone 1.5;mesh_a;20;shot_b;boom;3
//
// The values in file order: 1 number, 2 text, 3 number, 4 text, 5 text,
// 6 integer (the demo scripts read them as speed, mesh, hit points, weapon,
// explosion and score). Words after the values are ignored; a name that
// comes again takes the later line's values. Numbers read as C's atof/atoi
// read them: leading digits count, anything else is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/PNameHashMap.h"

// One enemy's values, in the order of the record (not of the file).
struct SPEnemyData {
  float value1 = 0.0f;  // file value 1
  float value3 = 0.0f;  // file value 3
  std::string text4;    // file value 4
  std::string text2;    // file value 2
  std::string text5;    // file value 5
  int32_t value6 = 0;   // file value 6
};

class CPEnemyDatabase;
extern CPEnemyDatabase* g_pEnemyDatabase;

class CPEnemyDatabase {
 public:
  static constexpr const char* kFileName = "data\\enemies.dat";

  // Sets the global pointer; the database starts empty.
  CPEnemyDatabase();
  CPEnemyDatabase(const CPEnemyDatabase&) = delete;
  CPEnemyDatabase& operator=(const CPEnemyDatabase&) = delete;
  // Frees every entry and clears the global pointer.
  virtual ~CPEnemyDatabase();

  // Reads the enemies of a file (loose or from the archive) into the
  // database. False when the file cannot be loaded (logged; the entries
  // stay as they were); true otherwise, whatever the lines hold. Lines with
  // fewer than six values are logged and take 0 or an empty text for the
  // missing ones.
  bool Load(const std::string& fileName);

  // The record of a name; a name not in the database gets a new record of
  // zeros and empty texts.
  SPEnemyData& GetEnemyData(std::string_view name) { return enemies_[name]; }

  size_t GetCount() const { return enemies_.Size(); }

 private:
  CPNameHashMap<SPEnemyData> enemies_{100};
};
