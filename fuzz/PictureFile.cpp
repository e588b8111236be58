// libFuzzer target: see fuzzbody::PictureFile.
#include "fuzz/GfxFuzzBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::PictureFile(data, size);
  return 0;
}
