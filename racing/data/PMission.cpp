/*
 * Reads mission text into the manager's checkpoints and enemy sources. Each line before one that
 * reads exactly "sources" becomes a checkpoint. Each line after it becomes an enemy source,
 * grouped by its second field and placed at the current level's point named by its first field.
 * Weighted lists in both kinds of line give each name a run of a 0..99 draw in list order, and
 * FindWeightedName looks a draw up in such a list. LoadMission checks that the name stays inside
 * the mission folder before it reads the file.
 */
#include "racing/data/PMission.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/core/PLog.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/files/PDataFile.h"
#include "racing/data/PGameDataManager.h"
#include "racing/world/PLevel.h"

namespace {

constexpr char kSourcesLine[] = "sources";

// atoi and atof as the files were written for, without their undefined
// results: a whole number beyond 32 bits saturates.
int32_t ToInt(const std::string& text) {
  // Text that is not a number reads as 0.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}
float ToFloat(const std::string& text) {
  return std::strtof(text.c_str(), nullptr);
}

std::vector<std::string> Split(const std::string& text, const char* delimiter, bool quotes) {
  std::vector<std::string> fields;
  CPTokenizer tokenizer(text, delimiter, quotes);
  std::string field;
  while (tokenizer.NextToken(field)) fields.push_back(field);
  return fields;
}

// The field at a place, empty past the end of the line.
const std::string& Field(const std::vector<std::string>& fields, size_t index) {
  static const std::string empty;
  return index < fields.size() ? fields[index] : empty;
}

int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// Runs follow one another in list order: "a,30;b,70" gives a [0,30) and b [30,100). An item
// without a count gets an empty run, which no draw can pick. The running start is 64-bit, so
// totals past 32 bits saturate and do not wrap.
std::vector<SPWeightedName> ParseWeightedList(const std::string& text) {
  std::vector<SPWeightedName> list;
  int64_t start = 0;
  for (const std::string& item : Split(text, ";", false)) {
    const std::vector<std::string> parts = Split(item, ",", false);
    SPWeightedName entry;
    entry.name = Field(parts, 0);
    const int64_t count = parts.size() > 1 ? ToInt(parts[1]) : 0;
    entry.start = Saturate(start);
    start += count;
    entry.end = Saturate(start);
    list.push_back(std::move(entry));
  }
  return list;
}

// The first entry whose run holds the draw. With the list above, a draw of 100 finds none and
// returns nullptr.
const SPWeightedName* FindWeightedName(const std::vector<SPWeightedName>& list, int32_t draw) {
  for (const SPWeightedName& item : list)
    if (item.start <= draw && draw < item.end) return &item;
  return nullptr;
}

bool IsSourceNear(const SPEnemySource& source, const gfx::D3DXVECTOR3& point) {
  constexpr float kNearFrom = 25.0f;
  constexpr float kNearTo = 40.0f;
  const float dx = source.position[0] - point.x;
  const float dy = source.position[1] - point.y;
  const float dz = source.position[2] - point.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Both bounds are excluded, so a source exactly 25 or 40 units away is not near.
  return kNearFrom < d && d < kNearTo;
}

SPCheckPoint ParseCheckPointLine(const std::string& line) {
  // Fields are the value, three numbers, the enemy list, the bonus chance and the bonus list.
  // Missing fields read as empty, which gives 0 or an empty list.
  const std::vector<std::string> fields = Split(line, " ", true);
  SPCheckPoint point;
  point.value = ToFloat(Field(fields, 0));
  for (size_t i = 0; i < 3; ++i) point.numbers[i] = ToInt(Field(fields, i + 1));
  point.enemies = ParseWeightedList(Field(fields, 4));
  point.bonusChance = ToInt(Field(fields, 5));
  point.bonuses = ParseWeightedList(Field(fields, 6));
  return point;
}

SPEnemySource ParseEnemySourceLine(const std::string& line, const SPNamedPoints* points, std::string* group) {
  const std::vector<std::string> fields = Split(line, " ", true);
  SPEnemySource source;
  if (points != nullptr) {
    // A point name that is not found leaves the source at the origin.
    if (const gfx::D3DXVECTOR3* at = points->Find(Field(fields, 0))) {
      source.position[0] = at->x;
      source.position[1] = at->y;
      source.position[2] = at->z;
    }
  }
  if (group) *group = Field(fields, 1);
  // Any text but "0" marks the source active, including a missing field.
  source.active = Field(fields, 2) != "0";
  source.value = ToFloat(Field(fields, 3));
  source.names = ParseWeightedList(Field(fields, 4));
  return source;
}

void ParseMission(const char* text, size_t size, const SPNamedPoints* points,
                  std::vector<SPCheckPoint>& checkPoints, SPEnemySourceMap& enemySources) {
  checkPoints.clear();
  // The size is capped because the stream takes a 32-bit length.
  CPTextStream stream(text, static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)));
  std::string line;
  while (stream.ReadLine(line) && line != kSourcesLine) checkPoints.push_back(ParseCheckPointLine(line));

  // The sources are emptied even when the text has no "sources" line.
  enemySources.Clear();
  std::string group;
  while (stream.ReadLine(line)) {
    SPEnemySource source = ParseEnemySourceLine(line, points, &group);
    // A line with fewer than two fields goes into the group with the empty name.
    enemySources[group].push_back(std::move(source));
  }
}

bool IsMissionNameInFolder(const std::string& name) {
  // Rejects empty names, rooted names, names with a drive or any colon, and any ".." step between
  // either kind of slash.
  if (name.empty() || name.front() == '\\' || name.front() == '/') return false;
  if (name.find(':') != std::string::npos) return false;
  for (const std::string& step : Split(name, "\\", false)) {
    for (const std::string& part : Split(step, "/", false))
      if (part == "..") return false;
  }
  return true;
}

void CPGameDataManager::LoadMission(const std::string& name) {
  // Cleared before the checks, so a rejected or unreadable mission leaves no checkpoints, while
  // the enemy sources keep what they held.
  checkPoints.clear();
  if (!IsMissionNameInFolder(name)) {
    LogPrint(GetLog(), 0, "Mission \"%s\" is not a file of %s; no mission loaded\n", name.c_str(),
             kMissionFolder);
    return;
  }
  const std::string path = std::string(kMissionFolder) + "\\" + name;
  CPDataFile file(path);
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Mission %s not found: no checkpoints\n", path.c_str());
    return;
  }
  // Without a level, every source stays at the origin.
  const CPLevel* level = GetLevel();
  ParseMission(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetSize()),
               level ? &level->sources : nullptr, checkPoints, enemySources);
}
