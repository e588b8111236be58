#include "game/PGameData.h"

#include <cstring>

#include "engine/core/PLog.h"
#include "engine/files/PDataFile.h"
#include "platform/win/Files.h"

CPGameData* g_pGameData = nullptr;

namespace {

struct SPDefaultEntry {
  const char* name;
  int32_t score;
};

constexpr SPDefaultEntry kDefaultTable[CPGameData::kTableSize] = {
    {"AAA", 100000}, {"BBB", 90000}, {"CCC", 70000}, {"DDD", 40000}, {"EEE", 11000},
    {"FFF", 5000},   {"GGG", 4000},  {"HHH", 3000},  {"III", 2000},  {"JJJ", 700},
};

bool InTable(int i) {
  return i >= 0 && i < CPGameData::kTableSize;
}

}  // namespace

CPGameData::CPGameData() {
  g_pGameData = this;
  for (int i = 0; i < kTableSize; ++i) {
    names_[i] = kDefaultTable[i].name;
    scores_[i] = kDefaultTable[i].score;
  }
}

CPGameData::~CPGameData() {
  if (g_pGameData == this) g_pGameData = nullptr;
}

bool CPGameData::Load() {
  CPDataFile file(kFileName, true);
  if (FAILED(file.Load())) {
    if (win::FileExists(kFileName)) {
      // There is a file, but it cannot be read: keep it for the player.
      keepDamagedFile_ = true;
      LogPrint(GetLog(), 0, "%s cannot be read; the scores stay as they are and the file is kept\n",
               kFileName);
    } else {
      LogPrint(GetLog(), 0, "%s not found; the default scores are used\n", kFileName);
    }
    return false;
  }

  // Read into a copy, so that a damaged file changes nothing.
  int32_t lastLevel = file.ReadInt();
  std::array<std::string, kTableSize> names;
  std::array<int32_t, kTableSize> scores{};
  const char* fault = nullptr;
  for (int i = 0; i < kTableSize && !fault; ++i) {
    const int32_t length = file.ReadInt();
    const int32_t left = file.GetSize() - file.GetPosition();
    if (file.HasOverrun()) {
      fault = "it ends early";
    } else if (length < 0 || length > left) {
      fault = "a name's length is impossible";
    } else {
      names[i].resize(static_cast<size_t>(length));
      file.Read(names[i].data(), length);
      // A name is text: it ends at a zero byte, as every string of a data
      // file does.
      names[i].resize(std::strlen(names[i].c_str()));
      scores[i] = file.ReadInt();
    }
  }
  // Bytes after the table are not the table's: they are left alone.
  if (!fault && file.HasOverrun()) fault = "it ends early";
  if (fault) {
    keepDamagedFile_ = true;
    LogPrint(GetLog(), 0, "%s is damaged (%s); the scores stay as they are and the file is kept\n", kFileName,
             fault);
    return false;
  }

  lastLevel_ = lastLevel;
  names_ = std::move(names);
  scores_ = scores;
  keepDamagedFile_ = false;
  return true;
}

bool CPGameData::Save() {
  if (keepDamagedFile_) return false;
  CPDataFileWriter writer(kFileName, true);
  writer.WriteInt(lastLevel_);
  for (int i = 0; i < kTableSize; ++i) {
    writer.WriteString(names_[i]);
    writer.WriteInt(scores_[i]);
  }
  // The writer reports a failure; the scores stay in memory.
  return SUCCEEDED(writer.Save());
}

bool CPGameData::GetTScore(int i, std::string& name, int32_t& score) const {
  if (!InTable(i)) {
    LogPrint(GetLog(), 0, "GetTScore: entry %d is outside the score table\n", i);
    name.clear();
    score = 0;
    return false;
  }
  name = names_[i];
  score = scores_[i];
  return true;
}

bool CPGameData::SetTScore(int i, const std::string& name, int32_t score) {
  if (!InTable(i)) {
    LogPrint(GetLog(), 0, "SetTScore: entry %d is outside the score table\n", i);
    return false;
  }
  // A name is text: it ends at a zero byte, as the file reader expects.
  names_[i] = name.substr(0, name.find('\0'));
  scores_[i] = score;
  TableChanged();
  Save();
  return true;
}

void CPGameData::MoveScores(int pos) {
  if (pos < 0) {
    LogPrint(GetLog(), 0, "MoveScores: position %d is outside the score table\n", pos);
    return;
  }
  if (pos > kTableSize - 2) return;
  for (int i = kTableSize - 1; i > pos; --i) {
    names_[i] = names_[i - 1];
    scores_[i] = scores_[i - 1];
  }
  TableChanged();
}

int CPGameData::GetScorePos(int32_t score) const {
  int result = -1;
  for (int i = kTableSize - 1; i >= 0 && scores_[i] < score; --i) result = i;
  return result;
}

void CPGameData::SetLastLevel(int32_t level) {
  lastLevel_ = level;
  TableChanged();
  Save();
}
