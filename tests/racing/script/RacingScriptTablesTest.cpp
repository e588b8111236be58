// The racing tables of script functions: the registration rules, the
// argument readers, and the save and score functions as scripts call them.
// The tables' contents against the index: TablesCompleteTest.cpp.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "racing/data/PGameDataManager.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "tests/engine/script/ScriptFixture.h"

namespace {

using scripttest::Records;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A script state with the racing tables (and the test's Record), run
// outside the kernel for functions that need no task.
class RacingLua : public testing::Test {
 protected:
  // Records() is emptied first so that each test sees only the calls its own chunks make.
  void SetUp() override {
    Records().clear();
    L = luaL_newstate();
    luaL_openlibs(L);
    // lua_cpcall runs Register in protected mode, so an error raised while registering shows up as
    // a nonzero result and stops the setup.
    ASSERT_EQ(lua_cpcall(L, &RacingLua::Register, this), 0);
    // R(...): Record with every value as its text, booleans too.
    ASSERT_EQ(Run("function R(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, "
                  "...))) end "
                  "Record(unpack(t, 1, select('#', ...))) end"),
              "");
  }
  void TearDown() override { lua_close(L); }

  // Registers the test functions, both racing tables, and then any extraTables that a derived
  // fixture filled in before SetUp. Register is static because lua_cpcall takes a plain C
  // function, which is why it reads the static extraTables and not a fixture member.
  static int Register(lua_State* L) {
    RegisterScriptFunctions(L, scripttest::kTestFunctions);
    RegisterScriptFunctions(L, g_RacingMainScriptFunctions);
    RegisterScriptFunctions(L, g_RacingRaceScriptFunctions);
    for (const SPScriptFunction* table : extraTables) RegisterScriptFunctions(L, table);
    return 0;
  }

  // Runs a chunk; its error text, or "" when it ran through.
  std::string Run(const std::string& code) {
    // On failure luaL_dostring leaves the error message on top of the stack. It is popped so the
    // stack stays balanced across repeated Run calls.
    if (luaL_dostring(L, code.c_str()) == 0) return "";
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  }

  // This member is static, so it outlives each test; a fixture that fills it must clear it again
  // after TearDown, as RacingArgs does.
  static inline std::vector<const SPScriptFunction*> extraTables;
  lua_State* L = nullptr;
  // A scratch folder that the save and score tests read and write files through.
  testsupport::TempFolder folder;
};

// Each of these functions is called with five assorted arguments, and select('#', ...) counts what
// it returns, so "0" means it returned no values at all.
TEST_F(RacingLua, FunctionsThatDoNothingLeaveNothing) {
  for (const char* name : {"SetBrightness", "DumpAIInfo", "CreateArrow", "DrawArrow"}) {
    SCOPED_TRACE(name);
    Records().clear();
    ASSERT_EQ(Run(std::string("R(select('#', ") + name + "(1, 'x', {}, nil, true)))"), "");
    EXPECT_THAT(Records(), ElementsAre("0"));
  }
}

// ---- Argument readers, through a test function of their own ----------------

class CPProbe : public CPObject {
 public:
  // The description is the class name that the reader's mismatch message quotes.
  int GetSize() const override { return 8; }
  std::string GetDescription() const override { return "CPProbe"; }
};
class CPOtherProbe : public CPObject {
 public:
  int GetSize() const override { return 8; }
  std::string GetDescription() const override { return "CPOtherProbe"; }
};

// Readers(number, number, truth, string): what each reader makes of them.
int Readers(lua_State* L) {
  using namespace racingscript;
  // Integers are cut toward zero: 2.9 gives 2, -2.9 gives -2, the string '12' gives 12, and text
  // that is no number, such as 'abc', gives 0.
  PushNumber(L, IntArg(L, 1));
  // The float is printed back as a double, so 0.1 comes out as 0.10000000149012; '1.5' is
  // converted, and nil gives 0.
  PushNumber(L, FloatArg(L, 2));
  // Lua truth applies here: only nil and false are false, so 0 and '' are true.
  PushBool(L, BoolArg(L, 3));
  // A number is turned into its text (42 gives "42"); a table or nil gives "".
  PushString(L, StringArg(L, 4));
  return 4;
}
int Required(lua_State* L) {
  // A number is accepted as text (12.5 gives "12.5"), while a table raises a Lua argument error.
  racingscript::PushString(L, racingscript::RequiredStringArg(L, 1));
  return 1;
}
int IsProbe(lua_State* L) {
  // Only a live CPProbe passed as a light userdata gives true. Other values, other classes and
  // freed addresses give null.
  racingscript::PushBool(L, racingscript::ObjectArg<CPProbe>(L, 1, "probe") != nullptr);
  return 1;
}
const SPScriptFunction kReaderFunctions[] = {
    {"Readers", Readers}, {"Required", Required}, {"IsProbe", IsProbe}, {nullptr, nullptr}};

// Adds kReaderFunctions to extraTables before the base SetUp registers the tables, and clears the
// list after TearDown.
class RacingArgs : public RacingLua {
 protected:
  void SetUp() override {
    extraTables = {kReaderFunctions};
    RacingLua::SetUp();
  }
  void TearDown() override {
    RacingLua::TearDown();
    extraTables.clear();
  }
};

TEST_F(RacingArgs, NumbersTruthAndPlainStrings) {
  struct Case {
    const char* args;
    std::vector<std::string> seen;
  };
  for (const Case& c : {Case{"2.9, 0.1, nil, 'name'", {"2", "0.10000000149012", "false", "name"}},
                        Case{"-2.9, '1.5', false, 42", {"-2", "1.5", "false", "42"}},
                        Case{"'abc', 'x1', 0, {}", {"0", "0", "true", ""}},
                        Case{"'12', nil, '', nil", {"12", "0", "true", ""}}}) {
    SCOPED_TRACE(c.args);
    Records().clear();
    ASSERT_EQ(Run(std::string("R(Readers(") + c.args + "))"), "");
    EXPECT_EQ(Records(), c.seen);
  }
}

TEST_F(RacingArgs, ARequiredStringTakesANumberAsTextAndRefusesATable) {
  ASSERT_EQ(Run("R(Required(12.5))"), "");
  EXPECT_THAT(Records(), ElementsAre("12.5"));
  EXPECT_THAT(Run("Required({})"), HasSubstr("bad argument #1 to 'Required' (string expected, got table)"));
}

TEST_F(RacingArgs, OnlyALiveObjectOfTheClassIsAnObject) {
  // The probe is put on the heap so that it can be deleted partway through, to check that its old
  // address no longer counts as an object.
  CPProbe* probe = new CPProbe;
  CPOtherProbe other;
  // Stores the address as the global 'handle' and reports whether IsProbe recorded "true".
  auto call = [&](void* address) {
    lua_pushlightuserdata(L, address);
    lua_setglobal(L, "handle");
    Records().clear();
    EXPECT_EQ(Run("R(IsProbe(handle))"), "");
    return Records() == std::vector<std::string>{"true"};
  };
  EXPECT_TRUE(call(probe));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(call(&other));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("IsProbe: argument 1 is a CPOtherProbe, not a probe"));
  // The address is kept before deletion, because the reader must see that it no longer names a
  // live engine object.
  void* freed = probe;
  delete probe;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(call(freed));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("is no engine object now"));
  // Anything that is not a userdata is simply no object.
  Records().clear();
  ASSERT_EQ(Run("R(IsProbe(nil), IsProbe(7), IsProbe('x'), IsProbe({}))"), "");
  EXPECT_THAT(Records(), ElementsAre("false", "false", "false", "false"));
}

// ---- Save and score functions ------------------------------------------------

class RacingDataFunctions : public RacingLua {
 protected:
  // The save and score functions called from scripts act on this instance, which is built anew for
  // each test.
  CPGameDataManager data;
};

TEST_F(RacingDataFunctions, SavesAreListedLoadedAndDeletedByScripts) {
  data.profileName = "ann";
  ASSERT_EQ(Run("SaveGame()"), "");
  EXPECT_EQ(data.currentSaveSlot, 0);
  // With the slot reset to -1, the second SaveGame takes a new slot (bob lands second in the list)
  // and does not overwrite slot 0.
  data.currentSaveSlot = -1;
  data.profileName = "bob";
  ASSERT_EQ(Run("SaveGame()"), "");
  // GetSaves returns the count 6 and six names; the slots that were never saved give "".
  ASSERT_EQ(Run("local n, names = GetSaves() R(n) for i = 1, 6 do R(names[i]) end"), "");
  EXPECT_THAT(Records(), ElementsAre("6", "ann", "bob", "", "", "", ""));

  Records().clear();
  // Deleting save0.sav empties the first name, and the file reads as empty afterwards.
  ASSERT_EQ(Run("DeleteSave('save0.sav') local n, names = GetSaves() R(names[1])"), "");
  EXPECT_THAT(Records(), ElementsAre(""));
  EXPECT_EQ(folder.Read("DATA/Saves/save0.sav"), "");

  data.points = 5;
  ASSERT_EQ(Run("LoadGame('save1.sav')"), "");
  EXPECT_EQ(data.profileName, "bob");
  EXPECT_EQ(data.currentSaveSlot, 1);
  // In Lua the path reads ..\save1.sav and leads out of the saves folder. Both this call and the
  // table given to DeleteSave are refused without raising a Lua error.
  EXPECT_EQ(Run("LoadGame('..\\\\save1.sav') DeleteSave({})"), "");  // refused, and no script error
}

// NewPlayer writes slot 0 with the car but leaves currentSaveSlot at 3. A second manager loads the
// file to confirm the car was stored.
TEST_F(RacingDataFunctions, NewPlayerWritesSlot0WithTheCar) {
  data.currentSaveSlot = 3;
  ASSERT_EQ(Run("NewPlayer('uaz')"), "");
  EXPECT_EQ(data.playerCar, "uaz");
  EXPECT_EQ(data.currentSaveSlot, 3);
  CPGameDataManager other;
  ASSERT_TRUE(other.LoadGame("save0.sav"));
  EXPECT_EQ(other.playerCar, "uaz");
}

TEST_F(RacingDataFunctions, RecordsShowNamesAndTimeTexts) {
  data.profileName = "ann";
  data.roundsCount = 1;
  data.lapTimes.times[0] = 61.237f;
  // With one round and a lap of 61.237 s, table 2 takes the record. Its first entry shows "ann"
  // and the time "01:01:23", meaning 1 min 1.23 s; the second entry stays empty.
  ASSERT_EQ(Run("R(CheckPlayerRecords(2))"), "");
  ASSERT_EQ(Run("local t = GetRecords(2) R(table.getn(t), t[1][1], t[1][2], t[2][1], t[2][2])"), "");
  EXPECT_THAT(Records(), ElementsAre("true", "7", "ann", "01:01:23", "", ""));
  Records().clear();
  // An index out of range (7) or given as text ('x') gives an empty table, and table 0 holds no
  // record.
  ASSERT_EQ(Run("R(table.getn(GetRecords(7)), table.getn(GetRecords('x')), CheckPlayerRecords(0))"), "");
  EXPECT_THAT(Records(), ElementsAre("0", "0", "false"));
  // This file creates the Data folder, so that SaveScore has a place to write scores.dat.
  folder.Write("Data/.keep", "");
  ASSERT_EQ(Run("SaveScore()"), "");
  EXPECT_TRUE(folder.Exists("Data/scores.dat"));
}

TEST_F(RacingDataFunctions, TheRaceTablesScoreFunctionsChangeNothing) {
  data.kills = 4;
  // AddScore returns its third argument and nothing when called without one; GetScore returns the
  // kills (4); IsInTable(3) is false.
  ASSERT_EQ(Run("R(AddScore(1, 2, 'last'), select('#', AddScore()), GetScore(), IsInTable(3))"), "");
  ASSERT_EQ(Run("R(select('#', SetScoreLine('a', 1, 2)), GetScoreLine(1))"), "");
  EXPECT_THAT(Records(), ElementsAre("last", "0", "4", "false", "0", "", "0"));
  for (const auto& table : data.scoreTables) EXPECT_EQ(table[0].name, "");
}

// ---- Registration in running scripts ---------------------------------------------

int LaterSaveGame(lua_State* L) {
  // Records a marker instead of saving, so the test can tell which SaveGame ran.
  Records().push_back("later table");
  return 0;
}
const SPScriptFunction kLaterTable[] = {{"SaveGame", LaterSaveGame}, {nullptr, nullptr}};

class RacingScripts : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    AddScriptFunctionTable(g_RacingMainScriptFunctions);
    AddScriptFunctionTable(g_RacingRaceScriptFunctions);
  }
};

// The later table's SaveGame runs in place of the racing one: its marker is recorded and the save
// slot stays -1.
TEST_F(RacingScripts, ALaterTablesNameWins) {
  AddScriptFunctionTable(kLaterTable);
  CPGameDataManager data;
  RunScript("later", "SaveGame() Record('done')");
  kernel->RunPass();
  EXPECT_THAT(Records(), ElementsAre("later table", "done"));
  EXPECT_EQ(data.currentSaveSlot, -1);
}

// The bad script dies on its argument error, while the good script keeps yielding through Update
// and records once in each of the two passes.
TEST_F(RacingScripts, ATableAsRequiredStringEndsOnlyThatScript) {
  AddScriptFunctionTable(kReaderFunctions);
  CPSmartPtr<CPLuaScript> bad = RunScript("bad", "Required({}) Record('not reached')");
  CPSmartPtr<CPLuaScript> good = RunScript("good", "while true do Record('good') Update() end");
  testing::internal::CaptureStderr();
  kernel->RunPass();
  kernel->RunPass();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Script Error!"));
  EXPECT_FALSE(Listed(bad));
  EXPECT_TRUE(Listed(good));
  EXPECT_THAT(Records(), ElementsAre("good", "good"));
}

}  // namespace
