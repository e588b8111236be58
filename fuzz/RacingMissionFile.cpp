// libFuzzer target: see fuzzbody::RacingMissionFile.
#include "fuzz/FuzzBodies.h"
#include "fuzz/RacingMissionFuzzBody.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

// Runs for every input; a broken promise of the mission reader aborts inside the body, so this
// returns 0 each time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::RacingMissionFile(data, size);
  return 0;
}
