// libFuzzer target: see fuzzbody::EmittersFile.
#include "fuzz/EmittersFileFuzzBody.h"

// The scratch folder is entered once, before any input, and removed when the process exits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::EmittersFile(data, size);
  return 0;
}
