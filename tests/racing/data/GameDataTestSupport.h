// Byte builders for the racing data tests: little-endian integers and
// strings, save files with a chosen saving time, and the sources of the demo
// data.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/Clock.h"

namespace racingtest {

using Bytes = std::vector<uint8_t>;

inline void AppendInt(Bytes& out, int32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}
inline void AppendFloat(Bytes& out, float value) {
  int32_t bits;
  std::memcpy(&bits, &value, 4);
  AppendInt(out, bits);
}
inline void AppendString(Bytes& out, const std::string& text) {
  AppendInt(out, static_cast<int32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// The first two strings and the saving time of a save.
inline Bytes SaveHeader(const std::string& profile, const std::string& car, const win::SYSTEMTIME& t) {
  Bytes out;
  AppendString(out, profile);
  AppendString(out, car);
  for (uint16_t v :
       {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  return out;
}

// A whole save whose ten level blocks have no recorded path.
inline Bytes SaveFile(const std::string& profile, const win::SYSTEMTIME& t, int32_t racesPassed = 2,
                      int32_t points = 30) {
  Bytes out = SaveHeader(profile, "bmw", t);
  AppendInt(out, racesPassed);
  AppendInt(out, points);
  for (int level = 0; level < 10; ++level) {
    AppendFloat(out, 10.0f + level);
    AppendInt(out, 4);
    AppendInt(out, 0);
  }
  return out;
}

inline win::SYSTEMTIME Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                            uint16_t second, uint16_t ms = 0, uint16_t weekday = 0) {
  return {year, month, weekday, day, hour, minute, second, ms};
}

inline std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace racingtest
