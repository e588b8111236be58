// libFuzzer target: see fuzzbody::RacingShotsFile.
#include "fuzz/FuzzBodies.h"
#include "fuzz/RacingShotsFuzzBody.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is parsed from memory as shot templates, then shots of the names found among four
  // fixed names are spawned and returned.
  fuzzbody::RacingShotsFile(data, size);
  return 0;
}
