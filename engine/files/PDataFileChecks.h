// Reads from a data file with every length and count checked against the
// bytes left, for the loaders of binary files: a damaged file is refused
// with a message naming the place (the reason and "at byte N") instead of
// being read as garbage or making a huge allocation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/files/PDataFile.h"

namespace datacheck {

inline int32_t BytesLeft(const CPDataFile& in) {
  return std::max(in.GetSize() - in.GetPosition(), 0);
}

// Always false, with the reason and the read position in `error`.
inline bool Fail(const CPDataFile& in, std::string& error, const std::string& what) {
  error = what + " at byte " + std::to_string(in.GetPosition());
  return false;
}

// A count that `minSize` bytes per item must fit in what is left (0: any
// count that is not negative).
inline bool ReadCount(CPDataFile& in, const char* what, int32_t minSize, int32_t& count, std::string& error) {
  if (BytesLeft(in) < 4) return Fail(in, error, std::string("the data ends before the ") + what);
  const int32_t position = in.GetPosition();
  count = in.ReadInt();
  if (count < 0 || (minSize > 0 && count > BytesLeft(in) / minSize)) {
    error = std::string("bad ") + what + " " + std::to_string(count) + " at byte " + std::to_string(position);
    return false;
  }
  return true;
}

// A 32-bit length and that many bytes; the text stops at a zero byte among
// them, as the engine's strings do.
inline bool ReadText(CPDataFile& in, const char* what, std::string& text, std::string& error) {
  int32_t length = 0;
  if (!ReadCount(in, what, 1, length, error)) return false;
  text.assign(static_cast<size_t>(length), '\0');
  in.Read(text.data(), length);
  text.resize(std::strlen(text.c_str()));
  return true;
}

inline bool ReadFloats(CPDataFile& in, float* out, int32_t count, const char* what, std::string& error) {
  if (BytesLeft(in) / 4 < count) return Fail(in, error, std::string("the data ends inside ") + what);
  for (int32_t i = 0; i < count; ++i) out[i] = in.ReadFloat();
  return true;
}

}  // namespace datacheck
