// libFuzzer target: see fuzzbody::WaveFile.
#include "fuzz/FuzzBodies.h"
#include "fuzz/WaveBody.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

// The first byte sets the read piece size: byte 2 gives 1 + 2 % 61 * 97 = 195 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::WaveFile(data, size);
  return 0;
}
