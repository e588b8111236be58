// libFuzzer target: see fuzzbody::ParticlesFile.
#include "fuzz/ParticlesFuzzBody.h"

// Runs once before any input; ParticlesFile then writes the input as Data/particles.dat in the
// current folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::ParticlesFile(data, size);
  return 0;
}
