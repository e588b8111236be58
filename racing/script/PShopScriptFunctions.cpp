// Script functions of the shop and the garage: the items of the seven shop
// tables, the names the player may buy now, the car setup being edited and
// the one used in races, the automatic setup from the presets, and money.
//
// Names and descriptions of items are keys of the text table; the Info
// functions give their texts. An item name that its table does not hold
// gives no results (IsValidGameDataName tells a script beforehand).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/script/PScriptManager.h"
#include "racing/data/PGameDataManager.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"

namespace racingscript {

namespace {

// Items whose unlock mission is above this are not for sale yet; the
// difficult mode offers every item of the campaign.
constexpr int32_t kDifficultUnlockLimit = 15;
// The presets come three to a mission, cheapest first.
constexpr int32_t kPresetsPerMission = 3;
// With this many super weapons on board no more are offered.
constexpr int32_t kMaxSuperWeapons = 3;

constexpr const char* kMoneyScript = "gamemenu";
constexpr const char* kMoneyCommand = "change_money";

// The record of the name argument in a table of the game data, or null.
template <class T>
const T* ItemArg(lua_State* L, CPGameDataManager*& data, CPItemTable<T> CPGameDataManager::*table) {
  data = GetGameDataManager();
  if (data == nullptr) return nullptr;
  return (data->*table).Find(StringArg(L, 1));
}

void PushText(lua_State* L, CPGameDataManager& data, const std::string& key) {
  PushString(L, data.GetText(key));
}

// The table's names on sale now that the edited car does not carry already.
template <class T>
int PushNames(lua_State* L, const CPItemTable<T> CPGameDataManager::*table,
              std::vector<const std::string*> (*carried)(const SPCarSetup&)) {
  CPGameDataManager* data = GetGameDataManager();
  std::vector<std::string> names;
  if (data != nullptr) {
    const int32_t limit = data->difficultMode ? kDifficultUnlockLimit : data->currentMission;
    const std::vector<const std::string*> fitted = carried(data->editedCar);
    for (const T& item : (data->*table).Items()) {
      if (item.unlockMission > limit) continue;
      const bool onCar = std::any_of(fitted.begin(), fitted.end(),
                                     [&](const std::string* name) { return *name == item.name; });
      if (!onCar) names.push_back(item.name);
    }
  }
  PushNumber(L, static_cast<double>(names.size()));
  PushStringList(L, names);
  return 2;
}

// The eleven fields in the order scripts know them.
int PushSetup(lua_State* L, const SPCarSetup& car) {
  for (const std::string& weapon : car.weapons) PushString(L, weapon);
  for (const std::string& item : car.equipment) PushString(L, item);
  PushString(L, car.bumper);
  PushString(L, car.engine);
  PushString(L, car.armor);
  PushString(L, car.superWeapon);
  PushNumber(L, car.superWeaponCount);
  PushString(L, car.mine);
  return 11;
}

void SendMoney(float money) {
  if (g_pScriptManager == nullptr) return;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(money));
  g_pScriptManager->SendCommandByName(kMoneyScript, kMoneyCommand, text);
}

}  // namespace

// ---- Items -----------------------------------------------------------------------

int GetWeaponInfo(lua_State* L) {
  CPGameDataManager* data;
  const SPWeaponInfo* item = ItemArg(L, data, &CPGameDataManager::weapons);
  if (item == nullptr) return 0;
  PushText(L, *data, item->name);
  for (double value : {double(item->price), double(item->bulletsPerShot), double(item->value3),
                       double(item->value4), double(item->damage), double(item->value6),
                       double(item->magazineSize), double(item->fireRate), double(item->value9)})
    PushNumber(L, value);
  PushText(L, *data, item->descriptionKey);
  PushNumber(L, item->value);
  return 12;
}

int GetMineInfo(lua_State* L) {
  CPGameDataManager* data;
  const SPMineInfo* item = ItemArg(L, data, &CPGameDataManager::mines);
  if (item == nullptr) return 0;
  PushText(L, *data, item->name);
  for (double value :
       {double(item->price), double(item->value2), double(item->value3), double(item->value4),
        double(item->value5), double(item->value6), double(item->value7), double(item->value8)})
    PushNumber(L, value);
  PushText(L, *data, item->descriptionKey);
  PushNumber(L, item->value);
  return 11;
}

int GetSuperWeaponInfo(lua_State* L) {
  CPGameDataManager* data;
  const SPSuperWeaponInfo* item = ItemArg(L, data, &CPGameDataManager::superWeapons);
  if (item == nullptr) return 0;
  PushText(L, *data, item->name);
  PushNumber(L, item->price);
  PushText(L, *data, item->descriptionKey);
  PushNumber(L, item->value);
  return 4;
}

namespace {

int PushPartInfo(lua_State* L, CPItemTable<SPPartInfo> CPGameDataManager::*table) {
  CPGameDataManager* data;
  const SPPartInfo* item = ItemArg(L, data, table);
  if (item == nullptr) return 0;
  PushText(L, *data, item->name);
  PushNumber(L, item->price);
  PushNumber(L, item->amount);
  PushText(L, *data, item->descriptionKey);
  PushNumber(L, item->value);
  return 5;
}

}  // namespace

int GetBumperInfo(lua_State* L) {
  return PushPartInfo(L, &CPGameDataManager::bumpers);
}

int GetEquipmentInfo(lua_State* L) {
  return PushPartInfo(L, &CPGameDataManager::equipment);
}

int GetArmorInfo(lua_State* L) {
  return PushPartInfo(L, &CPGameDataManager::armors);
}

int GetEngineInfo(lua_State* L) {
  CPGameDataManager* data;
  const SPEngineInfo* item = ItemArg(L, data, &CPGameDataManager::engines);
  if (item == nullptr) return 0;
  PushText(L, *data, item->name);
  PushNumber(L, item->price);
  for (float value : item->values) PushNumber(L, value);
  PushText(L, *data, item->descriptionKey);
  PushNumber(L, item->value);
  return 9;
}

// Whether any table holds the name, in the shop's order of tables.
int IsValidGameDataName(lua_State* L) {
  const std::string name = StringArg(L, 1);
  const CPGameDataManager* data = GetGameDataManager();
  PushBool(L, data != nullptr &&
                  (data->weapons.Find(name) || data->mines.Find(name) || data->superWeapons.Find(name) ||
                   data->bumpers.Find(name) || data->equipment.Find(name) || data->armors.Find(name) ||
                   data->engines.Find(name)));
  return 1;
}

// ---- Names on sale -------------------------------------------------------------

int GetWeaponNames(lua_State* L) {
  return PushNames(L, &CPGameDataManager::weapons, [](const SPCarSetup& car) {
    return std::vector<const std::string*>{&car.weapons[0], &car.weapons[1], &car.weapons[2]};
  });
}

int GetMineNames(lua_State* L) {
  return PushNames(L, &CPGameDataManager::mines,
                   [](const SPCarSetup& car) { return std::vector<const std::string*>{&car.mine}; });
}

// Any super weapon may be bought again, up to three on board.
int GetSuperWeaponNames(lua_State* L) {
  const CPGameDataManager* data = GetGameDataManager();
  if (data != nullptr && data->editedCar.superWeaponCount >= kMaxSuperWeapons) {
    PushNumber(L, 0);
    lua_newtable(L);
    return 2;
  }
  return PushNames(L, &CPGameDataManager::superWeapons,
                   [](const SPCarSetup&) { return std::vector<const std::string*>{}; });
}

int GetBumperNames(lua_State* L) {
  return PushNames(L, &CPGameDataManager::bumpers,
                   [](const SPCarSetup& car) { return std::vector<const std::string*>{&car.bumper}; });
}

int GetEquipmentNames(lua_State* L) {
  return PushNames(L, &CPGameDataManager::equipment, [](const SPCarSetup& car) {
    return std::vector<const std::string*>{&car.equipment[0], &car.equipment[1]};
  });
}

int GetArmorNames(lua_State* L) {
  return PushNames(L, &CPGameDataManager::armors,
                   [](const SPCarSetup& car) { return std::vector<const std::string*>{&car.armor}; });
}

int GetEngineNames(lua_State* L) {
  return PushNames(L, &CPGameDataManager::engines,
                   [](const SPCarSetup& car) { return std::vector<const std::string*>{&car.engine}; });
}

// ---- Car setups ----------------------------------------------------------------

int GetCarInfo(lua_State* L) {
  const CPGameDataManager* data = GetGameDataManager();
  return PushSetup(L, data ? data->editedCar : SPCarSetup());
}

int GetRealCarInfo(lua_State* L) {
  const CPGameDataManager* data = GetGameDataManager();
  return PushSetup(L, data ? data->activeCar : SPCarSetup());
}

// A missing argument reads as "" (no item) or 0.
int SetCarInfo(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  SPCarSetup car;
  int at = 1;
  for (std::string& weapon : car.weapons) weapon = StringArg(L, at++);
  for (std::string& item : car.equipment) item = StringArg(L, at++);
  car.bumper = StringArg(L, at++);
  car.engine = StringArg(L, at++);
  car.armor = StringArg(L, at++);
  car.superWeapon = StringArg(L, at++);
  car.superWeaponCount = IntArg(L, at++);
  car.mine = StringArg(L, at);
  data->editedCar = car;
  return 0;
}

int CommitCarSettings(lua_State*) {
  if (CPGameDataManager* data = GetGameDataManager()) data->activeCar = data->editedCar;
  return 0;
}

// The garage car that a chosen car model stands for.
int GetActiveCar(lua_State* L) {
  struct Garage {
    const char* model;
    const char* car;
  };
  static constexpr Garage kGarage[] = {
      {"audi_tt", "audi_tt"},         {"bmw", "bmw_i745"}, {"gaz_3110_main", "gaz_z110"},
      {"volswagen_toureg", "volk_t"}, {"uaz", "uaz_469"},  {"zil_130_", "zil_130"}};
  const CPGameDataManager* data = GetGameDataManager();
  const std::string model = data ? data->playerCar : std::string();
  for (const Garage& entry : kGarage) {
    if (model == entry.model) {
      PushString(L, entry.car);
      return 1;
    }
  }
  PushString(L, model);
  return 1;
}

// The most expensive preset the player can afford, the car's present
// equipment sold back first. The search starts at the current mission's last
// preset; missions without presets of their own fall back to the last there
// is.
int AutoSetting(lua_State*) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr || data->carPresets.empty()) return 0;
  const float budget = data->money + data->GetCarPrice(data->editedCar);
  const int64_t wanted = static_cast<int64_t>(data->currentMission) * kPresetsPerMission - 1;
  const int64_t last = static_cast<int64_t>(data->carPresets.size()) - 1;
  for (int64_t i = std::min(wanted, last); i >= 0; --i) {
    const SPCarSetup& preset = data->carPresets[static_cast<size_t>(i)];
    const float price = data->GetCarPrice(preset);
    if (price > budget) continue;
    data->editedCar = preset;
    data->money = budget - price;
    SendMoney(data->money);
    return 0;
  }
  return 0;
}

// ---- Money ---------------------------------------------------------------------

int GetMoney(lua_State* L) {
  const CPGameDataManager* data = GetGameDataManager();
  PushNumber(L, data ? data->money : 0.0f);
  return 1;
}

// The menu script hears of every change.
int SetMoney(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  data->money = FloatArg(L, 1);
  SendMoney(data->money);
  return 0;
}

}  // namespace racingscript
