// libFuzzer target: see fuzzbody::InterfaceLayout.
#include "fuzz/InterfaceFuzzBody.h"

// libFuzzer calls this once, before any input is run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The body reports findings by aborting; libFuzzer expects this function to return zero.
  fuzzbody::InterfaceLayout(data, size);
  return 0;
}
