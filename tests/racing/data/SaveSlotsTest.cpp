// The six save slots of "DATA\Saves": which slot a save goes to, the file's
// layout, loading with a change of profile, and damaged or hostile input
// that must change nothing.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "platform/win/Files.h"
#include "racing/data/PGameDataManager.h"
#include "tests/racing/data/GameDataTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using racingtest::Bytes;
using racingtest::SaveFile;
using racingtest::Time;

// Each test gets its own scratch folder and a fresh manager; the helpers address slot n as the
// file "DATA/Saves/save<n>.sav" inside that folder.
class SaveSlots : public testing::Test {
 protected:
  // After each write the platform's path cache is cleared, so the manager's next lookup is not
  // answered from a stale cached path.
  void WriteSlot(int slot, const Bytes& bytes) {
    folder.Write("DATA/Saves/save" + std::to_string(slot) + ".sav", bytes);
    win::ClearPathCache();
  }
  std::string Slot(int slot) const { return folder.Read("DATA/Saves/save" + std::to_string(slot) + ".sav"); }
  bool SlotExists(int slot) const { return folder.Exists("DATA/Saves/save" + std::to_string(slot) + ".sav"); }

  testsupport::TempFolder folder;
  CPGameDataManager data;
};

TEST_F(SaveSlots, TheFirstSaveMakesTheFolderAndTakesSlot0ThenStaysThere) {
  // With no slot chosen yet, the first save takes slot 0 and later saves reuse it rather than
  // moving on to slot 1.
  data.profileName = "ann";
  data.SaveGame();
  EXPECT_EQ(data.currentSaveSlot, 0);
  ASSERT_TRUE(SlotExists(0));
  data.points = 99;
  data.SaveGame();
  EXPECT_EQ(data.currentSaveSlot, 0);
  EXPECT_FALSE(SlotExists(1));
  SPSaveGame save;
  const std::string bytes = Slot(0);
  ASSERT_TRUE(
      CPGameDataManager::ParseSave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &save));
  EXPECT_EQ(save.points, 99);
  EXPECT_EQ(save.profileName, "ann");
}

// With every slot full, the save with the earliest time is overwritten. In the third case slots 2
// and 4 both read 11:59:59 once milliseconds and weekday are ignored, so they tie and slot 2 wins.
TEST_F(SaveSlots, WithSixSavesTheOldestIsReplacedAndTiesGoToTheLowerSlot) {
  struct Case {
    std::vector<win::SYSTEMTIME> times;
    int replaced;
  };
  const win::SYSTEMTIME late = Time(2026, 5, 1, 12, 0, 0);
  for (const Case& c :
       {Case{{late, late, Time(2026, 4, 30, 23, 59, 59), late, Time(2025, 1, 1, 0, 0, 0), late}, 4},
        Case{{late, late, late, late, late, late}, 0},
        // Milliseconds and the day of the week do not count.
        Case{{late, Time(2026, 5, 1, 12, 0, 0, 999, 6), Time(2026, 5, 1, 11, 59, 59, 999), late,
              Time(2026, 5, 1, 11, 59, 59, 0, 3), late},
             2}}) {
    SCOPED_TRACE(c.replaced);
    for (int slot = 0; slot < 6; ++slot)
      WriteSlot(slot, SaveFile("old" + std::to_string(slot), c.times[slot]));
    // A slot left over from the previous case would be reused, so -1 forces a fresh choice.
    data.currentSaveSlot = -1;
    data.profileName = "new";
    data.SaveGame();
    EXPECT_EQ(data.currentSaveSlot, c.replaced);
    for (int slot = 0; slot < 6; ++slot)
      EXPECT_EQ(data.GetSaveProfileName(slot), slot == c.replaced ? "new" : "old" + std::to_string(slot));
  }
}

// The saves' times are seconds 0 to 5, so slot 0 is the oldest. The emptied slot 2 is still
// chosen, which shows a free slot beats the oldest one.
TEST_F(SaveSlots, ADeletedSaveIsAnEmptyFileAndItsSlotIsFreeAgain) {
  for (int slot = 0; slot < 6; ++slot)
    WriteSlot(slot, SaveFile("p" + std::to_string(slot), Time(2026, 1, 1, 0, 0, slot)));
  data.currentSaveSlot = 4;
  EXPECT_TRUE(data.DeleteSave("save2.sav"));
  EXPECT_TRUE(SlotExists(2));
  EXPECT_EQ(Slot(2), "");
  // Deleting another slot's file leaves the current slot as it was.
  EXPECT_EQ(data.currentSaveSlot, 4);
  EXPECT_EQ(data.GetSaveProfileName(2), "");
  data.currentSaveSlot = -1;
  data.SaveGame();
  EXPECT_EQ(data.currentSaveSlot, 2);
}

TEST_F(SaveSlots, LevelBlocksWithAndWithoutAPathGoThereAndBack) {
  data.profileName = "ann";
  data.playerCar = "uaz";
  data.racesPassed = 3;
  data.points = 12;
  data.levelRecords[0] = {
      61.5f, 4, "bmw", {{{1, 2, 3}, {0, 0, 0.5f, 0.75f}, 0.25f}, {{4, 5, 6}, {0, 0, 0, 1}, 0.5f}}};
  // This block has a name but no samples, so the name is not written.
  data.levelRecords[1] = {0.0f, 7, "ignored without a path", {}};
  ASSERT_TRUE(data.WriteSave("save5.sav"));

  // The layout: two strings, sixteen bytes of time, the two numbers and the
  // blocks; a block with no samples has no name either.
  const std::string bytes = Slot(5);
  // The header is 4+3 ("ann") + 4+3 ("uaz") + 16 bytes of time + 8 for races and points, which
  // makes 38 bytes.
  const size_t header = 4 + 3 + 4 + 3 + 16 + 8;
  // A block is 12 bytes (time, word, count), then the name 4+3, then two samples of 8 floats each
  // (position 3, rotation 4, time 1) at 32 bytes apiece. Total: 38 + 83 + 9×12 = 229 bytes.
  const size_t firstBlock = 12 + 4 + 3 + 2 * 32;
  ASSERT_EQ(bytes.size(), header + firstBlock + 9 * 12);

  CPGameDataManager loaded;
  // Record 1's name and path are set beforehand, to show that a block with count 0 leaves both as
  // they were.
  loaded.profileName = "ann";  // the same profile: its levels' names stay
  loaded.levelRecords[1].modelName = "kept";
  loaded.levelRecords[1].path.resize(3);
  ASSERT_TRUE(loaded.LoadGame("save5.sav"));
  EXPECT_EQ(loaded.currentSaveSlot, 5);
  EXPECT_EQ(loaded.profileName, "ann");
  EXPECT_EQ(loaded.playerCar, "uaz");
  EXPECT_EQ(loaded.racesPassed, 3);
  EXPECT_EQ(loaded.points, 12);
  const SPLevelRecord& first = loaded.levelRecords[0];
  EXPECT_EQ(first.bestTime, 61.5f);
  EXPECT_EQ(first.modelName, "bmw");
  ASSERT_EQ(first.path.size(), 2u);
  EXPECT_EQ(first.path[0].position[2], 3.0f);
  EXPECT_EQ(first.path[0].rotation[3], 0.75f);
  EXPECT_EQ(first.path[1].time, 0.5f);
  // n = 0 keeps the level's name and path.
  EXPECT_EQ(loaded.levelRecords[1].word, 7);
  EXPECT_EQ(loaded.levelRecords[1].modelName, "kept");
  EXPECT_EQ(loaded.levelRecords[1].path.size(), 3u);
}

// Another profile's save resets the mission to 1. Money and level records past the ten saved
// blocks are not touched.
TEST_F(SaveSlots, LoadingAnotherProfilesSaveStartsItsProgressAfresh) {
  WriteSlot(3, SaveFile("bob", Time(2026, 1, 1, 0, 0, 0), 5, 40));
  data.profileName = "ann";
  data.currentMission = 6;
  data.points = 100;
  data.money = 250;
  data.levelRecords[12].modelName = "unsaved level";
  ASSERT_TRUE(data.LoadGame("save3.sav"));
  EXPECT_EQ(data.profileName, "bob");
  EXPECT_EQ(data.currentMission, 1);
  EXPECT_EQ(data.points, 40);
  EXPECT_EQ(data.racesPassed, 5);
  EXPECT_EQ(data.money, 250);  // money is no part of a profile's save
  EXPECT_EQ(data.currentSaveSlot, 3);
  EXPECT_EQ(data.levelRecords[12].modelName, "unsaved level");

  // The same profile keeps the mission.
  data.currentMission = 4;
  ASSERT_TRUE(data.LoadGame("save3.sav"));
  EXPECT_EQ(data.currentMission, 4);
}

// Every damaged input must fail, log "damaged", and leave the profile, points, mission and slot
// exactly as they were.
TEST_F(SaveSlots, DamagedSavesChangeNothing) {
  const Bytes good = SaveFile("bob", Time(2026, 1, 1, 0, 0, 0));
  Bytes truncated(good.begin(), good.end() - 1);
  // The file has one full block whose sample count claims 0x7fffffff samples, followed by the name
  // and only 64 zero bytes.
  Bytes hugeCount = racingtest::SaveHeader("bob", "bmw", Time(2026, 1, 1, 0, 0, 0));
  racingtest::AppendInt(hugeCount, 1);
  racingtest::AppendInt(hugeCount, 2);
  racingtest::AppendFloat(hugeCount, 1.0f);
  racingtest::AppendInt(hugeCount, 4);
  racingtest::AppendInt(hugeCount, 0x7fffffff);  // far more samples than bytes
  racingtest::AppendString(hugeCount, "bmw");
  hugeCount.resize(hugeCount.size() + 64);
  Bytes longName = good;
  // The profile length's low byte becomes 255, but the whole good file is only 158 bytes long.
  longName[0] = 0xff;  // the profile name runs past the end
  Bytes negative = hugeCount;
  // The count is a little-endian int followed by the 7 name bytes and 64 padding bytes. This index
  // is the count's high byte, and 0x7f becomes 0xff, which turns the count into -1.
  negative[hugeCount.size() - 64 - 7 - 1] = 0xff;  // a negative sample count
  for (const Bytes& bytes : {truncated, hugeCount, longName, negative}) {
    WriteSlot(1, bytes);
    data.profileName = "ann";
    data.points = 9;
    data.currentMission = 3;
    data.currentSaveSlot = -1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(data.LoadGame("save1.sav"));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), ::testing::HasSubstr("damaged"));
    EXPECT_EQ(data.profileName, "ann");
    EXPECT_EQ(data.points, 9);
    EXPECT_EQ(data.currentMission, 3);
    EXPECT_EQ(data.currentSaveSlot, -1);
  }
  // Loading a file that does not exist also returns false.
  EXPECT_FALSE(data.LoadGame("save4.sav"));  // no such file
}

// Names that are empty or contain a path part are refused by both delete and load, with a log
// line. The decoy files outside the saves folder must keep their content.
TEST_F(SaveSlots, OnlyBareFileNamesInsideTheSavesFolderAreTaken) {
  folder.Write("x", "outside");
  folder.Write("DATA/x.sav", "outside");
  for (const char* name : {"..\\x", "../x", "..", "sub\\save1.sav", "/tmp/save1.sav", ""}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(data.DeleteSave(name));
    EXPECT_FALSE(data.LoadGame(name));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), ::testing::HasSubstr("not a save's file name"));
  }
  EXPECT_EQ(folder.Read("x"), "outside");
  EXPECT_EQ(folder.Read("DATA/x.sav"), "outside");
}

TEST_F(SaveSlots, TheSlotNumberIsTheNumberAtTheFifthCharacter) {
  // The slot comes from index 4 of the name. In "save3.sav" that is '3', giving 3. In "slot.sav"
  // it is '.', giving 0. "abc" is too short, giving 0.
  for (const auto& [name, slot] :
       std::vector<std::pair<std::string, int>>{{"save3.sav", 3}, {"slot.sav", 0}, {"abc", 0}}) {
    WriteSlot(0, SaveFile("p", Time(2026, 1, 1, 0, 0, 0)));
    // Each name gets a copy of a valid save, so only the name decides the slot.
    folder.Write("DATA/Saves/" + name, Slot(0));
    win::ClearPathCache();
    data.currentSaveSlot = -1;
    ASSERT_TRUE(data.LoadGame(name)) << name;
    EXPECT_EQ(data.currentSaveSlot, slot) << name;
  }
}

TEST_F(SaveSlots, AProfileChangeResetsTheSavedLevelsOnly) {
  data.profileName = "ann";
  data.currentSaveSlot = 2;
  data.currentMission = 5;
  data.points = 10;
  data.racesPassed = 4;
  data.money = 30;
  data.playerCar = "bmw";
  for (SPLevelRecord& record : data.levelRecords) record = {5.0f, 9, "model", {SPGhostSample()}};
  // Setting the same profile again changes nothing.
  data.SetProfile("ann");
  EXPECT_EQ(data.currentMission, 5);
  // A new profile clears the slot, the mission and the points. Races passed, money and car are
  // left alone.
  data.SetProfile("bob");
  EXPECT_EQ(data.currentSaveSlot, -1);
  EXPECT_EQ(data.currentMission, 1);
  EXPECT_EQ(data.points, 0);
  EXPECT_EQ(data.racesPassed, 4);
  EXPECT_EQ(data.money, 30);
  EXPECT_EQ(data.playerCar, "bmw");
  // Only the first ten records are reset, to time 0, word 4 and no name, while their paths are
  // kept. Record 10 onward is untouched.
  EXPECT_EQ(data.levelRecords[9].bestTime, 0.0f);
  EXPECT_EQ(data.levelRecords[9].word, 4);
  EXPECT_EQ(data.levelRecords[9].modelName, "");
  EXPECT_EQ(data.levelRecords[9].path.size(), 1u);
  EXPECT_EQ(data.levelRecords[10].modelName, "model");
}

}  // namespace
