// libFuzzer target: see fuzzbody::LevelFile.
#include "fuzz/LevelFuzzBody.h"

// Runs once before any input; LevelFile then writes the input as Data/Levels/fuzz.lvl in the
// current folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::LevelFile(data, size);
  return 0;
}
