// Script functions of weapons, shots and bonuses: shots and explosions from
// the shot factory, the super weapon, bonus rolls at checkpoints, the
// player's weapon slots and triggers, the arc shot, debug lines, whether
// either side still has opponents in the fight, and the list of bonus
// objects that the player's pick-up walks.
#include <string>
#include <vector>

#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PTextureBlock.h"
#include "platform/gfx/D3DX9Math.h"
#include "racing/racer/PLightningShot.h"
#include "racing/racer/PPlayer.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"

using gfx::D3DXVECTOR3;

namespace racingscript {

namespace {

constexpr const char* kArcShot = "arc shot";

D3DXVECTOR3 VectorArg(lua_State* L, int first) {
  return D3DXVECTOR3(FloatArg(L, first), FloatArg(L, first + 1), FloatArg(L, first + 2));
}

// The arc of StartLighting: what it strikes, how it grows and looks, what
// it throws on a strike and how it sounds.
const std::vector<std::string>& ArcParameters() {
  static const std::vector<std::string> parameters = {
      "enemy", "10", "1.5", "1.5", "razlom.dds", "light_nofog.fx", "103", "sparks", "morvald.wav,3d"};
  return parameters;
}
constexpr float kArcDamage = 10.0f;

}  // namespace

// (name, start x, y, z, direction x, y, z): a new arc shot growing from the
// start along the direction, with a reference for the script.
int StartLighting(lua_State* L) {
  const std::string name = StringArg(L, 1);
  const D3DXVECTOR3 start = VectorArg(L, 2);
  const D3DXVECTOR3 direction = VectorArg(L, 5);
  CPSmartPtr<CPLightningShot> arc = new CPLightningShot(name);
  arc->Setup(ArcParameters());
  arc->Launch(start, direction, kArcDamage, nullptr, nullptr);
  arc->AddRef();
  PushObject(L, arc.Get());
  return 1;
}

// (arc): one step of the arc. 1 while it grows (drawn this frame), 0 with
// the struck object as a second result, -1 once it has expired or without
// an arc.
int UpdateTrasser(lua_State* L) {
  CPLightningShot* arc = ObjectArg<CPLightningShot>(L, 1, kArcShot);
  if (arc == nullptr) {
    PushNumber(L, CPLightningShot::ARC_EXPIRED);
    return 1;
  }
  CPSmartPtr<CPGameObject> struck;
  const int32_t status = arc->FindTarget(struck);
  if (status == CPLightningShot::ARC_GROWING) {
    CPRender* render = GetRender();
    if (CPSmartPtr<CPRenderBlock> block = render ? render->GetRenderBlock() : nullptr)
      block->AddObjectTree(CPSmartPtr<CPGameObject>(arc));
  }
  PushNumber(L, status);
  if (!struck) return 1;
  PushObject(L, struck.Get());
  return 2;
}

}  // namespace racingscript
