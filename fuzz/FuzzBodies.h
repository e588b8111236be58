// The bodies of the fuzz targets, shared with the regression test that runs
// every input kept under fuzz/regressions through them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/files/PDataFile.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PScramble.h"
#include "engine/kernel/PGarbage.h"
#include "platform/win/Files.h"

namespace fuzzbody {

// The targets write the files they read: work in a private folder, removed
// at exit.
inline void EnterScratchFolder() {
  static char dir[] = "/tmp/zrv-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return;
  win::ClearPathCache();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

// A scratch file, written plainly (no need for the atomic write here).
inline bool WriteScratch(const char* name, const uint8_t* data, size_t size) {
  FILE* f = win::OpenFile(name, "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The input is a plain archive directory; it is walked in memory, then
// scrambled into an archive file that the game opens and reads every entry
// of. Works in the current folder.
inline void ArchiveDirectory(const uint8_t* data, size_t size) {
  size_t records = 0;
  WalkArchiveDirectory(data, size,
                       [&](const std::string& path, int32_t, int32_t) { records += path.size() > 0; });

  std::vector<uint8_t> directory(data, data + size);
  ScrambleBuffer(directory);
  std::vector<uint8_t> archive;
  const uint32_t header[2] = {kPackArchiveMagic, static_cast<uint32_t>(size)};
  for (uint32_t v : header)
    for (int i = 0; i < 4; ++i) archive.push_back(static_cast<uint8_t>(v >> (8 * i)));
  archive.insert(archive.end(), directory.begin(), directory.end());
  // Some file data after the directory, so offsets can land inside.
  archive.insert(archive.end(), data, data + std::min<size_t>(size, 256));
  if (!WriteScratch("zrv.dat", archive.data(), archive.size())) return;

  SetProgram(EProgram::Game);
  g_GameArchive.clear();
  if (SUCCEEDED(OpenGameArchive())) {
    for (const auto& [key, entry] : g_GameArchive) {
      CPDataFile file(key);
      file.Load();
      file.ReadString();
      file.ReadInt();
    }
  }
  g_GameArchive.clear();
}

// The input is a text file; each line is split with one of the delimiters
// the system uses, with and without quotes.
inline void TextStream(const uint8_t* data, size_t size) {
  static const char* const kDelimiters[] = {";", ",", " ", "=", " = ", "~", "_"};
  CPTextStream stream(data, static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)));
  std::string line, field;
  size_t n = 0;
  while (stream.ReadLine(line)) {
    const char* delimiter = kDelimiters[n % 7];
    CPTokenizer tokenizer(line, delimiter, (n & 8) != 0);
    while (tokenizer.NextToken(field)) {
    }
    ++n;
  }
  // A stream at its end stays there.
  stream.ReadLine(line);
}

// The input is "config.cfg"; the first byte picks the program.
inline void SettingsFile(const uint8_t* data, size_t size) {
  const bool launcher = size > 0 && (data[0] & 1);
  if (!WriteScratch("config.cfg", data, size)) return;
  SetProgram(launcher ? EProgram::Launcher : EProgram::Game);
  {
    CPConfig config;
    config.Load("config.cfg");
    std::string block = FormatConfigBlock(GetConfigBlock());
    (void)block;
  }
  CollectGarbage();
  cfg::ResetToDefaults();
  SetProgram(EProgram::Game);
}

}  // namespace fuzzbody
