#include "game/PEnemyDatabase.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "engine/core/PLog.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/files/PDataFile.h"

CPEnemyDatabase* g_pEnemyDatabase = nullptr;

namespace {

constexpr int kValueCount = 6;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal number as atof reads it: leading blanks, an optional sign,
// digits with an optional point and exponent; what follows is ignored and
// text without such a start reads as 0. Hexadecimal, "inf" and "nan" are not
// numbers here, and the decimal point is always ".", whatever the locale.
float ToFloat(const std::string& text) {
  const char* start = text.c_str();
  while (*start == ' ' || *start == '\t') ++start;
  const char* p = start + (*start == '+' || *start == '-');
  if (!IsDigit(*p) && !(*p == '.' && IsDigit(p[1]))) return 0.0f;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return 0.0f;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const double value = strtod_l(start, nullptr, cLocale);
  // Beyond the float range is an infinity, as the conversion gives on the
  // hardware the files were made for.
  if (std::fabs(value) > FLT_MAX) return value > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(value);
}

// A decimal integer as atoi reads it, clamped to 32 bits.
int32_t ToInt(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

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
    CPTokenizer words(line, " ", true);
    words.NextToken(name);
    words.NextToken(field);
    if (name.empty()) {
      LogPrint(GetLog(), 0, "%s: a line without an enemy name is skipped: %s\n", fileName.c_str(),
               line.c_str());
      continue;
    }

    std::string tokens[kValueCount];
    int count = 0;
    CPTokenizer values(field, ";", true);
    while (count < kValueCount && values.NextToken(tokens[count])) ++count;
    if (count < kValueCount) {
      LogPrint(GetLog(), 0, "%s: enemy \"%s\" has %d of %d values; the missing ones are 0 or empty\n",
               fileName.c_str(), name.c_str(), count, kValueCount);
    }

    if (!seen.insert(name).second) {
      LogPrint(GetLog(), 0, "%s: enemy \"%s\" comes again; the later line wins\n", fileName.c_str(),
               name.c_str());
    }
    SPEnemyData& enemy = enemies_[name];
    enemy.value1 = ToFloat(tokens[0]);
    enemy.text2 = tokens[1];
    enemy.value3 = ToFloat(tokens[2]);
    enemy.text4 = tokens[3];
    enemy.text5 = tokens[4];
    enemy.value6 = ToInt(tokens[5]);
  }
  return true;
}
