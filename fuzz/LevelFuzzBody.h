// The body of the fuzz target for the shooter's level files, shared with the
// regression test that replays its kept inputs. Works in the current folder
// and stops the program (abort) when a promise of the reader is broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGarbage.h"
#include "fuzz/FuzzBodies.h"
#include "game/PLevel.h"
#include "game/PLevelFile.h"
#include "platform/win/Files.h"

namespace fuzzbody {

inline std::vector<uint8_t> LevelWrite(const levelfile::SPLevelData& level) {
  CPDataFileWriter out("unused");
  levelfile::WriteLevel(out, level);
  return out.GetBuffer();
}

// The input is a level file under "Data\Levels". The level object loads it
// (with no resource manager: no meshes); a level the reader takes is
// written again and read back to the same bytes, and a level it refuses
// changes nothing but the path registry and the elapsed time.
inline void LevelFile(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Game);
  if (!win::CreateDirectories("Data/Levels")) return;
  if (!WriteScratch("Data/Levels/fuzz.lvl", data, size)) return;
  win::ClearPathCache();

  {
    CPLevel level;
    const bool loaded = level.Load("fuzz.lvl");
    if (loaded != (level.GetCamera() != nullptr)) std::abort();
    if (loaded && (!level.GetBranchRoot() || !level.GetStarField())) std::abort();
    if (level.GetElapsedTime() != 0.0f) std::abort();

    CPDataFile file("Data\\Levels\\fuzz.lvl");
    if (FAILED(file.Load())) std::abort();
    levelfile::SPLevelData read;
    std::string error;
    const bool taken = levelfile::ReadLevel(file, read, error);
    if (taken != loaded || (!taken && error.empty())) std::abort();
    if (taken) {
      if (file.HasOverrun() || file.GetPosition() > file.GetSize()) std::abort();
      const std::vector<uint8_t> once = LevelWrite(read);
      levelfile::SPLevelData reread;
      if (!WriteScratch("Data/Levels/again.lvl", once.data(), once.size())) std::abort();
      win::ClearPathCache();
      CPDataFile second("Data\\Levels\\again.lvl");
      if (FAILED(second.Load()) || !levelfile::ReadLevel(second, reread, error)) std::abort();
      if (LevelWrite(reread) != once || second.GetPosition() != second.GetSize()) std::abort();
    }
  }
  for (int i = 0; i < 4; ++i) CollectGarbage();
}

}  // namespace fuzzbody
