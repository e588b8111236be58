/*
 * Reads the enemy file line by line into the name-keyed table, which the constructor makes
 * reachable through the global pointer. Each line gives a name and one value field. The field is
 * split on ";" into at most six tokens, which are stored as the record's numbers and texts. A
 * failed file load leaves the table untouched.
 */
#include "game/PEnemyDatabase.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "engine/core/PLog.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"

CPEnemyDatabase* g_pEnemyDatabase = nullptr;

namespace {

constexpr int kValueCount = 6;

}  // namespace

CPEnemyDatabase::CPEnemyDatabase() {
  g_pEnemyDatabase = this;
}

CPEnemyDatabase::~CPEnemyDatabase() {
  if (g_pEnemyDatabase == this) g_pEnemyDatabase = nullptr;
}

bool CPEnemyDatabase::Load(const std::string& fileName) {
  CPDataFile file(fileName);
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Cannot load %s; no enemies are read from it\n", fileName.c_str());
    return false;
  }

  CPTextStream stream(file.GetData(), file.GetSize());
  std::string line, name, field;
  std::unordered_set<std::string> seen;
  while (stream.ReadLine(line)) {
    // Only the first two words are taken, so any words after the value field are never read.
    CPTokenizer words(line, " ", true);
    words.NextToken(name);
    words.NextToken(field);
    if (name.empty()) {
      LogPrint(GetLog(), 0, "%s: a line without an enemy name is skipped: %s\n", fileName.c_str(),
               line.c_str());
      continue;
    }

    // Tokens the field does not supply stay empty strings, and those empty strings are what the
    // missing values are parsed from.
    std::string tokens[kValueCount];
    int count = 0;
    CPTokenizer values(field, ";", true);
    while (count < kValueCount && values.NextToken(tokens[count])) ++count;
    if (count < kValueCount) {
      LogPrint(GetLog(), 0, "%s: enemy \"%s\" has %d of %d values; the missing ones are 0 or empty\n",
               fileName.c_str(), name.c_str(), count, kValueCount);
    }

    // The set only covers names from this call's file, so a name already loaded by an earlier Load
    // is overwritten without a log line.
    if (!seen.insert(name).second) {
      LogPrint(GetLog(), 0, "%s: enemy \"%s\" comes again; the later line wins\n", fileName.c_str(),
               name.c_str());
    }
    // Indexing creates a default record for a new name; for a repeated name, every field is then
    // assigned again, so no value of the earlier line survives.
    SPEnemyData& enemy = enemies_[name];
    enemy.value1 = ParseFloat(tokens[0]);
    enemy.text2 = tokens[1];
    enemy.value3 = ParseFloat(tokens[2]);
    enemy.text4 = tokens[3];
    enemy.text5 = tokens[4];
    enemy.value6 = ParseInt(tokens[5]);
  }
  return true;
}
