// libFuzzer target: see fuzzbody::LevelPaths.
#include "fuzz/LevelPathsFuzzBody.h"

// Runs once before any input; LevelPaths then writes the dart mesh and the level into the current
// folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::LevelPaths(data, size);
  return 0;
}
