// libFuzzer target: see fuzzbody::MeshFile.
#include "fuzz/SceneFuzzBodies.h"

// libFuzzer calls this once, before any input is run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Findings surface as aborts inside the body; libFuzzer expects zero from this call.
  fuzzbody::MeshFile(data, size);
  return 0;
}
