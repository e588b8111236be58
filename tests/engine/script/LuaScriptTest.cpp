/*
 * Exercises CPLuaScript as a kernel task, where each pass resumes the script's coroutine until it
 * yields through Update, ends or fails. What a yield passes back decides whether the script goes
 * on or is left finished but still listed. Errors print a report with the script's name and, for
 * text or number values, mark the script dead so the kernel drops it. Further tests check the
 * state left by loading, reloading, restarting and panics, which globals the environment offers,
 * and the command queue's order and current command.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "ScriptFixture.h"

namespace {

using scripttest::Records;
using scripttest::Texts;

class LuaScript : public scripttest::ScriptTest {
 protected:
  // Runs passes with stderr captured and returns what was printed; an empty text means no error
  // was reported.
  std::string RunPassCapturingErrors(int passes = 1) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < passes; ++i) kernel->RunPass();
    return testing::internal::GetCapturedStderr();
  }
};

// ---- stepping ---------------------------------------------------------------

TEST_F(LuaScript, ALoopOnUpdateRunsOneIterationPerPassAndNeverFinishes) {
  // Each pass runs one iteration up to Update, so three passes record 1 to 3 and the loop stays
  // suspended.
  auto script = RunScript("main", "local n = 0\nwhile true do n = n + 1; Record(n); Update() end");
  EXPECT_TRUE(Records().empty());  // nothing runs before the first pass
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(kernel->RunPass());
  EXPECT_EQ(Records(), (Texts{"1", "2", "3"}));
  EXPECT_FALSE(script->IsFinished());
  EXPECT_FALSE(script->IsDead());
}

TEST_F(LuaScript, AScriptThatEndsIsFinishedButStaysListedAndIdle) {
  // A script that runs off its end finishes in one pass, is not dead, stays in the kernel's list,
  // and later passes run nothing.
  auto script = RunScript("once", "Record('ran')");
  kernel->RunPass();
  EXPECT_TRUE(script->IsFinished());
  EXPECT_FALSE(script->IsDead());
  kernel->RunPass();
  kernel->RunPass();
  EXPECT_EQ(Records(), Texts{"ran"});
  EXPECT_TRUE(Listed(script));
}

TEST_F(LuaScript, ALoadedScriptThatWasNeverStartedDoesNothing) {
  // Loaded without being started, it counts as finished, and Update runs none of it.
  auto script = LoadScript("idle", "Record('ran')");
  EXPECT_TRUE(script->IsFinished());
  script->Update();
  EXPECT_TRUE(Records().empty());
}

// The value yielded (or returned) first decides: a number, or a text that
// reads as a number, whose integer part is 7 lets the script go on.
struct YieldCase {
  const char* value;
  bool goesOn;
};
void PrintTo(const YieldCase& c, std::ostream* os) {
  *os << c.value;
}

class LuaScriptYield : public LuaScript, public ::testing::WithParamInterface<YieldCase> {};

TEST_P(LuaScriptYield, OnlyASevenLetsTheScriptGoOn) {
  const YieldCase& c = GetParam();
  // The script yields the case's value once. If it goes on, the second pass records "next" and
  // then suspends on Update.
  auto script = RunScript("y", std::string("coroutine.yield(") + c.value + ")\nRecord('next')\nUpdate()");
  kernel->RunPass();
  EXPECT_EQ(script->IsFinished(), !c.goesOn);
  kernel->RunPass();
  EXPECT_EQ(Records(), c.goesOn ? Texts{"next"} : Texts{});
  EXPECT_FALSE(script->IsDead());
}

// 7.9 and ' 7.5 ' go on, since only the integer part counts and text is read as a number. 6.999,
// -7, the NaN from 0/0 and 2^32 + 7 do not; the last shows the value is not wrapped to 7. An empty
// yield, a nil first value, a non-numeric text and a table fail too.
INSTANTIATE_TEST_SUITE_P(Values, LuaScriptYield,
                         ::testing::Values(YieldCase{"7", true}, YieldCase{"7.9", true},
                                           YieldCase{"'7'", true}, YieldCase{"' 7.5 '", true},
                                           YieldCase{"7, 'more'", true}, YieldCase{"8", false},
                                           YieldCase{"6.999", false}, YieldCase{"-7", false},
                                           YieldCase{"", false}, YieldCase{"nil, 7", false},
                                           YieldCase{"'seven'", false}, YieldCase{"{7}", false},
                                           YieldCase{"2^32 + 7", false}, YieldCase{"0/0", false}));

TEST_F(LuaScript, AMainChunkReturningSevenGoesOnAndThenFails) {
  // Returning 7 counts as going on, so the next pass resumes an ended coroutine, which fails with
  // the error checked below and kills the script.
  auto script = RunScript("r", "Record('ran')\nreturn 7");
  kernel->RunPass();
  EXPECT_FALSE(script->IsFinished());
  const std::string errors = RunPassCapturingErrors();
  EXPECT_TRUE(script->IsDead());
  EXPECT_NE(errors.find("attempt to call a number value"), std::string::npos) << errors;
  EXPECT_EQ(Records(), Texts{"ran"});
}

TEST_F(LuaScript, StartingAnEndedScriptAgainFailsAsADeadCoroutine) {
  auto script = RunScript("once", "Record('ran')");
  kernel->RunPass();
  // Stop then Start is accepted, but the coroutine has ended, so the next pass reports a dead
  // coroutine and kills the script.
  script->Stop();
  ASSERT_TRUE(script->Start());
  EXPECT_FALSE(script->IsFinished());
  const std::string errors = RunPassCapturingErrors();
  EXPECT_EQ(errors, "\nScript Error!\nonce: cannot resume dead coroutine\n");
  EXPECT_TRUE(script->IsDead());
  EXPECT_EQ(Records(), Texts{"ran"});
}

TEST_F(LuaScript, AScriptFinishedByAnotherYieldGoesOnFromThereWhenStartedAgain) {
  // yield(8) finishes the script, but its coroutine is only suspended. After Stop and Start, the
  // next pass resumes it past the yield.
  auto script = RunScript("y", "coroutine.yield(8)\nRecord('after')");
  kernel->RunPass();
  EXPECT_TRUE(script->IsFinished());
  script->Stop();
  ASSERT_TRUE(script->Start());
  kernel->RunPass();
  EXPECT_EQ(Records(), Texts{"after"});
}

TEST_F(LuaScript, StartRefusesARunningScript) {
  // RunScript has started it and it has not finished, so Start refuses.
  auto script = RunScript("main", "Update()");
  EXPECT_FALSE(script->Start());
}

// ---- failures ---------------------------------------------------------------

TEST_F(LuaScript, AScriptThatDoesNotCompileIsReportedAtLoadAndEndsInItsFirstPass) {
  testing::internal::CaptureStderr();
  auto script = RunScript("broken", "Record('x'\nUpdate()");
  const std::string atLoad = testing::internal::GetCapturedStderr();
  EXPECT_EQ(atLoad.rfind("\nScript Error!\nbroken: [string \"broken\"]:2:", 0), 0u) << atLoad;

  // The first pass prints nothing more and leaves the script dead and finished; the following pass
  // removes it from the kernel's list.
  EXPECT_EQ(RunPassCapturingErrors(), "");  // reported once
  EXPECT_TRUE(script->IsDead());
  EXPECT_TRUE(script->IsFinished());
  kernel->RunPass();
  EXPECT_FALSE(Listed(script));
  EXPECT_TRUE(Records().empty());
}

struct ErrorCase {
  const char* source;
  const char* report;  // what follows "<name>: " in the report
  bool dead = true;    // an error value that is no text only finishes the script
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.source;
}

class LuaScriptError : public LuaScript, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(LuaScriptError, IsReportedWithTheScriptsNameAndEndsTheScript) {
  auto script = RunScript("bad", GetParam().source);
  const std::string errors = RunPassCapturingErrors();
  // The whole report is compared, including the position prefix where Lua adds one.
  EXPECT_EQ(errors, std::string("\nScript Error!\nbad: ") + GetParam().report + "\n");
  EXPECT_TRUE(script->IsFinished());
  EXPECT_EQ(script->IsDead(), GetParam().dead);
  // A second pass prints nothing; only a dead script leaves the list.
  EXPECT_EQ(RunPassCapturingErrors(), "");
  EXPECT_EQ(Listed(script), !GetParam().dead);
  EXPECT_EQ(Records(), Texts{"before"});
}

// error(42) gains a position prefix just as a text message would, while error('plain', 0) gets
// none.
INSTANTIATE_TEST_SUITE_P(
    Errors, LuaScriptError,
    ::testing::Values(ErrorCase{"Record('before')\nlocal t = nil\nt.x = 1",
                                "[string \"bad\"]:3: attempt to index local 't' (a nil value)"},
                      ErrorCase{"Record('before')\nerror('plain', 0)", "plain"},
                      ErrorCase{"Record('before')\nerror(42)", "[string \"bad\"]:2: 42"},
                      // An error value that is neither a text nor a number
                      // finishes the script without marking it dead.
                      ErrorCase{"Record('before')\nerror({})", "error object is a table value", false},
                      ErrorCase{"Record('before')\nerror()", "error object is a nil value", false},
                      ErrorCase{"Record('before')\nerror(true)", "error object is a boolean value", false},
                      // Update inside a protected call cannot yield.
                      ErrorCase{"Record('before')\nlocal ok, e = pcall(Update)\nerror(e, 0)",
                                "attempt to yield across metamethod/C-call boundary"}));

TEST_F(LuaScript, AMissingScriptFileFailsToLoadAndLeavesNoState) {
  // A failed load still takes the name but builds no state. The script can still be added and run
  // without being marked dead.
  CPSmartPtr<CPLuaScript> script(new CPLuaScript);
  EXPECT_LT(script->Load("nowhere"), 0);
  EXPECT_EQ(script->GetName(), "nowhere");
  EXPECT_EQ(script->GetState(), nullptr);
  EXPECT_TRUE(kernel->AddTask(script));
  kernel->RunPass();
  EXPECT_FALSE(script->IsDead());
}

TEST_F(LuaScript, AFailedReloadKeepsTheLoadedScript) {
  // The failed reload keeps the old state and chunk, which still runs once the task is added.
  auto script = LoadScript("a", "Record('a')");
  lua_State* state = script->GetState();
  EXPECT_LT(script->Load("nowhere"), 0);
  EXPECT_EQ(script->GetState(), state);
  kernel->AddTask(script);
  kernel->RunPass();
  EXPECT_EQ(Records(), Texts{"a"});
}

TEST_F(LuaScript, ReloadingBuildsAFreshState) {
  // Loading b replaces the name and the state, and b reads x as nil.
  auto script = LoadScript("a", "x = 1");
  WriteScript("b", "Record(tostring(x))");
  EXPECT_EQ(script->Load("b"), S_OK);
  EXPECT_EQ(script->GetName(), "b");
  kernel->AddTask(script);
  kernel->RunPass();
  EXPECT_EQ(Records(), Texts{"nil"});
}

TEST_F(LuaScript, APanicIsReportedAndThrownInsteadOfEndingTheProcess) {
  // Raising an error outside any protected call goes to the panic handler. It prints the usual
  // report and throws CPScriptPanic.
  auto script = LoadScript("main", "Update()");
  lua_State* state = script->GetState();
  testing::internal::CaptureStderr();
  lua_pushstring(state, "outside any protected call");
  EXPECT_THROW(lua_error(state), CPScriptPanic);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nScript Error!\nmain: outside any protected call\n");
}

// ---- the environment ----------------------------------------------------------

TEST_F(LuaScript, OpensTheScriptLibrariesAndNothingElse) {
  // Reports the type of each global. The expected records show the standard libraries, print and
  // pcall present; package, require, module, debug and loadlib absent; and table.getn and math.mod
  // callable.
  auto script = RunScript("env", R"(
for _, name in ipairs({'coroutine', 'io', 'os', 'string', 'math', 'table', 'print', 'pcall',
                       'Update', 'package', 'require', 'module', 'debug', 'loadlib'}) do
  Record(name .. '=' .. type(_G[name]))
end
Record(string.format('%d', table.getn({1, 2, 3})), math.mod(7, 3), io.write ~= nil and 'io' or '-',
       os.time ~= nil and 'os' or '-')
)");
  kernel->RunPass();
  EXPECT_EQ(Records(),
            (Texts{"coroutine=table", "io=table", "os=table", "string=table", "math=table", "table=table",
                   "print=function", "pcall=function", "Update=function", "package=nil", "require=nil",
                   "module=nil", "debug=nil", "loadlib=nil", "3", "1", "io", "os"}));
}

TEST_F(LuaScript, GlobalObjectIsTheScriptItself) {
  // globalObject is a userdata holding the script's own address. Command reads the command made
  // current by SetNextCommand before the pass.
  auto script = RunScript("self", "Record(type(globalObject))\nRecord(Command(globalObject))\nUpdate()");
  script->PushCommand(CPScriptCommand("hello", {}));
  script->SetNextCommand();
  kernel->RunPass();
  EXPECT_EQ(Records(), (Texts{"userdata", "hello"}));
  lua_getglobal(script->GetState(), "globalObject");
  EXPECT_EQ(lua_touserdata(script->GetState(), -1), script.Get());
  lua_pop(script->GetState(), 1);
}

TEST_F(LuaScript, ScriptsHaveSeparateStates) {
  // Both scripts set the same global, yield, then read it back, and each sees its own value.
  RunScript("a", "shared = 'a'\nUpdate()\nRecord(shared)");
  RunScript("b", "shared = 'b'\nUpdate()\nRecord(shared)");
  kernel->RunPass();
  kernel->RunPass();
  EXPECT_EQ(Records(), (Texts{"a", "b"}));
}

TEST_F(LuaScript, DescriptionSizeAndKind) {
  auto script = LoadScript("main", "");
  EXPECT_EQ(script->GetDescription(), "CPLuaScript-main");
  EXPECT_EQ(script->GetTaskType(), 0);
  script->SetTaskType(TASK_SYSTEM);
  EXPECT_EQ(script->GetTaskType(), TASK_SYSTEM);
  EXPECT_EQ(script->GetPriority(), CPTask::kDefaultPriority);
  // The reported size depends on the program set: the same script gives another size once the
  // launcher is selected.
  EXPECT_EQ(script->GetSize(), 148);
  SetProgram(EProgram::Launcher);
  EXPECT_EQ(script->GetSize(), 140);
}

// ---- the command queue --------------------------------------------------------

CPScriptCommand Cmd(const std::string& name, Texts params = {}) {
  return CPScriptCommand(name, std::move(params));
}

TEST_F(LuaScript, CommandsAreReadInSendingOrder) {
  CPSmartPtr<CPLuaScript> script(new CPLuaScript);
  script->PushCommand(Cmd("first", {"1"}));
  script->PushCommand(Cmd("second"));
  script->PushCommand(Cmd("third", {"a", "b"}));
  EXPECT_EQ(script->GetCurrentCommand(), nullptr);

  Texts read;
  while (script->SetNextCommand()) read.push_back(*script->GetCurrentCommand());
  EXPECT_EQ(read, (Texts{"first", "second", "third"}));
  EXPECT_EQ(script->GetCurrentCommand(), nullptr);
  EXPECT_EQ(script->GetCurrentParams(), nullptr);
  EXPECT_TRUE(script->GetQueue().empty());
}

TEST_F(LuaScript, TheFirstAdvanceMakesTheOldestCurrentWithoutRemovingIt) {
  CPSmartPtr<CPLuaScript> script(new CPLuaScript);
  script->PushCommand(Cmd("first", {"1", "2"}));
  // The first advance keeps the oldest command queued as the current one; only a later advance
  // removes it.
  ASSERT_TRUE(script->SetNextCommand());
  EXPECT_EQ(script->GetQueue().size(), 1u);
  EXPECT_EQ(*script->GetCurrentParams(), (Texts{"1", "2"}));
}

TEST_F(LuaScript, AdvancingAnEmptyQueueChangesNothing) {
  CPSmartPtr<CPLuaScript> script(new CPLuaScript);
  EXPECT_FALSE(script->SetNextCommand());
  EXPECT_EQ(script->GetCurrentCommand(), nullptr);
  EXPECT_TRUE(script->GetQueue().empty());
}

TEST_F(LuaScript, ACommandArrivingWhileAnotherIsCurrentIsReadAfterAllOlderOnes) {
  CPSmartPtr<CPLuaScript> script(new CPLuaScript);
  script->PushCommand(Cmd("a"));
  script->PushCommand(Cmd("b"));
  ASSERT_TRUE(script->SetNextCommand());
  // Pushed while a is current, c goes behind b, so reading continues b, then c.
  script->PushCommand(Cmd("c"));
  EXPECT_EQ(*script->GetCurrentCommand(), "a");
  Texts rest;
  while (script->SetNextCommand()) rest.push_back(*script->GetCurrentCommand());
  EXPECT_EQ(rest, (Texts{"b", "c"}));
}

TEST_F(LuaScript, AScriptReadsItsQueueInItsOwnPass) {
  // The reader script records each command as its name and parameters joined by colons, during its
  // own pass.
  auto script = RunScript("reader", scripttest::kCommandReader);
  script->PushCommand(Cmd("move", {"12", "34"}));
  script->PushCommand(Cmd("release_all"));
  kernel->RunPass();
  EXPECT_EQ(Records(), (Texts{"move:12:34", "release_all"}));
  kernel->RunPass();
  // Commands are consumed once, so the next pass adds no record.
  EXPECT_EQ(Records().size(), 2u);
  script->PushCommand(Cmd("later"));
  kernel->RunPass();
  EXPECT_EQ(Records().back(), "later");
}

}  // namespace
