// Script functions of weapons, shots and bonuses: shots and explosions from
// the shot factory, the super weapon, bonus rolls at checkpoints, the
// player's weapon slots and triggers, the arc shot, debug lines, whether
// either side still has opponents in the fight, and the list of bonus
// objects that the player's pick-up walks.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/render/PTextureBlock.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/win/Clock.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/data/PMission.h"
#include "racing/racer/PLightningShot.h"
#include "racing/racer/PPlayer.h"
#include "racing/racer/PShot.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "racing/world/PLevel.h"

using gfx::D3DXVECTOR3;

uint32_t (*g_RacingBonusClock)() = win::timeGetTime;

namespace racingscript {

namespace {

constexpr const char* kArcShot = "arc shot";
constexpr const char* kGameObject = "game object";
constexpr const char* kObject = "object";
constexpr const char* kRacer = "racer";

constexpr const char* kSuperWeapon = "super";
constexpr const char* kMenuScript = "gamemenu";
constexpr const char* kChangeWeapon = "change_weapon";
constexpr const char* kUndoWeapon = "undo_weapon";
constexpr gfx::D3DCOLOR kLineColour = 0xFFFF0000;

// The arc of StartLighting: what it strikes, how it grows and looks, what
// it throws on a strike and how it sounds.
const std::vector<std::string>& ArcParameters() {
  static const std::vector<std::string> parameters = {
      "enemy", "10", "1.5", "1.5", "razlom.dds", "light_nofog.fx", "103", "sparks", "morvald.wav,3d"};
  return parameters;
}
constexpr float kArcDamage = 10.0f;

CPPlayer* RacerArg(lua_State* L, int index) {
  return ObjectArg<CPPlayer>(L, index, kRacer);
}

// A shot of the template that deals no damage of its own and has no owner.
void SpawnEffect(const std::string& name, const D3DXVECTOR3& position, const D3DXVECTOR3& direction) {
  if (CPShotFactory* factory = GetShotFactory())
    factory->Spawn(name, position, direction, CPShot::kNoDamage, nullptr, nullptr);
}

// Whether one of the opponents (the first five computer racers) has the
// side's bit and is not wrecked.
bool SideLeft(int32_t side) {
  CPLevel* level = GetLevel();
  if (level == nullptr) return false;
  const size_t count = std::min(static_cast<size_t>(CPLevel::kOpponentSlots), level->racers.size());
  for (size_t i = 0; i < count; ++i) {
    const CPPlayer* racer = level->racers[i].Get();
    if (racer && racer->HasFlag(side) && racer->damage < CPPlayer::kWreckDamage) return true;
  }
  return false;
}

// Steps the racer's slot to the next filled weapon slot of the active car
// (none when all are empty), says whether it changed and equips it.
void CycleWeapon(CPPlayer& racer, int32_t step) {
  const int32_t before = racer.currentSlot;
  const CPGameDataManager* data = GetGameDataManager();
  const std::string* slots = data ? data->activeCar.weapons : nullptr;
  const bool any = slots && std::any_of(slots, slots + CPPlayer::kWeaponSlots,
                                        [](const std::string& weapon) { return !weapon.empty(); });
  if (!any) {
    racer.currentSlot = -1;
  } else {
    // From no slot (or one a script broke) the walk starts at the end
    // it would wrap to.
    int32_t slot = racer.currentSlot;
    if (slot < -1 || slot >= CPPlayer::kWeaponSlots) slot = -1;
    do {
      slot += step;
      if (slot < 0) slot = CPPlayer::kWeaponSlots - 1;
      if (slot >= CPPlayer::kWeaponSlots) slot = 0;
    } while (slots[slot].empty());
    racer.currentSlot = slot;
  }
  CNAudio* audio = GetAudio();
  if (CPSmartPtr<CNSound> sound =
          audio ? audio->GetSound(racer.currentSlot != before ? kChangeWeapon : kUndoWeapon) : nullptr) {
    if (sound->IsPlaying()) {
      sound->Stop();
      sound->Rewind();
    }
    sound->Play(0, 0);
  }
  racer.SwitchWeapon();
}

}  // namespace

// ---- Shots and explosions ------------------------------------------------------

// (template, object, offset x, y, z): a shot at the offset in the object's
// frame; nothing without the object or a name, or while the race is
// stopped.
int Shot(lua_State* L) {
  const std::string name = RequiredStringArg(L, 1);
  CPGameObject* object = ObjectArg<CPGameObject>(L, 2, kGameObject);
  const D3DXVECTOR3 offset = Vector3Arg(L, 3);
  CPLevel* level = GetLevel();
  if (object == nullptr || name.empty() || (level && level->stopped)) return 0;
  D3DXVECTOR3 start;
  gfx::D3DXVec3TransformCoord(&start, &offset, &object->worldMatrix);
  SpawnEffect(name, start, D3DXVECTOR3(0, 0, 0));
  return 0;
}

// (template, x, y, z).
int Explosion(lua_State* L) {
  const std::string name = StringArg(L, 1);
  SpawnEffect(name, Vector3Arg(L, 2), D3DXVECTOR3(0, 0, 0));
  return 0;
}

// (template, x, y, z, direction x, y, z).
int DirectionalExplosion(lua_State* L) {
  const std::string name = StringArg(L, 1);
  SpawnEffect(name, Vector3Arg(L, 2), Vector3Arg(L, 5));
  return 0;
}

// Throws the super weapon while the active car has a charge left, and
// tells the race display.
int SmartBomb(lua_State*) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr || data->activeCar.superWeaponCount <= 0) return 0;
  SpawnEffect(kSuperWeapon, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
  --data->activeCar.superWeaponCount;
  if (CPScriptManager* scripts = GetScriptManager())
    scripts->SendCommandByName(kMenuScript, "update_game_interface", "");
  return 0;
}

// (a, b, checkpoint index): with the checkpoint's bonus chance (scaled by
// the difficulty), a bonus from its bonus list at (a, b, 0). Nothing for a
// checkpoint the mission lacks.
int SetBonus(lua_State* L) {
  const float a = FloatArg(L, 1), b = FloatArg(L, 2);
  const int32_t index = IntArg(L, 3);
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr || index < 0 || static_cast<size_t>(index) >= data->checkPoints.size()) return 0;
  const SPCheckPoint& checkpoint = data->checkPoints[static_cast<size_t>(index)];
  const int32_t chance =
      scriptargs::TruncateToInt(static_cast<double>(checkpoint.bonusChance) * data->bonusChanceFactor);
  win::srand(g_RacingBonusClock());
  if (win::rand() % 100 > chance) return 0;
  const SPWeightedName* bonus = FindWeightedName(checkpoint.bonuses, win::rand() % 100);
  if (bonus == nullptr || bonus->name.empty()) return 0;
  const D3DXVECTOR3 at(a, b, 0);
  SpawnEffect(bonus->name, at, at);
  return 0;
}

// Kept for the scripts that call it.
int PlayerShot(lua_State*) {
  return 0;
}

// 1 while an opponent of the light side is still in the race, else 0.
int IsLightLeft(lua_State* L) {
  PushNumber(L, SideLeft(RACER_LUMVARD) ? 1 : 0);
  return 1;
}

// The same for the dark side.
int IsDarkLeft(lua_State* L) {
  PushNumber(L, SideLeft(RACER_GRENVARD) ? 1 : 0);
  return 1;
}

// ---- The player's weapons -----------------------------------------------------------

// (x, y, z, object): the player's aim point and what lies under it.
int SetWeaponPos(lua_State* L) {
  const D3DXVECTOR3 aim = Vector3Arg(L, 1);
  CPGameObject* target = ObjectArg<CPGameObject>(L, 4, kGameObject);
  if (CPLevel* level = GetLevel()) level->SetWeaponPos(aim, target);
  return 0;
}

// (racer, name): the racer's child of that name becomes its weapon model
// (none without one); the slot and the weapon's values stay.
int SetCurrentWeapon(lua_State* L) {
  CPPlayer* racer = RacerArg(L, 1);
  const std::string name = RequiredStringArg(L, 2);
  if (racer) racer->weaponModel = racer->FindChild(name);
  return 0;
}

int SetPrevWeapon(lua_State* L) {
  if (CPPlayer* racer = RacerArg(L, 1)) CycleWeapon(*racer, -1);
  return 0;
}

int SetNextWeapon(lua_State* L) {
  if (CPPlayer* racer = RacerArg(L, 1)) CycleWeapon(*racer, +1);
  return 0;
}

// (racer, held): the trigger is held only with a slot and ammunition.
// Pressing it with the flame thrower makes the next update burn.
int SetShot(lua_State* L) {
  CPPlayer* racer = RacerArg(L, 1);
  const bool held = BoolArg(L, 2);
  if (racer == nullptr) return 0;
  racer->trigger = held && racer->currentSlot >= 0 && !racer->weaponEmpty;
  if (racer->trigger && racer->weaponKind == CPPlayer::WEAPON_FLAME) racer->flameTickTimer = 0.0f;
  return 0;
}

// (racer, held): the mine trigger, only with a mine installed and left.
int SetMineShot(lua_State* L) {
  CPPlayer* racer = RacerArg(L, 1);
  const bool held = BoolArg(L, 2);
  if (racer) racer->mineTrigger = held && racer->mineInstalled && !racer->mineEmpty;
  return 0;
}

// ---- The arc shot ------------------------------------------------------------------------

// (name, start x, y, z, direction x, y, z): a new arc shot growing from the
// start along the direction, with a reference for the script.
int StartLighting(lua_State* L) {
  const std::string name = StringArg(L, 1);
  const D3DXVECTOR3 start = Vector3Arg(L, 2);
  const D3DXVECTOR3 direction = Vector3Arg(L, 5);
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

// (x1, y1, z1, x2, y2, z2): a red debug line in the next frame; nothing
// without a renderer.
int DrawLine(lua_State* L) {
  const D3DXVECTOR3 from = Vector3Arg(L, 1), to = Vector3Arg(L, 4);
  if (CPRender* render = GetRender()) render->DrawLine(kLineColour, from, to);
  return 0;
}

// ---- The bonus list ---------------------------------------------------------------------------

// (object, value): appended, holding the object (an empty entry for no
// object).
int AddBonus(lua_State* L) {
  CPObject* object = LiveObjectArg(L, 1, kObject);
  const int32_t value = IntArg(L, 2);
  if (CPGameDataManager* data = GetGameDataManager()) data->AddBonus(object, value);
  return 0;
}

// (object): the first entry of that object leaves the list; no object finds
// none.
int EraseBonus(lua_State* L) {
  CPObject* object = LiveObjectArg(L, 1, kObject);
  CPGameDataManager* data = GetGameDataManager();
  if (data != nullptr && object != nullptr) data->EraseBonus(object);
  return 0;
}

int GetBonusesCount(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  PushNumber(L, data ? static_cast<double>(data->bonusObjects.size()) : 0.0);
  return 1;
}

int ClearBonuses(lua_State*) {
  if (CPGameDataManager* data = GetGameDataManager()) data->bonusObjects.clear();
  return 0;
}

// A table of {object, value} for each entry, in list order.
int GetBonusList(lua_State* L) {
  lua_newtable(L);
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 1;
  int k = 1;
  for (const SPBonusEntry& entry : data->bonusObjects) {
    PushNumber(L, k++);
    lua_newtable(L);
    PushNumber(L, 1);
    PushObject(L, entry.Get());
    lua_settable(L, -3);
    PushNumber(L, 2);
    PushNumber(L, entry.value);
    lua_settable(L, -3);
    lua_settable(L, -3);
  }
  return 1;
}

}  // namespace racingscript
