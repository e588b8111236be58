// libFuzzer target: see fuzzbody::GameDataFile.
#include "fuzz/GameFuzzBodies.h"

// Data\game.dat is written afresh for each input inside the scratch folder entered here once.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::GameDataFile(data, size);
  return 0;
}
