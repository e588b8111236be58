// libFuzzer target: see fuzzbody::RacingCarDescription.
#include "fuzz/FuzzBodies.h"
#include "fuzz/RacingCarDescriptionFuzzBody.h"

// libFuzzer calls this once, before any input is run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The body parses at most the first 1 << 20 bytes of the input, so longer inputs are cut there.
  fuzzbody::RacingCarDescription(data, size);
  return 0;
}
