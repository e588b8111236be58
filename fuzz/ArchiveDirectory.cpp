// libFuzzer target: see fuzzbody::ArchiveDirectory.
#include "fuzz/FuzzBodies.h"

// Every input runs in one private scratch folder, entered once before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::ArchiveDirectory(data, size);
  return 0;
}
