// libFuzzer target: see fuzzbody::LauncherLayout.
#include "fuzz/LauncherInterfaceFuzzBodies.h"

// Runs once before any input; LauncherLayout then writes its font files and the layout into the
// current folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::LauncherLayout(data, size);
  return 0;
}
