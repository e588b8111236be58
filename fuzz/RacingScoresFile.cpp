// libFuzzer target: see fuzzbody::RacingScoresFile.
#include "fuzz/FuzzBodies.h"
#include "fuzz/RacingFuzzBodies.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is parsed from memory as unscrambled score bytes, and a broken promise aborts
  // instead of returning nonzero.
  fuzzbody::RacingScoresFile(data, size);
  return 0;
}
