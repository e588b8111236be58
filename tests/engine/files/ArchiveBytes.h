// Hand-made pack archives for tests, including damaged ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/PPackArchive.h"
#include "engine/files/PScramble.h"

namespace archivetest {

using Bytes = std::vector<uint8_t>;

// Little-endian: 0x01020304 is written as 04 03 02 01.
inline void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One directory record.
inline Bytes Record(const std::string& name, int32_t offset, int32_t size, int32_t children) {
  // Record layout: name length, name bytes with no terminator, offset, size and child count, each
  // number four bytes little-endian.
  Bytes out;
  PutU32(out, static_cast<uint32_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  PutU32(out, static_cast<uint32_t>(offset));
  PutU32(out, static_cast<uint32_t>(size));
  PutU32(out, static_cast<uint32_t>(children));
  return out;
}

// A folder is marked by offset -1 and size 0; its children follow as later records.
inline Bytes Folder(const std::string& name, int32_t children) {
  return Record(name, -1, 0, children);
}
inline Bytes File(const std::string& name, int32_t offset, int32_t size) {
  return Record(name, offset, size, 0);
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Takes its argument by value, so the caller's bytes stay unscrambled.
inline Bytes Scrambled(Bytes b) {
  ScrambleBuffer(b);
  return b;
}

inline Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// magic, N, the scrambled directory, then the data exactly as given (callers
// scramble each file's bytes on their own).
inline Bytes Archive(const Bytes& directory, const Bytes& data, uint32_t magic = kPackArchiveMagic,
                     int64_t claimedSize = -1) {
  Bytes out;
  PutU32(out, magic);
  // A negative claimedSize writes the real directory length; a value of zero or more lets a test
  // state a wrong length for a damaged archive.
  PutU32(out, static_cast<uint32_t>(claimedSize >= 0 ? claimedSize : static_cast<int64_t>(directory.size())));
  const Bytes dir = Scrambled(directory);
  out.insert(out.end(), dir.begin(), dir.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace archivetest
