// The racing game data: its starting values, the text table, the shop's
// items and prices, the player and coefficient files and the best-lap
// tables with "Data\scores.dat".
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/files/PScramble.h"
#include "platform/win/Files.h"
#include "racing/data/PGameDataManager.h"
#include "tests/racing/data/GameDataTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using racingtest::Bytes;
using ::testing::ElementsAre;

// Constructing a manager registers it as the global one, and destroying it clears that. Each of
// the six best-lap tables starts with seven placeholders: an empty name and 999 minutes, which any
// real lap beats.
TEST(GameData, StartsWithSevenEmptyEntriesPerTableAndNeutralSettings) {
  EXPECT_EQ(GetGameDataManager(), nullptr);
  {
    CPGameDataManager data;
    EXPECT_EQ(GetGameDataManager(), &data);
    ASSERT_EQ(data.scoreTables.size(), 6u);
    for (const auto& table : data.scoreTables) {
      ASSERT_EQ(table.size(), 7u);
      for (const SPScoreEntry& entry : table) EXPECT_EQ(entry, (SPScoreEntry{"", 999, 0, 0}));
    }
    EXPECT_EQ(data.lapTimes.lapCount, 1);
    EXPECT_EQ(data.lapTimes.times, std::vector<float>(20, 0.0f));
    EXPECT_EQ(data.lapTimes.progress, -1);
    EXPECT_EQ(data.currentMission, 1);
    EXPECT_EQ(data.currentSaveSlot, -1);
    EXPECT_EQ(data.racesPassed, 1);
    // Neutral until SetDifficult loads the file.
    EXPECT_EQ(data.damageFactor, 1.0f);
    EXPECT_EQ(data.bonusChanceFactor, 1.0f);
    EXPECT_EQ(data.levelTimeFactor, 1.0f);
    EXPECT_EQ(data.editedCar, SPCarSetup());
    EXPECT_EQ(data.strings.BucketCount(), 193u);
  }
  EXPECT_EQ(GetGameDataManager(), nullptr);
}

// Reset clears what belongs to one race. Lap times return to twenty zeros even after being cut to
// three, and the bonus counter and both per-racer tables are emptied. The money and points stay.
TEST(GameData, ResetStartsANewRaceAndKeepsTheProgress) {
  CPGameDataManager data;
  data.lapTimes.lapCount = 3;
  data.lapTimes.times = {1, 2, 3};
  data.lapTimes.progress = 40;
  data.bonusCounter = 2;
  data.racerPositions["1"] = {3, 4};
  // PlayersPanel() hands back the table itself, so indexing it adds an entry that Reset must
  // remove.
  data.PlayersPanel()["2"].lapCount = 2;
  data.money = 50;
  data.points = 7;
  data.Reset();
  EXPECT_EQ(data.lapTimes.lapCount, 1);
  EXPECT_EQ(data.lapTimes.times, std::vector<float>(20, 0.0f));
  EXPECT_EQ(data.lapTimes.progress, -1);
  EXPECT_EQ(data.bonusCounter, 0);
  EXPECT_TRUE(data.racerPositions.Empty());
  EXPECT_TRUE(data.PlayersPanel().Empty());
  EXPECT_EQ(data.money, 50);
  EXPECT_EQ(data.points, 7);
}

// ---- The text table -------------------------------------------------------------

TEST(GameDataStrings, LinesSplitAtTheTildeWithQuotes) {
  testsupport::TempFolder folder;
  // One case per line: a CRLF ending is cut, a key without a tilde gets an empty text, a repeated
  // key keeps its last text, and quotes are stripped while shielding the tilde inside them.
  folder.Write("Data/strings.txt",
               "bonus_time~Time bonus\r\n"
               "lonely key\n"
               "twice~first\n"
               "quoted~\"a ~ in the text\"\n"
               "twice~second\n"
               "ru~\xcf\xf0\xe8\xe2\xe5\xf2\n"  // Windows-1251 bytes pass as they are
               "// a comment\n");
  CPGameDataManager data;
  // These values are set beforehand to show that LoadStrings also resets them.
  data.kills = 5;
  data.levelRecords[3].bestTime = 12.5f;
  data.levelRecords[3].modelName = "bmw";
  data.levelRecords[3].path.resize(2);
  data.LoadStrings();
  EXPECT_EQ(data.GetText("bonus_time"), "Time bonus");
  EXPECT_EQ(data.GetText("twice"), "second");
  EXPECT_EQ(data.GetText("quoted"), "a ~ in the text");
  EXPECT_EQ(data.GetText("ru"), "\xcf\xf0\xe8\xe2\xe5\xf2");
  // Find gives a pointer to the stored text, or null when the key is absent, which tells a key
  // with an empty text apart from no key.
  ASSERT_NE(data.strings.Find("lonely key"), nullptr);
  EXPECT_EQ(*data.strings.Find("lonely key"), "");
  // The level records and the kills start again; the recorded paths stay.
  EXPECT_EQ(data.kills, 0);
  EXPECT_EQ(data.levelRecords[3].bestTime, 0.0f);
  EXPECT_EQ(data.levelRecords[3].word, 4);
  EXPECT_EQ(data.levelRecords[3].modelName, "");
  EXPECT_EQ(data.levelRecords[3].path.size(), 2u);
  // Record 14 was never changed and still reads word 4, so the reset is not limited to the changed
  // record.
  EXPECT_EQ(data.levelRecords[14].word, 4);
}

TEST(GameDataStrings, AMissingKeyIsAddedWithAnEmptyText) {
  testsupport::TempFolder folder;  // no strings.txt: the table stays empty
  CPGameDataManager data;
  data.LoadStrings();
  EXPECT_EQ(data.strings.Size(), 0u);
  // GetText adds a missing key as a side effect, so one lookup grows the table from 0 to 1
  // entries.
  EXPECT_EQ(data.GetText("drift_time"), "");
  ASSERT_NE(data.strings.Find("drift_time"), nullptr);
  EXPECT_EQ(data.strings.Size(), 1u);
}

// ---- Items and prices ------------------------------------------------------------

TEST(GameDataItems, EveryTableReadsItsFieldsInOrder) {
  CPGameDataManager data;
  // Fields count from 1 and include the table name. A weapon line therefore has 14 fields: table,
  // name, price, eight numbers, the description key, a value and the unlock mission. In the preset
  // line, adjacent tildes give empty item names.
  const std::string text =
      "weapon~mgun~400~2~0.5~3~4.0~0.25~200~10.0~0.75~mgun_desc~6~1\n"
      "mine~spikes~300~1~0.5~1.5~5~30.0~2.5~3.5~spikes_desc~7~2\n"
      "superweapon~smartbomb~100~smartbomb_desc~8~3\n"
      "bumper~bumper_steel~250~0.5~bumper_desc~9~4\n"
      "equipment~nitro~350~1.5~nitro_desc~0~1\n"
      "armor~armor_light~300~100~armor_desc~0~1\n"
      "engine~engine_v6~800~1~2~3~4~5~engine_desc~0~5\n"
      "preset~mgun~~~nitro~~bumper_steel~engine_v6~armor_light~smartbomb~2~\n";
  data.ParseItems(text.data(), text.size(), "test");
  const SPWeaponInfo* gun = data.weapons.Find("mgun");
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->price, 400);
  EXPECT_EQ(gun->bulletsPerShot, 2);
  EXPECT_EQ(gun->value3, 0.5f);
  EXPECT_EQ(gun->value4, 3);
  EXPECT_EQ(gun->damage, 4.0f);
  EXPECT_EQ(gun->value6, 0.25f);
  EXPECT_EQ(gun->magazineSize, 200);
  EXPECT_EQ(gun->fireRate, 10.0f);
  EXPECT_EQ(gun->value9, 0.75f);
  EXPECT_EQ(gun->descriptionKey, "mgun_desc");
  EXPECT_EQ(gun->value, 6);
  EXPECT_EQ(gun->unlockMission, 1);
  const SPMineInfo* mine = data.mines.Find("spikes");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->value5, 5);
  EXPECT_EQ(mine->value8, 3.5f);
  EXPECT_EQ(mine->unlockMission, 2);
  ASSERT_NE(data.superWeapons.Find("smartbomb"), nullptr);
  EXPECT_EQ(data.superWeapons.Find("smartbomb")->value, 8);
  EXPECT_EQ(data.bumpers.Find("bumper_steel")->amount, 0.5f);
  EXPECT_EQ(data.equipment.Find("nitro")->price, 350);
  EXPECT_EQ(data.armors.Find("armor_light")->amount, 100.0f);
  const SPEngineInfo* engine = data.engines.Find("engine_v6");
  ASSERT_NE(engine, nullptr);
  EXPECT_THAT(engine->values, ElementsAre(1, 2, 3, 4, 5));
  EXPECT_EQ(engine->unlockMission, 5);
  // Presets are kept as a list in file order, not by name.
  ASSERT_EQ(data.carPresets.size(), 1u);
  const SPCarSetup& preset = data.carPresets[0];
  EXPECT_EQ(preset.weapons[0], "mgun");
  EXPECT_EQ(preset.weapons[1], "");
  EXPECT_EQ(preset.equipment[0], "nitro");
  EXPECT_EQ(preset.bumper, "bumper_steel");
  EXPECT_EQ(preset.engine, "engine_v6");
  EXPECT_EQ(preset.armor, "armor_light");
  EXPECT_EQ(preset.superWeapon, "smartbomb");
  EXPECT_EQ(preset.superWeaponCount, 2);
  EXPECT_EQ(preset.mine, "");  // the final "~" leaves it out
}

TEST(GameDataItems, BadRecordsAreSkippedWithALogLine) {
  struct Case {
    const char* line;
    const char* log;
  };
  // "cheap" is field 3, the price. The second line stops at field 13. In the engine line "x" is
  // field 6 (engine, v6, 800, 1, 2, x). 99999999999 does not fit, so the overflow counts as not a
  // whole number.
  for (const Case& c : {Case{"weapon~mgun~cheap~1~0~0~4~0~200~10~0~d~0~1", "field 3 is not a whole number"},
                        Case{"weapon~mgun~400~1~0~0~4~0~200~10~0~d~0", "field 14 is missing"},
                        Case{"engine~v6~800~1~2~x~4~5~d~0~1", "field 6 is not a number"},
                        Case{"bumper~b~99999999999~1~d~0~1", "field 3 is not a whole number"},
                        Case{"car~mgun", "unknown table \"car\""}}) {
    SCOPED_TRACE(c.line);
    CPGameDataManager data;
    // A valid superweapon line follows each bad one to show that only the bad record is dropped
    // and parsing goes on.
    const std::string text = std::string(c.line) + "\nsuperweapon~bomb~100~d~0~1\n";
    // The messages go to stderr, where gtest's capture can read them.
    testing::internal::CaptureStderr();
    data.ParseItems(text.data(), text.size(), "Data\\items.txt");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), ::testing::HasSubstr(c.log));
    EXPECT_TRUE(data.weapons.Items().empty());
    EXPECT_TRUE(data.engines.Items().empty());
    EXPECT_TRUE(data.bumpers.Items().empty());
    EXPECT_EQ(data.superWeapons.Items().size(), 1u);  // the good line still counts
  }
}

// A repeated name replaces the earlier record in its own slot: "a" stays first with the later
// price 3, and "b" stays second, so the list holds two entries, not three.
TEST(GameDataItems, ALaterRecordOfTheSameNameTakesTheEarliersPlace) {
  CPGameDataManager data;
  const std::string text =
      "armor~a~1~0~d~0~1\n"
      "armor~b~2~0~d~0~1\n"
      "armor~a~3~0~d~0~1\n";
  data.ParseItems(text.data(), text.size(), "test");
  ASSERT_EQ(data.armors.Items().size(), 2u);
  EXPECT_EQ(data.armors.Items()[0].name, "a");
  EXPECT_EQ(data.armors.Items()[0].price, 3);
  EXPECT_EQ(data.armors.Find("a")->price, 3);
  EXPECT_EQ(data.armors.Items()[1].name, "b");
}

// Every item costs its price once; the super weapon costs its price times its count.
TEST(GameDataItems, TheCarPriceAddsEveryItemAndTheSuperWeaponPerCount) {
  CPGameDataManager data;
  const std::string text =
      "weapon~mgun~400~1~0~0~4~0~200~10~0~d~0~1\n"
      "weapon~lgun~600~1~0~0~4~0~200~10~0~d~0~1\n"
      "mine~spikes~300~1~0~0~5~30~0~0~d~0~1\n"
      "superweapon~smartbomb~100~d~0~1\n"
      "bumper~bumper~250~0.5~d~0~1\n"
      "equipment~nitro~350~1.5~d~0~1\n"
      "equipment~radar~200~1.5~d~0~1\n"
      "armor~armor~300~100~d~0~1\n"
      "engine~v6~800~1~1~1~1~1~d~0~1\n";
  data.ParseItems(text.data(), text.size(), "test");

  EXPECT_EQ(data.GetCarPrice(SPCarSetup()), 0.0f);
  SPCarSetup bombs;
  bombs.superWeapon = "smartbomb";
  bombs.superWeaponCount = 3;
  // Three smart bombs at 100 each come to 300.
  EXPECT_EQ(data.GetCarPrice(bombs), 300.0f);
  SPCarSetup full = bombs;
  full.weapons[0] = "mgun";
  full.weapons[2] = "lgun";
  full.equipment[0] = "nitro";
  full.equipment[1] = "radar";
  full.bumper = "bumper";
  full.engine = "v6";
  full.armor = "armor";
  full.mine = "spikes";
  // Weapons 400 + 600, equipment 350 + 200, bumper 250, engine 800, armor 300, mine 300 and bombs
  // 300 add up to 3500. The empty weapons[1] slot adds nothing.
  EXPECT_EQ(data.GetCarPrice(full), 400 + 600 + 350 + 200 + 250 + 800 + 300 + 300 + 300.0f);
  // A name the shop does not know costs nothing, and says so.
  SPCarSetup unknown;
  unknown.weapons[1] = "railgun";
  testing::internal::CaptureStderr();
  EXPECT_EQ(data.GetCarPrice(unknown), 0.0f);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), ::testing::HasSubstr("railgun"));
}

TEST(GameDataItems, TheDemoItemsCoverTheDemoCarAndEveryPreset) {
  testsupport::TempFolder folder;
  // The real demo files from the source tree are copied in. The car's price can only be above zero
  // when the shop's items are known, so one of the two loads also reads items.txt.
  for (const char* name : {"strings.txt", "items.txt", "player.dat", "coeff.dat"})
    folder.Write(std::string("Data/") + name,
                 racingtest::ReadSource(std::string("data/Launcher/Data/") + name));
  CPGameDataManager data;
  testing::internal::CaptureStderr();
  data.LoadStrings();
  data.LoadPlayerDefaults();
  // GetCarPrice logs any name it cannot find, so pricing every preset and the active car is what
  // the empty capture checks.
  for (const SPCarSetup& preset : data.carPresets) data.GetCarPrice(preset);
  data.GetCarPrice(data.activeCar);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // every name is known
  EXPECT_GE(data.carPresets.size(), 3u);
  EXPECT_GT(data.GetCarPrice(data.activeCar), 0.0f);
  EXPECT_EQ(data.activeCar.weapons[0], "mgun");
  // Each weapon's name and description key must have a real text, not the empty one GetText would
  // add.
  for (const SPWeaponInfo& weapon : data.weapons.Items()) {
    EXPECT_NE(data.GetText(weapon.name), "") << weapon.name;
    EXPECT_NE(data.GetText(weapon.descriptionKey), "") << weapon.name;
  }
  EXPECT_NE(data.GetText("bonus_time"), "");
  EXPECT_NE(data.GetText("drift_time"), "");
}

// ---- Player and coefficient files ------------------------------------------------

TEST(GameDataPlayerFile, NoneMarksAnEmptyItemExactly) {
  testsupport::TempFolder folder;
  // Lines are trimmed by the text stream, so " none" is "none" again.
  folder.Write("DATA/player.dat", "mgun\nnone\nNone\n none\narmor\nbumper\nv6\nbomb\nnone\nnitro\nNONE\n");
  CPGameDataManager data;
  data.LoadPlayerDefaults();
  const SPCarSetup& car = data.editedCar;
  EXPECT_EQ(car.weapons[0], "mgun");
  EXPECT_EQ(car.weapons[1], "");
  EXPECT_EQ(car.weapons[2], "None");
  EXPECT_EQ(car.mine, "");
  EXPECT_EQ(car.armor, "armor");
  EXPECT_EQ(car.bumper, "bumper");
  EXPECT_EQ(car.engine, "v6");
  EXPECT_EQ(car.superWeapon, "bomb");
  EXPECT_EQ(car.superWeaponCount, 0);  // "none" is no number
  EXPECT_EQ(car.equipment[0], "nitro");
  EXPECT_EQ(car.equipment[1], "NONE");
  // The active car ends up equal to the loaded setup.
  EXPECT_EQ(data.activeCar, car);
}

// Without the file, both setups go back to the default and lose their "old" names. A file of nine
// lines fills up to the count and leaves both equipment slots empty.
TEST(GameDataPlayerFile, MissingLinesLeaveTheirItemsEmptyAndNoFileEmptiesBoth) {
  testsupport::TempFolder folder;
  CPGameDataManager data;
  data.editedCar.weapons[0] = "old";
  data.activeCar.armor = "old";
  data.LoadPlayerDefaults();
  EXPECT_EQ(data.editedCar, SPCarSetup());
  EXPECT_EQ(data.activeCar, SPCarSetup());

  folder.Write("Data/player.dat", "mgun\nlgun\nnone\nspikes\narmor\nbumper\nv6\nbomb\n3\n");
  data.LoadPlayerDefaults();
  EXPECT_EQ(data.editedCar.superWeaponCount, 3);
  EXPECT_EQ(data.editedCar.mine, "spikes");
  EXPECT_EQ(data.editedCar.equipment[0], "");
  EXPECT_EQ(data.editedCar.equipment[1], "");
}

TEST(GameDataCoefficients, TheFileAppliesUnlessTheDifficultModeOfANonZeroSetting) {
  struct Case {
    int difficulty;
    bool difficultMode;
    bool file;
    float damage, bonus, time;
  };
  testsupport::TempFolder folder;
  for (const Case& c : {Case{0, false, true, 0.5f, 1.5f, 2.0f}, Case{0, true, true, 0.5f, 1.5f, 2.0f},
                        Case{1, false, true, 0.5f, 1.5f, 2.0f}, Case{1, true, true, 1.0f, 1.0f, 1.0f},
                        Case{0, false, false, 3.0f, 3.0f, 3.0f}}) {
    SCOPED_TRACE(testing::Message() << c.difficulty << " " << c.difficultMode << " " << c.file);
    if (c.file)
      folder.Write("DATA/coeff.dat", "9\n0.5\n1.5\n2\n");
    else
      std::filesystem::remove(folder.Path() / "DATA/coeff.dat");
    // The file is removed between cases, so the path cache is cleared to make each manager look
    // again.
    win::ClearPathCache();
    CPGameDataManager data;
    data.damageFactor = data.bonusChanceFactor = data.levelTimeFactor = 3.0f;
    cfg::difficulty = c.difficulty;
    data.difficultMode = c.difficultMode;
    data.LoadCoefficients();
    EXPECT_EQ(data.damageFactor, c.damage);
    EXPECT_EQ(data.bonusChanceFactor, c.bonus);
    EXPECT_EQ(data.levelTimeFactor, c.time);
  }
  // cfg::difficulty is global and would otherwise leak into later tests.
  cfg::difficulty = 0;
}

TEST(GameDataCoefficients, MissingLinesKeepTheirFactors) {
  testsupport::TempFolder folder;
  folder.Write("Data/coeff.dat", "1\n0.25\n");
  CPGameDataManager data;
  data.bonusChanceFactor = data.levelTimeFactor = 3.0f;
  data.LoadCoefficients();
  EXPECT_EQ(data.damageFactor, 0.25f);
  EXPECT_EQ(data.bonusChanceFactor, 3.0f);
  EXPECT_EQ(data.levelTimeFactor, 3.0f);
}

// ---- Best-lap tables -------------------------------------------------------------

TEST(Scores, TimesSplitIntoMinutesSecondsAndHundredths) {
  struct Case {
    float time;
    SPScoreEntry entry;
  };
  // 61.237 s keeps 23 hundredths, so the remainder is cut, not rounded. 3600.5 s is 60 minutes, 0
  // seconds and 50 hundredths, so minutes are not folded into hours. A huge time is capped at 999
  // minutes with zeros, the same as an empty entry.
  for (const Case& c :
       {Case{61.237f, {"p", 1, 1, 23}}, Case{59.99f, {"p", 0, 59, 99}}, Case{0.0f, {"p", 0, 0, 0}},
        Case{3600.5f, {"p", 60, 0, 50}}, Case{1.0e12f, {"p", 999, 0, 0}}}) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(SPScoreEntry::FromTime("p", c.time), c.entry);
  }
}

TEST(Scores, AnyRealLapEntersAFreshTableFirstAndSevenStay) {
  CPGameDataManager data;
  // InsertScore counts tables from 1, so table 2 is scoreTables[1]. The new time takes slot 0, the
  // last placeholder drops out to keep seven, and the other tables are untouched.
  EXPECT_TRUE(data.InsertScore(2, SPScoreEntry::FromTime("ann", 61.237f)));
  const auto& table = data.scoreTables[1];
  ASSERT_EQ(table.size(), 7u);
  EXPECT_EQ(table[0], (SPScoreEntry{"ann", 1, 1, 23}));
  for (size_t i = 1; i < 7; ++i) EXPECT_EQ(table[i].minutes, 999);
  for (size_t i : {0, 2, 3, 4, 5}) EXPECT_EQ(data.scoreTables[i][0].minutes, 999);
}

TEST(Scores, AnEqualTimeGoesAfterAndASlowerOneStaysOut) {
  CPGameDataManager data;
  // p0 to p6 are 1:00 to 1:06. "same" at 1:03 goes after p3 and pushes p6 out. The last entry is
  // then p5 at 1:05, so a 1:05 tie would land eighth and is refused, like the 1:09.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(data.InsertScore(1, {"p" + std::to_string(i), 1, i, 0}));
  EXPECT_TRUE(data.InsertScore(1, {"same", 1, 3, 0}));
  std::vector<std::string> names;
  for (const SPScoreEntry& entry : data.scoreTables[0]) names.push_back(entry.name);
  EXPECT_THAT(names, ElementsAre("p0", "p1", "p2", "p3", "same", "p4", "p5"));
  EXPECT_FALSE(data.InsertScore(1, {"slow", 1, 9, 0}));
  EXPECT_FALSE(data.InsertScore(1, {"tie with the last", 1, 5, 0}));
  EXPECT_EQ(data.scoreTables[0].size(), 7u);
}

TEST(Scores, ATableNumberOutside1To6DoesNothing) {
  CPGameDataManager data;
  // Only table numbers 1 to 6 are accepted; any other number returns false and leaves every table
  // with its placeholders.
  for (int table : {0, 7, -1}) EXPECT_FALSE(data.InsertScore(table, {"x", 0, 1, 0}));
  for (const auto& table : data.scoreTables) EXPECT_EQ(table[0].name, "");
}

TEST(Scores, ThePlayersBestRecordedLapIsEntered) {
  struct Case {
    int rounds;
    std::vector<float> laps;
    SPScoreEntry best;
  };
  // The best of the first `rounds` recorded laps is entered under profileName in table 4,
  // scoreTables[3]. 0 rounds counts like 1, so {70, 50} gives 70 s, or 1:10, while 2 rounds find
  // 50 s. With 40 rounds and only two laps, 65 s (1:05) wins.
  for (const Case& c : {Case{0, {70, 50}, {"me", 1, 10, 0}}, Case{1, {70, 50}, {"me", 1, 10, 0}},
                        Case{2, {70, 50}, {"me", 0, 50, 0}}, Case{3, {70, 65, 50}, {"me", 0, 50, 0}},
                        // More rounds than recorded laps: only the recorded ones count.
                        Case{40, {70, 65}, {"me", 1, 5, 0}}}) {
    SCOPED_TRACE(c.rounds);
    CPGameDataManager data;
    data.profileName = "me";
    data.roundsCount = c.rounds;
    data.lapTimes.times = c.laps;
    EXPECT_TRUE(data.CheckPlayerRecords(4));
    EXPECT_EQ(data.scoreTables[3][0], c.best);
  }
}

TEST(ScoresFile, FreshTablesWrite42EmptyRecordsScrambled) {
  testsupport::TempFolder folder;
  // Writing Data/.keep creates the Data folder that SaveScores writes into.
  folder.Write("Data/.keep", "");
  CPGameDataManager data;
  ASSERT_TRUE(data.SaveScores());
  const std::string stored = folder.Read("Data/scores.dat");
  std::vector<uint8_t> bytes(stored.begin(), stored.end());
  UnscrambleBuffer(bytes);
  // Each record is five 32-bit values: the table index from 0, the name length (0 for an empty
  // name, with no bytes after it), then 999, 0 and 0. Six tables of seven 20-byte records make 840
  // bytes.
  ASSERT_EQ(bytes.size(), 42u * 20u);
  std::vector<uint8_t> expected;
  for (int table = 0; table < 6; ++table)
    for (int entry = 0; entry < 7; ++entry)
      for (int32_t value : {table, 0, 999, 0, 0}) racingtest::AppendInt(expected, value);
  EXPECT_EQ(bytes, expected);
}

TEST(ScoresFile, SavedTablesAreReadBackAtTheNextStart) {
  testsupport::TempFolder folder;
  folder.Write("Data/.keep", "");
  {
    CPGameDataManager data;
    data.InsertScore(1, {"ann", 1, 2, 3});
    data.InsertScore(6, {"bob", 0, 59, 99});
    ASSERT_TRUE(data.SaveScores());
  }
  CPGameDataManager data;
  // LoadStrings also reads scores.dat back, as the restored tables show.
  data.LoadStrings();
  EXPECT_EQ(data.scoreTables[0][0], (SPScoreEntry{"ann", 1, 2, 3}));
  EXPECT_EQ(data.scoreTables[5][0], (SPScoreEntry{"bob", 0, 59, 99}));
  EXPECT_EQ(data.scoreTables[0].size(), 7u);
  // The names "ann" and "bob" add three bytes each to the 840, which gives 846.
  EXPECT_EQ(data.SerializeScores().size(), 42u * 20u + 6u);
}

// A scores record as the file holds it: table index, name, minutes,
// seconds, hundredths.
void AppendScore(Bytes& out, int32_t table, const SPScoreEntry& entry) {
  racingtest::AppendInt(out, table);
  racingtest::AppendString(out, entry.name);
  for (int32_t value : {entry.minutes, entry.seconds, entry.hundredths}) racingtest::AppendInt(out, value);
}

TEST(ScoresFile, TablesAFileHoldsFewerThanSevenEntriesOfAreFilledUpWithEmptyEntries) {
  const SPScoreEntry empty{"", 999, 0, 0};
  const SPScoreEntry bob{"bob", 2, 0, 0}, cid{"cid", 3, 0, 0}, dan{"dan", 0, 50, 0};
  Bytes three;
  // The file's table index counts from 0 while InsertScore counts from 1. Records fill their table
  // in file order (bob then cid in table 0, dan in table 4), and the rest is placeholders. The log
  // counts missing records out of 42, so three records give 39.
  AppendScore(three, 0, bob);
  AppendScore(three, 4, dan);
  AppendScore(three, 0, cid);
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::vector<SPScoreEntry>> heads;  // each table's own entries
    const char* log;
  };
  const Case cases[] = {
      {"no bytes", {}, {{}, {}, {}, {}, {}, {}}, "Data\\scores.dat lacks 42 of the 42"},
      {"three records", three, {{bob, cid}, {}, {}, {}, {dan}, {}}, "Data\\scores.dat lacks 39 of the 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempFolder folder;
    Bytes scrambled = c.file;
    ScrambleBuffer(scrambled);
    folder.Write("Data/scores.dat", scrambled);
    win::ClearPathCache();
    CPGameDataManager data;
    testing::internal::CaptureStderr();
    data.LoadStrings();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), ::testing::HasSubstr(c.log));
    ASSERT_EQ(data.scoreTables.size(), 6u);
    for (size_t table = 0; table < 6; ++table) {
      std::vector<SPScoreEntry> expected = c.heads[table];
      expected.resize(7, empty);
      EXPECT_EQ(data.scoreTables[table], expected) << "table " << table;
    }
    // A filled-up table takes a new entry in its sorted place and keeps
    // seven.
    const SPScoreEntry eve{"eve", 2, 30, 0};
    // Eve at 2:30 beats cid at 3:00 but not bob at 2:00, so she lands between them. With no bytes
    // she takes slot 0; find_if finds the first entry she beats.
    EXPECT_TRUE(data.InsertScore(1, eve));
    std::vector<SPScoreEntry> first = c.heads[0];
    first.insert(
        std::find_if(first.begin(), first.end(), [&](const SPScoreEntry& e) { return eve.IsBetterThan(e); }),
        eve);
    first.resize(7, empty);
    EXPECT_EQ(data.scoreTables[0], first);
  }
}

TEST(ScoresFile, ADamagedFileKeepsTheTables) {
  CPGameDataManager fresh;
  const std::vector<uint8_t> good = fresh.SerializeScores();
  std::vector<uint8_t> badIndex = good;
  badIndex[0] = 6;
  std::vector<uint8_t> eightInOne;
  for (int i = 0; i < 8; ++i)
    for (int32_t value : {0, 0, 1, 2, 3}) racingtest::AppendInt(eightInOne, value);
  std::vector<uint8_t> longName;
  for (int32_t value : {0, 1000, 1, 2, 3}) racingtest::AppendInt(longName, value);
  // Four damaged inputs: a good image one byte short, the first byte changed to 6 (no such table),
  // eight records for table 0 where only seven fit, and a name length of 1000 with only 12 bytes
  // after it. Each must fail without touching the tables already there.
  for (const auto& bytes :
       {std::vector<uint8_t>(good.begin(), good.end() - 1), badIndex, eightInOne, longName}) {
    CPGameDataManager data;
    data.InsertScore(3, {"kept", 0, 1, 0});
    // ParseScores takes the unscrambled bytes, the same form SerializeScores produces.
    EXPECT_FALSE(data.ParseScores(bytes.data(), bytes.size()));
    EXPECT_EQ(data.scoreTables[2][0].name, "kept");
  }
}

}  // namespace
