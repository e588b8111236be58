// Data files: a named file of the "Data" tree read whole into memory from a
// loose file or, when there is none, from a pack archive; then read in order
// as bytes, 32-bit little-endian integers and floats, and length-prefixed
// strings. The writer collects the same items and saves them, optionally
// scrambled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

class CPDataFile {
 public:
  // The name is lower-cased here; archive lookups therefore ignore case.
  // With scrambled set, a loose file is unscrambled after reading (archive
  // entries always are).
  explicit CPDataFile(const std::string& name, bool scrambled = false);
  virtual ~CPDataFile() = default;

  // Reads the file again (the read position is kept). The loose file wins
  // over archives; the launcher searches its mounted archives in order, the
  // game its one archive. E_FAIL when the file is nowhere or a read fell
  // short (the buffer then keeps the full size, zeros after what was read).
  HRESULT Load();

  uint8_t* GetData() { return data_.data(); }
  const uint8_t* GetData() const { return data_.data(); }
  int32_t GetSize() const { return static_cast<int32_t>(data_.size()); }
  const std::string& GetName() const { return name_; }

  // Typed reads from the read position. Reads past the end of the data
  // yield zero bytes for the missing part and set the overrun flag; they
  // never touch memory outside the buffer.
  int Read(void* destination, int32_t count);
  // A 32-bit length n, then n bytes; the text stops at a zero byte among
  // them, the position moves past all n.
  std::string ReadString();
  int32_t ReadInt();
  float ReadFloat();

  int32_t GetPosition() const { return position_; }
  bool HasOverrun() const { return overrun_; }

 private:
  std::vector<uint8_t> data_;
  int32_t size_ = 0;
  std::string name_;
  bool scrambled_;
  int32_t position_ = 0;
  bool overrun_ = false;

  HRESULT LoadLoose(FILE* f);
  HRESULT LoadFromArchives();
};

class CPDataFileWriter {
 public:
  CPDataFileWriter(const std::string& name, bool scrambled = false);
  virtual ~CPDataFileWriter() = default;

  // Appends count bytes (nothing when count <= 0).
  int Write(const void* bytes, int32_t count);
  // 4 bytes, little-endian.
  void WriteInt(int32_t value);
  // The length as 4 bytes, then the characters without terminator.
  void WriteString(const std::string& text);

  // Writes the buffer whole, scrambled when the flag is set, through a
  // temporary file that replaces the old one: a failed save leaves the old
  // file as it was and returns E_FAIL. The buffer stays scrambled after a
  // scrambled save (a second save writes the same bytes again).
  HRESULT Save();

  const std::vector<uint8_t>& GetBuffer() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  std::string name_;
  bool scrambled_;
  bool bufferScrambled_ = false;
};
