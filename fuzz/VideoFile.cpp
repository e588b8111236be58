// libFuzzer target: see fuzzbody::VideoFile.
#include "fuzz/VideoFileFuzzBody.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

// Each input becomes Data/Video/film.avi; playing stops after 200 steps even if the film never
// ends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::VideoFile(data, size);
  return 0;
}
