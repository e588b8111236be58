// The settings, key binding and system functions as scripts call them:
// difficulty and the balance factors, the profile, the bindings with the
// bytes of "Actions.cfg", files tested and opened (only documents of the
// game's folder and web addresses), and stopping a script.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/input/NInput.h"
#include "engine/kernel/PGlobalTimer.h"
#include "racing/data/PGameDataManager.h"
#include "tests/engine/script/ScriptFixture.h"
#include "tests/racing/script/RacingScriptTestSupport.h"

namespace {

using scripttest::Records;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What GoURL and GoURLlink handed to the desktop.
std::vector<std::string>& Opened() {
  // Static, so it lives for the whole run; SetUp clears it before each test.
  static std::vector<std::string> opened;
  return opened;
}
// Records the address instead of handing it to the desktop.
intptr_t RecordAddress(std::string_view address) {
  Opened().push_back("address " + std::string(address));
  return 33;
}
intptr_t RecordDocument(std::string_view path) {
  Opened().push_back("document " + std::string(path));
  return 33;
}

class SettingsFunctions : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    SetProgram(EProgram::Launcher);
    cfg::ResetToDefaults();
    // The real shell is kept so TearDown can put it back; until then every opening lands in
    // Opened().
    shell = g_RacingShell;
    g_RacingShell = {RecordAddress, RecordDocument};
    Opened().clear();
  }
  void TearDown() override {
    g_RacingShell = shell;
    // Drops the fixture's reference to the input object before the settings are reset.
    input = nullptr;
    cfg::ResetToDefaults();
    ScriptTest::TearDown();
  }

  void MakeInput() { input = new CNInput; }

  // Runs a chunk that must not raise a Lua error, and returns what it wrote to stderr, which is
  // where refusals are logged.
  std::string Log(const std::string& code) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(lua.Run(code), "") << code;
    return testing::internal::GetCapturedStderr();
  }

  CPGameDataManager data;
  // Built with the fixture, before SetUp runs, so its state already holds both racing tables.
  racingscripttest::RacingState lua;
  CPSmartPtr<CNInput> input;
  SPRacingShell shell{};
};

TEST_F(SettingsFunctions, DifficultySettingAndMode) {
  // 2.9 is stored as 2. GetDifficulty is true at 2 and false once -0.5 has stored 0.
  ASSERT_EQ(lua.Run("SetDifficulty(2.9)"), "");
  EXPECT_EQ(cfg::difficulty, 2);
  EXPECT_THAT(lua.Recorded("R(GetDifficulty()) SetDifficulty(-0.5) R(GetDifficulty())"),
              ElementsAre("true", "false"));

  // The second to fourth lines, 2, 3 and 4, are the damage, bonus chance and level time factors.
  // The path cache is cleared so the new file is found.
  folder.Write("DATA/coeff.dat", "9\n2\n3\n4\n");
  win::ClearPathCache();
  struct Case {
    int32_t difficulty;
    const char* mode;
    const char* difficult;
    float factors[3];  // damage, bonus chance, level time
  };
  // At difficulty 1, a false or nil mode loads the file's factors and reads back "0", while a true
  // value ('yes' included) gives factors of 1 and reads back "1". At difficulty 0, true still
  // loads the file's factors.
  const Case cases[] = {
      {1, "false", "0", {2, 3, 4}}, {1, "true", "1", {1, 1, 1}},  {0, "true", "1", {2, 3, 4}},
      {1, "nil", "0", {2, 3, 4}},   {1, "'yes'", "1", {1, 1, 1}},
  };
  for (const Case& c : cases) {
    cfg::difficulty = c.difficulty;
    // Every factor is set to 7 first, so each case shows what SetDifficult wrote.
    data.damageFactor = data.bonusChanceFactor = data.levelTimeFactor = 7;
    EXPECT_THAT(lua.Recorded(std::string("SetDifficult(") + c.mode + ") R(GetDifficult())"),
                ElementsAre(c.difficult));
    EXPECT_FLOAT_EQ(data.damageFactor, c.factors[0]) << c.difficulty << c.mode;
    EXPECT_FLOAT_EQ(data.bonusChanceFactor, c.factors[1]) << c.difficulty << c.mode;
    EXPECT_FLOAT_EQ(data.levelTimeFactor, c.factors[2]) << c.difficulty << c.mode;
  }
}

TEST_F(SettingsFunctions, ProfileAndRaceData) {
  data.currentMission = 4;
  data.points = 9;
  data.lapTimes.lapCount = 3;
  data.bonusCounter = 2;
  // ClearGameData puts the mission back to 1, the points and bonus counter to 0, and the lap count
  // to 1.
  ASSERT_EQ(lua.Run("SetProfileName('ann') ClearGameData()"), "");
  EXPECT_EQ(data.profileName, "ann");
  EXPECT_EQ(data.currentMission, 1);
  EXPECT_EQ(data.points, 0);
  EXPECT_EQ(data.lapTimes.lapCount, 1);
  EXPECT_EQ(data.bonusCounter, 0);
  data.points = 5;
  EXPECT_THAT(lua.Recorded("SetProfileName('ann') R(GetProfileName())"), ElementsAre("ann"));
  EXPECT_EQ(data.points, 5);  // the same name changes nothing
  // SaveLog returns no values.
  EXPECT_THAT(lua.Recorded("R(select('#', SaveLog('anything')))"), ElementsAre("0"));
}

// The numbered key 300 (0x12C) is written as its low byte 0x2C, which is 44. A line without a flag
// is written back with ";false". GetActionNames still reports the key as "300".
TEST_F(SettingsFunctions, ActionsCfgIsWrittenWithTheLowByteOfNumberedKeys) {
  MakeInput();
  folder.Write("bindings.cfg",
               "fire;Fire;300;true\r\n"
               "left;Turn left;Left;false\r\n"
               "jump;Jump;Space\r\n");
  win::ClearPathCache();
  ASSERT_EQ(lua.Run("LoadActions('bindings.cfg') SaveActions()"), "");
  EXPECT_EQ(folder.Read("Actions.cfg"),
            "fire;Fire;44;true\r\n"
            "left;Turn left;Left;false\r\n"
            "jump;Jump;Space;false\r\n");
  EXPECT_THAT(
      lua.Recorded("local n, titles, keys = GetActionNames() R(n) for i = 1, n do R(titles[i], keys[i]) end"),
      ElementsAre("3", "Fire", "300", "Turn left", "Left", "Jump", "Space"));

  // A key given to another action leaves its first action; the file and the
  // key table follow once the bindings are written and read back.
  ASSERT_EQ(lua.Run("SetAction('Turn left', 'Space', true) UpdateActions()"), "");
  // The Space key moved to "Turn left", so Jump is left with "undefined key".
  EXPECT_EQ(folder.Read("Actions.cfg"),
            "fire;Fire;44;true\r\n"
            "left;Turn left;Space;false\r\n"
            "jump;Jump;undefined key;false\r\n");
  // After UpdateActions the key table also follows the new binding.
  EXPECT_EQ(input->GetBindings().KeyBinding(0x39).name, "left");
}

// An empty binding list overwrites an older file with an empty one.
TEST_F(SettingsFunctions, AnEmptyListWritesAnEmptyFile) {
  MakeInput();
  folder.Write("Actions.cfg", "old;Old;A;false\r\n");
  ASSERT_EQ(lua.Run("SaveActions()"), "");
  EXPECT_TRUE(folder.Exists("Actions.cfg"));
  EXPECT_EQ(folder.Read("Actions.cfg"), "");
}

TEST_F(SettingsFunctions, BindingsFlagsAndTheFrameTime) {
  MakeInput();
  // The frame delta is set so the test can see SetAssignKey zero it.
  g_FrameDelta = 0.5f;
  ASSERT_EQ(lua.Run("SetActions(false) SetAssignKey()"), "");
  EXPECT_FALSE(input->GetKeyActions());
  EXPECT_TRUE(input->GetBindings().AssignKey());
  EXPECT_FLOAT_EQ(g_FrameDelta, 0.0f);
  // A number counts as true here.
  ASSERT_EQ(lua.Run("SetActions(1)"), "");
  EXPECT_TRUE(input->GetKeyActions());

  // A bindings file outside the program's folder is not read.
  folder.Write("Actions.cfg", "fire;Fire;A;false\r\n");
  // A relative path inside the folder is read.
  ASSERT_EQ(lua.Run("LoadActions('Actions.cfg')"), "");
  EXPECT_THAT(input->GetBindings().ActionNames(), ElementsAre("fire"));
  // Both a parent path and an absolute path are refused and logged, and the bindings stay as they
  // were.
  EXPECT_THAT(
      Log("LoadActions('../Actions.cfg') LoadActions('/etc/Actions.cfg')"),
      HasSubstr("LoadActions: the bindings file \"../Actions.cfg\" leads out of the program's folder"));
  EXPECT_THAT(input->GetBindings().ActionNames(), ElementsAre("fire"));
}

// Without an input object, GetActionNames reports 0 actions and empty tables; the other binding
// calls do nothing, raise no error and write no file.
TEST_F(SettingsFunctions, WithoutAnInputObjectTheBindingsAreNone) {
  EXPECT_THAT(
      lua.Recorded("local n, titles, keys = GetActionNames() R(n, table.getn(titles), table.getn(keys))"),
      ElementsAre("0", "0", "0"));
  ASSERT_EQ(
      lua.Run("SaveActions() UpdateActions() LoadActions('x') SetAction('a', 'A', true) SetActions(true) "
              "SetAssignKey()"),
      "");
  EXPECT_FALSE(folder.Exists("Actions.cfg"));
}

TEST_F(SettingsFunctions, FilesOfTheProgramFolderExist) {
  folder.Write("Data/readme.txt", "hello");
  win::ClearPathCache();
  // The lookup accepts both backslashes and a different letter case; a missing file and a folder
  // both give false.
  EXPECT_THAT(lua.Recorded("R(IsFileExists('Data\\\\readme.txt'), IsFileExists('data/README.TXT'), "
                           "IsFileExists('Data\\\\missing.txt'), IsFileExists('Data'))"),
              ElementsAre("true", "true", "false", "false"));
  Records().clear();
  // A parent path, an absolute path, a path that climbs out through "..", and a drive path are
  // each refused with false.
  const std::string log =
      Log("R(IsFileExists('..\\\\outside.txt'), IsFileExists('/etc/hostname'), "
          "IsFileExists('Data/../../x'), IsFileExists('C:\\\\x.txt'))");
  EXPECT_THAT(Records(), ElementsAre("false", "false", "false", "false"));
  EXPECT_THAT(
      log, HasSubstr("IsFileExists: the file \"/etc/hostname\" leads out of the program's folder; refused"));
  EXPECT_THAT(lua.Run("IsFileExists({})"), HasSubstr("bad argument #1 to 'IsFileExists'"));
}

TEST_F(SettingsFunctions, GoURLlinkOpensOnlyWebAddresses) {
  struct Case {
    const char* address;
    bool opened;
  };
  // Only addresses starting with http or https, in any case, are opened; any other scheme, a file
  // name or an empty string is logged and left unopened.
  for (Case c : {Case{"http://www.zorvane.example/", true}, Case{"HTTPS://www.zorvane.example/a?b=c", true},
                 Case{"game.exe", false}, Case{"file:///etc/passwd", false}, Case{"mailto:x@y", false},
                 Case{"javascript:alert(1)", false}, Case{"Data\\readme.txt", false}, Case{"", false}}) {
    Opened().clear();
    // Lua long brackets pass the address through without escape handling, so backslashes and
    // quotes arrive unchanged.
    const std::string log = Log(std::string("GoURLlink([[") + c.address + "]])");
    if (c.opened) {
      EXPECT_THAT(Opened(), ElementsAre(std::string("address ") + c.address));
    } else {
      EXPECT_THAT(Opened(), IsEmpty()) << c.address;
      EXPECT_THAT(log, HasSubstr("is no web address; it is not opened")) << c.address;
    }
  }
  // A call with no argument raises a Lua argument error.
  EXPECT_THAT(lua.Run("GoURLlink()"), HasSubstr("bad argument #1 to 'GoURLlink'"));
}

TEST_F(SettingsFunctions, GoURLOpensOnlyDocumentsOfTheProgramFolder) {
  folder.Write("Data/manual.html", "<html></html>");
  folder.Write("game.exe", "not really");
  // With the execute bit set, this file counts as a program even though its name has no extension.
  folder.Write("tool", "#!/bin/sh\n");
  std::filesystem::permissions(folder.Path() / "tool", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  win::ClearPathCache();
  // An existing document is opened with its path as given; a missing one is not opened.
  ASSERT_EQ(lua.Run("GoURL('Data\\\\manual.html') GoURL('Data\\\\missing.html')"), "");
  EXPECT_THAT(Opened(), ElementsAre("document Data\\manual.html"));
  Opened().clear();
  // A program (checked regardless of case), an executable file, a parent path and a web address
  // are all refused here.
  const std::string log =
      Log("GoURL('game.exe') GoURL('GAME.EXE') GoURL('tool') GoURL('../manual.html') "
          "GoURL('http://www.zorvane.example/')");
  EXPECT_THAT(Opened(), IsEmpty());
  EXPECT_THAT(log, HasSubstr("GoURL: \"game.exe\" is a program, not a document; it is not opened"));
  EXPECT_THAT(log, HasSubstr("GoURL: \"tool\" is a program"));
  EXPECT_THAT(log, HasSubstr("leads out of the program's folder"));
}

TEST_F(SettingsFunctions, StopScriptEndsOnlyALiveScript) {
  // The victim loops forever, yielding through Update; the first pass starts it running.
  CPSmartPtr<CPLuaScript> victim = RunScript("victim", "while true do Record('victim') Update() end");
  kernel->RunPass();
  lua.SetHandle("victim", victim.Get());
  CPSmartPtr<CPGameObject> other(new CPGameObject("crate"));
  lua.SetHandle("other", other.Get());
  // A handle of another kind, nil and a number are each logged and ignored, so the victim stays
  // alive.
  const std::string log = Log("StopScript(other) StopScript(nil) StopScript(12)");
  EXPECT_THAT(log, HasSubstr("StopScript: argument 1 is a"));
  EXPECT_FALSE(victim->IsDead());

  // StopScript marks the victim dead at once. On the next pass it is removed from the list without
  // running again, so nothing is recorded.
  ASSERT_EQ(lua.Run("StopScript(victim)"), "");
  EXPECT_TRUE(victim->IsDead());
  Records().clear();
  kernel->RunPass();
  EXPECT_FALSE(Listed(victim));
  EXPECT_THAT(Records(), IsEmpty());
}

}  // namespace
