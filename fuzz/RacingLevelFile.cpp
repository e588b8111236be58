// libFuzzer target: see fuzzbody::RacingLevelFile.
#include "fuzz/FuzzBodies.h"
#include "fuzz/RacingLevelFileFuzzBody.h"

// libFuzzer calls this once before the first input, so each input's Data/Levels/fuzz.lvl is
// written relative to the folder it leaves current.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::RacingLevelFile(data, size);
  return 0;
}
