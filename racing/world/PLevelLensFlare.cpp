// The sun's lens flare of the race level.
#include "engine/interface/PLensFlare.h"
#include "racing/world/PLevel.h"

namespace {

constexpr const char* kSunFlare = "lensflare2";
// The flare's order: its pieces are drawn in layer 398, over the race
// display's screens (200) and the menu (201).
constexpr int32_t kSunFlareOrder = 198;

}  // namespace

void CPLevel::SetLensFlare() {
  CPSmartPtr<CPLensFlare> flare(new CPLensFlare);
  flare->Load(kSunFlare, kSunFlareOrder);
  lensFlare = flare;
}
