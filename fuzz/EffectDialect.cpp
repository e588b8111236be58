// libFuzzer target: see fuzzbody::EffectDialect.
#include "fuzz/GfxFuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::EffectDialect(data, size);
  return 0;
}
