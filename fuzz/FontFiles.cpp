// libFuzzer target: see fuzzbody::FontFiles.
#include "fuzz/FontFuzzBodies.h"

// Runs in one scratch folder for the whole session; each input overwrites the font files there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::FontFiles(data, size);
  return 0;
}
