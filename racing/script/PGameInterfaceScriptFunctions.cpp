// The race display: a screen whose layout holds a fixed set of named
// windows (weapon icons and their slot frames, equipment, armour and engine
// icons, super-weapon marks, the mine icon, a 17-segment ammunition bar)
// and the texts "life" and "mines". These functions only show, hide and
// move those windows and set the texts, from the game data's active car and
// the racer the camera follows; the layout decides what each looks like.
// A name the layout lacks is skipped.
//
// Without a screen, the game data or (for the weapon part) a followed
// racer, nothing changes.
#include <cstdio>
#include <iterator>
#include <string>

#include "engine/interface/PInterface.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "racing/world/PLevel.h"

namespace racingscript {

namespace {

constexpr const char* kArmours[] = {"krest", "steel", "steelfibre", "titan", "energy"};
constexpr const char* kNoArmour = "krest";
constexpr const char* kEngines[] = {"engine1", "engine2", "engine3"};
constexpr const char* kEquipment[] = {"analyzer", "repair", "laser",       "bullets",
                                      "firerate", "damage", "regeneration"};
// The second equipment slot's icons carry this after the item's name.
constexpr const char* kSecondSlotSuffix = "2";
constexpr const char* kNoEquipment[] = {"noequipment1", "noequipment2"};

constexpr const char* kWeapons[] = {"lgun",        "lgun2x", "gauss",       "shotgun",
                                    "mgun",        "mgun2x", "hmgun",       "rlauncher",
                                    "ssrlauncher", "plasma", "firethrower", "autoshotgun"};
// An icon of a weapon that is fitted but not in use.
constexpr const char* kOffSuffix = "_off";
constexpr const char* kStatusWindows[] = {"contact",   "emcontact",   "timer",
                                          "nocontact", "emnocontact", "cassette"};
constexpr const char* kNoMine = "no_mina";
constexpr const char* kMines = "mines";
constexpr const char* kSlotFrames[] = {"slot1", "slot2", "slot3"};
constexpr int kSuperMarks = 3;
constexpr int kAmmoBars = 17;
constexpr const char* kLife = "life";

int SlotCount() {
  return static_cast<int>(std::size(kSlotFrames));
}

CPInterface* ScreenArg(lua_State* L) {
  return ObjectArg<CPInterface>(L, 1, "interface");
}

std::string Numbered(const char* format, int number) {
  char name[32];
  std::snprintf(name, sizeof(name), format, number);
  return name;
}

void Hide(CPInterface& screen, const std::string& name) {
  screen.SetWindowVisible(name, false);
}

void Show(CPInterface& screen, const std::string& name) {
  screen.SetWindowVisible(name, true);
}

// The window `name` moved onto the place of `frame`, and shown.
void ShowAt(CPInterface& screen, const std::string& name, const std::string& frame) {
  float x = 0.0f, y = 0.0f;
  screen.GetWindowOffset(frame, x, y);
  screen.SetWindowOffset(name, x, y);
  Show(screen, name);
}

const char* CursorOfWeapon(int32_t kind) {
  switch (kind) {
    case CPPlayer::WEAPON_GUN:
    case CPPlayer::WEAPON_TWIN_GUN:
    case CPPlayer::WEAPON_HEAVY_GUN:
    case CPPlayer::WEAPON_SHOTGUN:
      return "bullet";
    case CPPlayer::WEAPON_HOMING_ROCKETS:
    case CPPlayer::WEAPON_ROCKETS:
      return "rocket";
    case CPPlayer::WEAPON_PLASMA:
    case CPPlayer::WEAPON_GAUSS:
      return "plazma";
    case CPPlayer::WEAPON_FLAME:
      return "shotgun";
    default:
      return nullptr;
  }
}

// The bars of an ammunition fraction: the bar count rounded half up.
int AmmoBars(float ammunition) {
  const double bars = static_cast<double>(ammunition) * kAmmoBars;
  int32_t whole = scriptargs::TruncateToInt(bars);
  if (bars - whole >= 0.5) ++whole;
  return whole;
}

void ShowWeapons(CPInterface& screen, const SPCarSetup& car, const CPPlayer& racer) {
  for (int k = 0; k < SlotCount(); ++k) {
    const std::string& weapon = car.weapons[k];
    if (weapon.empty()) {
      Show(screen, kSlotFrames[k]);
      continue;
    }
    // Two slots with one weapon share its icon: the later slot's place wins.
    ShowAt(screen, k == racer.currentSlot ? weapon : weapon + kOffSuffix, kSlotFrames[k]);
  }
}

void ShowMine(CPInterface& screen, const CPPlayer& racer) {
  if (!racer.mineInstalled) {
    Show(screen, kNoMine);
    screen.SetNamedText(kMines, "00");
    return;
  }
  Show(screen, kMines);
  const double left = static_cast<double>(racer.mineRecord.value2) * racer.mineFraction;
  screen.SetNamedText(kMines, Numbered("%02d", scriptargs::TruncateToInt(left)));
  ShowAt(screen, racer.mineName, kNoMine);
  Show(screen, kMines);
}

}  // namespace

int InitGameInterface(lua_State* L) {
  CPInterface* screen = ScreenArg(L);
  CPGameDataManager* data = GetGameDataManager();
  if (screen == nullptr || data == nullptr) return 0;
  const SPCarSetup& car = data->activeCar;

  for (const char* name : kArmours) Hide(*screen, name);
  for (const char* name : kEngines) Hide(*screen, name);
  for (const char* name : kEquipment) Hide(*screen, name);
  for (const char* name : kEquipment) Hide(*screen, std::string(name) + kSecondSlotSuffix);
  for (const char* name : kNoEquipment) Hide(*screen, name);

  Show(*screen, car.armor.empty() ? std::string(kNoArmour) : car.armor);
  if (!car.engine.empty()) Show(*screen, car.engine);
  Show(*screen, car.equipment[0].empty() ? std::string(kNoEquipment[0]) : car.equipment[0]);
  Show(*screen,
       car.equipment[1].empty() ? std::string(kNoEquipment[1]) : car.equipment[1] + kSecondSlotSuffix);
  return 0;
}

int UpdateGameInterface(lua_State* L) {
  CPInterface* screen = ScreenArg(L);
  CPGameDataManager* data = GetGameDataManager();
  CPLevel* level = GetLevel();
  const CPPlayer* racer = level ? level->viewedRacer : nullptr;
  if (screen == nullptr || data == nullptr || racer == nullptr) return 0;
  const SPCarSetup& car = data->activeCar;

  for (const char* name : kWeapons) Hide(*screen, name);
  for (const char* name : kWeapons) Hide(*screen, std::string(name) + kOffSuffix);
  for (const char* name : kStatusWindows) Hide(*screen, name);
  Hide(*screen, kNoMine);
  Hide(*screen, kMines);
  for (const char* name : kSlotFrames) Hide(*screen, name);
  for (int i = 1; i <= kSuperMarks; ++i) Hide(*screen, Numbered("nosuper%d", i));
  for (int i = 1; i <= kSuperMarks; ++i) Hide(*screen, Numbered("super%d", i));

  for (int i = 1; i <= kSuperMarks; ++i)
    Show(*screen, Numbered(i <= car.superWeaponCount ? "super%d" : "nosuper%d", i));

  screen->SetNamedText(kLife, Numbered("%03d", scriptargs::TruncateToInt(racer->health)));
  ShowWeapons(*screen, car, *racer);
  ShowMine(*screen, *racer);

  const int bars = AmmoBars(racer->GetCurrentAmmo());
  for (int i = 1; i <= kAmmoBars; ++i) screen->SetWindowVisible(Numbered("bullet%d", i), i <= bars);

  if (const char* cursor = CursorOfWeapon(racer->weaponKind)) screen->SetCursor(cursor);
  screen->RebuildBuffers();
  return 0;
}

}  // namespace racingscript
