// The shop functions as scripts call them: item descriptions, the names on
// sale (unlocking, fitted items, the super weapon limit), the car setups,
// the automatic setup within the player's money, and money with the menu's
// "change_money".
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/script/PScriptManager.h"
#include "racing/data/PGameDataManager.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tests/racing/script/RacingScriptTestSupport.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds an entry of any shop item type from its name, price and unlock mission. The unlock
// defaults to 1, which the unlocking test shows is on sale from mission 1 on, so the other tests
// see every item they add.
template <class T>
T Item(const std::string& name, int32_t price, int32_t unlock = 1) {
  T item;
  item.name = name;
  item.price = price;
  item.unlockMission = unlock;
  return item;
}

// A default setup with only the first weapon slot filled. It serves both as a preset and as the
// fitted car, so in the auto-setting test a setup's worth comes down to that one weapon's price.
SPCarSetup WithWeapon(const std::string& weapon) {
  SPCarSetup car;
  car.weapons[0] = weapon;
  return car;
}

// The tests fill the fields of data and read them back through the script functions run on lua, so
// those functions act on this game data. The menu script and its manager exist only in tests that
// call StartMenu.
class ShopFunctions : public scripttest::ScriptTest {
 protected:
  // The menu script "gamemenu", running, so that it is sent commands.
  void StartMenu() {
    // The command reader body makes the script keep what it is sent, and scripttest::Queued later
    // reads that back.
    WriteScript("gamemenu", scripttest::kCommandReader);
    WriteList("gamemenu t_interface\n");
    // The manager is made after the script and list files are written, since LoadList then reads
    // them. A failing assert here ends the test before menu is used.
    scripts = std::make_unique<CPScriptManager>();
    ASSERT_TRUE(scripts->LoadList());
    menu = scripts->GetScript("gamemenu");
    // The menu runs as a kernel task. The tests run one kernel pass before sending money changes,
    // so that the script has started.
    ASSERT_TRUE(kernel->AddTask(CPSmartPtr<CPTask>(menu.Get())));
  }
  // The menu's pointer is released before the kernel that lists it as a task is deleted. The
  // kernel is set to null before the base TearDown runs, and the script manager goes only after
  // both.
  void TearDown() override {
    menu = nullptr;
    delete kernel;
    kernel = nullptr;
    scripts.reset();
    ScriptTest::TearDown();
  }

  CPGameDataManager data;
  racingscripttest::RacingState lua;
  std::unique_ptr<CPScriptManager> scripts;
  CPSmartPtr<CPLuaScript> menu;
};

// Each Get...Info returns, in order: the item's text looked up in data.strings by its name (empty
// when there is none), its price, its own fields in declared order, the text of its description
// key, and its value. Floats print in their shortest form, as 0.5 and 7.25.
TEST_F(ShopFunctions, InfoGivesTheTextsAndNumbersOfAnItem) {
  SPWeaponInfo gun = Item<SPWeaponInfo>("gun", 250);
  gun.bulletsPerShot = 2, gun.value3 = 0.5f, gun.value4 = 4, gun.damage = 7.25f, gun.value6 = 1.5f;
  gun.magazineSize = 30, gun.fireRate = 8, gun.value9 = 0.125f;
  gun.descriptionKey = "gun_desc", gun.value = 9;
  data.weapons.Add(gun);
  data.strings["gun"] = "Machine gun";
  data.strings["gun_desc"] = "Fast";
  EXPECT_THAT(
      lua.Recorded("R(GetWeaponInfo('gun'))"),
      ElementsAre("Machine gun", "250", "2", "0.5", "4", "7.25", "1.5", "30", "8", "0.125", "Fast", "9"));

  // The mine has no strings entry and no description key, so the first and tenth of its eleven
  // values are empty.
  SPMineInfo mine = Item<SPMineInfo>("mine", 40);
  mine.value2 = 1, mine.value3 = 2, mine.value4 = 3, mine.value5 = 4, mine.value6 = 5, mine.value7 = 6;
  mine.value8 = 7, mine.value = 8;
  data.mines.Add(mine);
  EXPECT_THAT(lua.Recorded("R(GetMineInfo('mine'))"),
              ElementsAre("", "40", "1", "2", "3", "4", "5", "6", "7", "", "8"));

  // A super weapon gives only four values: text, price, description text and value, here "", 1000,
  // "" and 0.
  data.superWeapons.Add(Item<SPSuperWeaponInfo>("nuke", 1000));
  EXPECT_THAT(lua.Recorded("R(GetSuperWeaponInfo('nuke'))"), ElementsAre("", "1000", "", "0"));

  // One part sits in three tables and each lookup gives the same five values, so the three
  // functions differ only in which table they search.
  SPPartInfo part = Item<SPPartInfo>("part", 60);
  part.amount = 0.75f;
  part.value = 2;
  data.bumpers.Add(part);
  data.equipment.Add(part);
  data.armors.Add(part);
  EXPECT_THAT(lua.Recorded("R(GetBumperInfo('part')) R(GetEquipmentInfo('part')) R(GetArmorInfo('part'))"),
              ElementsAre("", "60", "0.75", "", "2", "", "60", "0.75", "", "2", "", "60", "0.75", "", "2"));

  // The engine's five values, 0.5 to 4.5, come between the price and the description, nine values
  // in all.
  SPEngineInfo engine = Item<SPEngineInfo>("v8", 900);
  for (int i = 0; i < 5; ++i) engine.values[i] = static_cast<float>(i) + 0.5f;
  data.engines.Add(engine);
  EXPECT_THAT(lua.Recorded("R(GetEngineInfo('v8'))"),
              ElementsAre("", "900", "0.5", "1.5", "2.5", "3.5", "4.5", "", "0"));

  // A name its table does not hold gives nothing.
  EXPECT_THAT(lua.Recorded("R(select('#', GetWeaponInfo('mine')), select('#', GetMineInfo('gun')), "
                           "select('#', GetSuperWeaponInfo('x')), select('#', GetBumperInfo('v8')), "
                           "select('#', GetEquipmentInfo()), select('#', GetArmorInfo('x')), "
                           "select('#', GetEngineInfo('part')))"),
              ElementsAre("0", "0", "0", "0", "0", "0", "0"));
  // The check matches the exact name across the item tables. "Gun" differs from "gun" only in case
  // and is refused, and the empty name is refused too.
  EXPECT_THAT(
      lua.Recorded("R(IsValidGameDataName('gun'), IsValidGameDataName('v8'), IsValidGameDataName('part'), "
                   "IsValidGameDataName('nuke'), IsValidGameDataName('Gun'), IsValidGameDataName(''))"),
      ElementsAre("true", "true", "true", "true", "false", "false"));
}

// Weapons unlock at missions 1, 2, 3, 15 and 16. Each case lists the count first and then the
// names in the order they were added.
TEST_F(ShopFunctions, ItemsUnlockByMissionOrTheDifficultMode) {
  for (int unlock : {1, 2, 3, 15, 16})
    data.weapons.Add(Item<SPWeaponInfo>("w" + std::to_string(unlock), 10, unlock));
  struct Case {
    int32_t mission;
    bool difficult;
    std::vector<std::string> listed;
  };
  // At mission 2 only w1 and w2 are on sale. The difficult mode at the same mission also opens w3
  // and w15 but not w16, and at mission 20 all five are listed.
  for (const Case& c : {Case{1, false, {"1", "w1"}}, Case{2, false, {"2", "w1", "w2"}},
                        Case{2, true, {"4", "w1", "w2", "w3", "w15"}},
                        Case{20, false, {"5", "w1", "w2", "w3", "w15", "w16"}}}) {
    data.currentMission = c.mission;
    data.difficultMode = c.difficult;
    // The count is recorded before the names, so a wrong count and a wrong list are both caught;
    // the mission and mode are printed on a failure.
    EXPECT_EQ(lua.Recorded("local n, t = GetWeaponNames() R(n) for i = 1, n do R(t[i]) end"), c.listed)
        << c.mission << " " << c.difficult;
  }
}

// Four names go in every table, then some are fitted to the edited car. A name fitted in a slot of
// one kind is dropped from that kind's list only; the same name stays in the lists of other kinds.
TEST_F(ShopFunctions, FittedItemsAreNotOffered) {
  for (const char* name : {"a", "b", "c", "d"}) {
    data.weapons.Add(Item<SPWeaponInfo>(name, 10));
    data.mines.Add(Item<SPMineInfo>(name, 10));
    data.bumpers.Add(Item<SPPartInfo>(name, 10));
    data.equipment.Add(Item<SPPartInfo>(name, 10));
    data.armors.Add(Item<SPPartInfo>(name, 10));
    data.engines.Add(Item<SPEngineInfo>(name, 10));
    data.superWeapons.Add(Item<SPSuperWeaponInfo>(name, 10));
  }
  data.editedCar.weapons[0] = "c";
  data.editedCar.weapons[2] = "a";
  data.editedCar.equipment[1] = "b";
  data.editedCar.mine = "d";
  data.editedCar.bumper = "a";
  data.editedCar.armor = "b";
  data.editedCar.engine = "c";
  data.editedCar.superWeapon = "a";
  data.editedCar.superWeaponCount = 2;
  // %s is replaced by each function name, and the script joins the count and the names into one
  // text such as "2:bd".
  const std::string list =
      "local n, t = %s() local text = n .. ':' for i = 1, n do text = text .. t[i] end R(text)";
  std::vector<std::string> seen;
  for (const char* function : {"GetWeaponNames", "GetMineNames", "GetBumperNames", "GetEquipmentNames",
                               "GetArmorNames", "GetEngineNames", "GetSuperWeaponNames"}) {
    std::string code = list;
    code.replace(code.find("%s"), 2, function);
    for (const std::string& text : lua.Recorded(code)) seen.push_back(text);
  }
  // Weapons c and a are fitted, leaving "2:bd", and the mine d leaves "3:abc". Bumper a, equipment
  // b, armor b and engine c each drop one name. The fitted super weapon a is still offered while
  // two are on board.
  EXPECT_THAT(seen, ElementsAre("2:bd", "3:abc", "3:bcd", "3:acd", "3:acd", "3:abd", "4:abcd"));

  // With three super weapons on board none is offered.
  data.editedCar.superWeaponCount = 3;
  // The list is an empty table and not nil, since table.getn reads 0 from it.
  EXPECT_THAT(lua.Recorded("local n, t = GetSuperWeaponNames() R(n, table.getn(t))"), ElementsAre("0", "0"));
}

// SetCarInfo takes, in order: three weapons, two equipment, bumper, engine, armor, super weapon,
// its count and mine. It writes the edited car only.
TEST_F(ShopFunctions, TheEditedSetupIsReadWrittenAndCommitted) {
  ASSERT_EQ(lua.Run("SetCarInfo('w1', 'w2', 'w3', 'e1', 'e2', 'bump', 'eng', 'arm', 'nuke', 2.9, 'mine')"),
            "");
  const std::vector<std::string> all = {"w1",  "w2",  "w3",   "e1", "e2",  "bump",
                                        "eng", "arm", "nuke", "2",  "mine"};
  // GetCarInfo returns the values in the same order, with the count 2.9 stored as 2.
  EXPECT_EQ(lua.Recorded("R(GetCarInfo())"), all);
  EXPECT_EQ(data.editedCar.superWeaponCount, 2);
  // Until committed, the active car stays a default setup, which GetRealCarInfo reads as empty
  // names and a count of 0.
  EXPECT_EQ(data.activeCar, SPCarSetup());
  EXPECT_THAT(lua.Recorded("R(GetRealCarInfo())"), ElementsAre("", "", "", "", "", "", "", "", "", "0", ""));
  // CommitCarSettings copies the edited setup to the active car, after which both read the same
  // eleven values.
  ASSERT_EQ(lua.Run("CommitCarSettings()"), "");
  EXPECT_EQ(lua.Recorded("R(GetRealCarInfo())"), all);

  // Missing arguments read as no item and no super weapons.
  ASSERT_EQ(lua.Run("SetCarInfo('w1')"), "");
  EXPECT_THAT(lua.Recorded("R(GetCarInfo())"), ElementsAre("w1", "", "", "", "", "", "", "", "", "0", ""));
  // The active car keeps the committed bumper, since SetCarInfo changes only the edited car.
  EXPECT_EQ(data.activeCar.bumper, "bump");
}

// GetActiveCar turns the model name in data.playerCar into a garage car name. Some models map to
// another name, while an unknown name, a name that differs only in case, and the empty name come
// back unchanged.
TEST_F(ShopFunctions, TheChosenModelNamesAGarageCar) {
  struct Case {
    const char* model;
    const char* car;
  };
  for (Case c : {Case{"audi_tt", "audi_tt"}, Case{"bmw", "bmw_i745"}, Case{"gaz_3110_main", "gaz_z110"},
                 Case{"volswagen_toureg", "volk_t"}, Case{"uaz", "uaz_469"}, Case{"zil_130_", "zil_130"},
                 Case{"lister", "lister"}, Case{"BMW", "BMW"}, Case{"", ""}}) {
    data.playerCar = c.model;
    EXPECT_THAT(lua.Recorded("R(GetActiveCar())"), ElementsAre(c.car)) << c.model;
  }
}

// SetMoney stores the amount and GetMoney reads it back. The running menu is sent "change_money:"
// with the amount to two decimals, here 12.50.
TEST_F(ShopFunctions, MoneyChangesAreToldToTheMenu) {
  StartMenu();
  kernel->RunPass();
  ASSERT_EQ(lua.Run("SetMoney(12.5)"), "");
  EXPECT_FLOAT_EQ(data.money, 12.5f);
  EXPECT_THAT(lua.Recorded("R(GetMoney())"), ElementsAre("12.5"));
  EXPECT_THAT(scripttest::Queued(menu), ElementsAre("change_money:12.50"));
}

// The budget is the money plus the price of the weapon already fitted. With 0 money and "dear"
// fitted there are 500 to spend, so "mid" at 400 is bought and 100 remains. With 100 more, "best"
// at 600 takes all of it.
TEST_F(ShopFunctions, AutoSettingBuysTheBestPresetTheMoneyAllows) {
  StartMenu();
  kernel->RunPass();
  data.weapons.Add(Item<SPWeaponInfo>("cheap", 100));
  data.weapons.Add(Item<SPWeaponInfo>("mid", 400));
  data.weapons.Add(Item<SPWeaponInfo>("dear", 500));
  data.weapons.Add(Item<SPWeaponInfo>("best", 600));
  data.carPresets = {WithWeapon("cheap"), WithWeapon("mid"), WithWeapon("best")};
  struct Case {
    int32_t mission;
    float money;
    std::string fitted;
    std::string chosen;  // "" when none is affordable
    float moneyAfter;
  };
  const Case cases[] = {
      {1, 0, "dear", "mid", 100},   // the car's equipment counts: 500 to spend, "best" is too dear
      {1, 100, "dear", "best", 0},  // exactly affordable
      {9, 100, "dear", "best", 0},  // beyond the presets: the search starts at the last
      {1, 50, "", "", 50},          // nothing affordable: nothing changes
      {1, 100, "", "cheap", 0},
  };
  for (const Case& c : cases) {
    data.currentMission = c.mission;
    data.money = c.money;
    // Each case fits its weapon anew, so a case's result does not depend on the one before.
    data.editedCar = WithWeapon(c.fitted);
    ASSERT_EQ(lua.Run("AutoSetting()"), "");
    // When nothing is affordable, the fitted weapon stays.
    EXPECT_EQ(data.editedCar.weapons[0], c.chosen.empty() ? c.fitted : c.chosen) << c.mission << c.fitted;
    EXPECT_FLOAT_EQ(data.money, c.moneyAfter);
    char text[32];
    // The expected message is formatted as the menu receives it, with the money to two decimals.
    std::snprintf(text, sizeof text, "change_money:%.2f", static_cast<double>(c.moneyAfter));
    // A case where nothing is bought sends no message at all.
    if (c.chosen.empty()) {
      EXPECT_THAT(scripttest::Queued(menu), IsEmpty());
    } else {
      EXPECT_THAT(scripttest::Queued(menu), ElementsAre(text));
    }
  }
  // With no presets nothing is bought, and the 1000 stays.
  data.carPresets.clear();
  data.money = 1000;
  ASSERT_EQ(lua.Run("AutoSetting()"), "");
  EXPECT_FLOAT_EQ(data.money, 1000);
}

}  // namespace
