// libFuzzer target: see fuzzbody::SkyFiles.
#include "fuzz/SkyFuzzBody.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

// The first byte picks the sky file modulo 4: byte 6 gives 6 % 4 = 2, a cloud field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::SkyFiles(data, size);
  return 0;
}
