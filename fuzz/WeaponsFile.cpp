// libFuzzer target: see fuzzbody::WeaponsFile.
#include "fuzz/WeaponsFuzzBody.h"

// Called once before the first input; each input then becomes Data/weapons.dat relative to the
// current folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzbody::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbody::WeaponsFile(data, size);
  return 0;
}
