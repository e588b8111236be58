// libFuzzer target: see fuzzbody::Description.
#include "fuzz/LauncherSceneFuzzBodies.h"

// Enters a private scratch folder once; the body writes and reads its files there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::Description(data, size);
  return 0;
}
