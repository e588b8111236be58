// The body of the fuzz target for the race level files, shared with the
// test that replays its kept inputs. Works in the current folder and stops
// the program (abort) when a promise of the reader is broken: it never
// reads past the data, a refusal says why, and a level it takes is written
// again and read back to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "fuzz/FuzzBodies.h"
#include "platform/win/Files.h"
#include "racing/world/PLevelFile.h"

namespace fuzzbody {

inline std::vector<uint8_t> RaceLevelWrite(const racelevel::SPLevelFileData& level) {
  CPDataFileWriter out("unused");
  racelevel::WriteLevelFile(out, level);
  return out.GetBuffer();
}

inline bool RaceLevelRead(const char* name, racelevel::SPLevelFileData& level, std::string& error,
                          int32_t& position) {
  win::ClearPathCache();
  CPDataFile file(name);
  if (FAILED(file.Load())) std::abort();
  const bool taken = racelevel::ReadLevelFile(file, level, error);
  if (file.HasOverrun() || file.GetPosition() > file.GetSize()) std::abort();
  position = file.GetPosition();
  return taken;
}

// The input is a level file under "Data\Levels".
inline void RacingLevelFile(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Launcher);
  if (!win::CreateDirectories("Data/Levels")) return;
  if (!WriteScratch("Data/Levels/fuzz.lvl", data, size)) return;

  racelevel::SPLevelFileData level;
  std::string error;
  int32_t position = 0;
  const bool taken = RaceLevelRead("Data\\Levels\\fuzz.lvl", level, error, position);
  if (!taken && error.empty()) std::abort();
  if (taken) {
    const std::vector<uint8_t> once = RaceLevelWrite(level);
    if (!WriteScratch("Data/Levels/again.lvl", once.data(), once.size())) std::abort();
    racelevel::SPLevelFileData reread;
    if (!RaceLevelRead("Data\\Levels\\again.lvl", reread, error, position)) std::abort();
    if (RaceLevelWrite(reread) != once || position != static_cast<int32_t>(once.size())) std::abort();
  }
  SetProgram(EProgram::Game);
}

}  // namespace fuzzbody
