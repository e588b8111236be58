// libFuzzer target: see fuzzbody::LauncherRdf.
#include "fuzz/LauncherObjectFuzzBodies.h"

// Runs once before any input; LauncherRdf then writes its meshes, frame files and the input under
// Data/Meshes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::LauncherRdf(data, size);
  return 0;
}
