// The sun's lens flare of the race level.
#include "engine/interface/PLensFlare.h"
#include "racing/world/PLevel.h"

namespace {

constexpr const char* kSunFlare = "lensflare2";

}  // namespace

void CPLevel::SetLensFlare() {
  CPSmartPtr<CPLensFlare> flare(new CPLensFlare);
  flare->Load(kSunFlare);
  lensFlare = flare;
}
