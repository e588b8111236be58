// libFuzzer target: see fuzzbody::ScriptList.
#include "fuzz/FuzzBodies.h"
#include "fuzz/ScriptFuzzBodies.h"

// Called once before any input; each body run then writes list.dat and three scripts under
// Data\Scripts relative to this folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::ScriptList(data, size);
  return 0;
}
