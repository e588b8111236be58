// libFuzzer target: see fuzzbody::EnemiesFile.
#include "fuzz/GameFuzzBodies.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

// Each input goes to the shared body, which aborts when the reader breaks a promise.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::EnemiesFile(data, size);
  return 0;
}
