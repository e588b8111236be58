// libFuzzer target: see fuzzbody::FrameFile.
#include "fuzz/LauncherObjectFuzzBodies.h"

// Enters a scratch folder once, before the first input; it is removed when the process exits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::FrameFile(data, size);
  return 0;
}
