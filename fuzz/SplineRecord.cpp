// libFuzzer target: see fuzzbody::SplineRecord.
#include "fuzz/SplineFuzzBody.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

// Each input becomes spline.bin, and searches start from at most 64 lines, keeping a long ring
// quick.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::SplineRecord(data, size);
  return 0;
}
