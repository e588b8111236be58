// libFuzzer target: see fuzzbody::Dds.
#include "fuzz/GfxFuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::Dds(data, size);
  return 0;
}
