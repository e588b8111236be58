/*
 * Loads a named data file whole into memory: from disk when it opens as a loose file, otherwise
 * from the pack archives, and a scrambled loose file is unscrambled. Reads then take little-endian
 * integers, floats and length-prefixed strings from that buffer, setting overrun_ rather than
 * failing when it runs short. The writer builds the same encoding in memory, and only Save touches
 * the disk, scrambling the buffer first when asked.
 */
#include "engine/files/PDataFile.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/core/PUtils.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PScramble.h"
#include "platform/win/Files.h"

CPDataFile::CPDataFile(const std::string& name, bool scrambled) : name_(name), scrambled_(scrambled) {
  // Archive entries are looked up by this lowered name, and the loose file is opened under it too.
  ToLower(name_);
}

HRESULT CPDataFile::Load() {
  data_.clear();
  FILE* f = win::OpenFile(name_, "rb");
  if (f) {
    const HRESULT hr = LoadLoose(f);
    std::fclose(f);
    return hr;
  }
  return LoadFromArchives();
}

HRESULT CPDataFile::LoadLoose(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return E_FAIL;
  const off_t length = ftello(f);
  if (length < 0 || fseeko(f, 0, SEEK_SET) != 0) return E_FAIL;
  // Sizes and positions are 32-bit, so a file past INT32_MAX is refused rather than truncated.
  if (length > INT32_MAX) {
    LogPrint(GetLog(), 0, "Data file %s: too large (%lld bytes)\n", name_.c_str(),
             static_cast<long long>(length));
    return E_FAIL;
  }
  size_ = static_cast<int32_t>(length);
  data_.resize(static_cast<size_t>(length));
  // An empty file skips fread and loads as an empty buffer with S_OK.
  const size_t got = data_.empty() ? 0 : std::fread(data_.data(), 1, data_.size(), f);
  if (got != data_.size()) {
    LogPrint(GetLog(), 0, "Data file %s: short read (%zu of %d bytes)\n", name_.c_str(), got, size_);
    return E_FAIL;
  }
  if (scrambled_) UnscrambleBuffer(data_);
  return S_OK;
}

HRESULT CPDataFile::LoadFromArchives() {
  if (IsLauncher()) {
    for (const SPPackArchive& archive : g_PackArchives) {
      auto it = archive.entries.find(name_);
      if (it == archive.entries.end()) continue;
      bool opened = false;
      size_ = it->second.size;
      const HRESULT hr = ReadArchiveEntry(archive.path, it->second, data_, &opened);
      // opened is false only when the archive itself would not open. An archive that opened but
      // failed to read returns that failure without trying the rest.
      if (opened) return hr;
      // An archive that no longer opens: a later one may still hold the name.
    }
    return E_FAIL;
  }
  auto it = g_GameArchive.find(name_);
  if (it == g_GameArchive.end()) return E_FAIL;
  size_ = it->second.size;
  return ReadArchiveEntry(kGameArchiveName, it->second, data_);
}

int CPDataFile::Read(void* destination, int32_t count) {
  if (count <= 0) return 0;
  const int32_t available = GetSize() - position_;
  // Example: with 10 bytes and position_ at 8, a Read of 4 copies 2 bytes, zeroes the other 2 and
  // sets overrun_, and position_ ends at 10. The result is 0 either way, so only overrun_ shows a
  // short read.
  const int32_t n = std::min(count, std::max(available, 0));
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (n > 0) std::memcpy(out, data_.data() + position_, static_cast<size_t>(n));
  if (n < count) {
    std::memset(out + n, 0, static_cast<size_t>(count - n));
    overrun_ = true;
  }
  position_ += n;
  return 0;
}

std::string CPDataFile::ReadString() {
  const int32_t length = ReadInt();
  if (length <= 0) return std::string();
  const int32_t available = std::max(GetSize() - position_, 0);
  const int32_t n = std::min(length, available);
  const char* begin = reinterpret_cast<const char*>(data_.data()) + position_;
  const char* zero = static_cast<const char*>(std::memchr(begin, 0, static_cast<size_t>(n)));
  // The string stops at its first zero byte, but position_ moves past all n bytes: a length of 5
  // over "ab\0cd" gives "ab" and skips 5. A length of 0 or less reads as empty, after only its
  // 4-byte prefix.
  std::string text(begin, zero ? static_cast<size_t>(zero - begin) : static_cast<size_t>(n));
  if (n < length) overrun_ = true;
  position_ += n;
  return text;
}

int32_t CPDataFile::ReadInt() {
  uint8_t b[4];
  Read(b, 4);
  // The bytes 01 02 00 00 give 513; bytes missing after an overrun count as zero.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

float CPDataFile::ReadFloat() {
  const int32_t bits = ReadInt();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

CPDataFileWriter::CPDataFileWriter(const std::string& name, bool scrambled)
    : name_(name), scrambled_(scrambled) {}

int CPDataFileWriter::Write(const void* bytes, int32_t count) {
  if (count <= 0 || !bytes) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  data_.insert(data_.end(), p, p + count);
  return 0;
}

void CPDataFileWriter::WriteInt(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  Write(b, 4);
}

void CPDataFileWriter::WriteString(const std::string& text) {
  // The prefix counts bytes and no terminator follows, which is the layout ReadString expects.
  WriteInt(static_cast<int32_t>(text.size()));
  Write(text.data(), static_cast<int32_t>(text.size()));
}

HRESULT CPDataFileWriter::Save() {
  // bufferScrambled_ keeps a second Save from scrambling the stored bytes again.
  if (scrambled_ && !bufferScrambled_) {
    ScrambleBuffer(data_);
    bufferScrambled_ = true;
  }
  if (!win::WriteFileAtomic(name_, data_.data(), data_.size())) {
    LogPrint(GetLog(), 0, "Cannot write %s\n", name_.c_str());
    return E_FAIL;
  }
  return S_OK;
}
