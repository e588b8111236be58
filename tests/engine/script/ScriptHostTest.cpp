/*
 * Checks how host function tables reach Lua scripts and how failures inside host functions are
 * reported. Each test registers tables of C functions, runs a script through the shared script
 * fixture and a kernel pass, and compares the texts the script passed to Record. A failing host
 * call ends only the calling script and prints a report on stderr, whether it threw a C++
 * exception or raised a Lua argument error. Inside a script, pcall catches such a failure like any
 * other Lua error.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ScriptFixture.h"

namespace {

using scripttest::Records;
using scripttest::Texts;

class ScriptHost : public scripttest::ScriptTest {
 protected:
  // Script error reports go to stderr during the pass, so the whole pass is captured to compare
  // them exactly.
  std::string RunPassCapturingErrors() {
    testing::internal::CaptureStderr();
    kernel->RunPass();
    return testing::internal::GetCapturedStderr();
  }
};

int Which1(lua_State* L) {
  lua_pushstring(L, "first");
  return 1;
}
int Which2(lua_State* L) {
  lua_pushstring(L, "second");
  return 1;
}
int Other(lua_State* L) {
  lua_pushstring(L, "other");
  return 1;
}

TEST_F(ScriptHost, TablesRegisterInOrderAndALaterNameWins) {
  static const SPScriptFunction first[] = {{"Which", Which1}, {"Other", Other}, {nullptr, nullptr}};
  // The entry with an empty name and a null function ends this table, so Hidden after it is never
  // registered and reads as nil in Lua.
  static const SPScriptFunction second[] = {{"Which", Which2}, {"", nullptr}, {"Hidden", Other}};
  AddScriptFunctionTable(first);
  AddScriptFunctionTable(second);
  AddScriptFunctionTable(first);  // already listed: stays before the second
  EXPECT_EQ(GetScriptFunctionTables().size(), 3u);
  // Which comes from second, because adding first again left first in its earlier place; Other
  // exists only in first.
  RunScript("t", "Record(Which(), Other(), type(Hidden))");
  kernel->RunPass();
  EXPECT_EQ(Records(), (Texts{"second", "other", "nil"}));
}

TEST_F(ScriptHost, ALaterTableMayReplaceTheHostsUpdate) {
  static const SPScriptFunction table[] = {{"Update", Which1}, {nullptr, nullptr}};
  AddScriptFunctionTable(table);
  // The table's Update returns "first" without yielding, so the script runs to its end in one pass
  // instead of pausing.
  auto script = RunScript("t", "Record(Update())");
  kernel->RunPass();
  EXPECT_EQ(Records(), Texts{"first"});
  EXPECT_TRUE(script->IsFinished());
}

TEST_F(ScriptHost, UpdateYieldsSeven) {
  auto script = LoadScript("t", "");
  lua_State* L = script->GetState();
  lua_State* co = lua_newthread(L);
  lua_getglobal(co, "Update");
  // The host's own Update is called on a fresh thread; it must yield, not return, leaving the
  // single value 7 on that thread's stack.
  ASSERT_EQ(lua_resume(co, 0), LUA_YIELD);
  ASSERT_EQ(lua_gettop(co), 1);
  EXPECT_EQ(lua_tonumber(co, 1), 7.0);
  // Pops the thread that lua_newthread pushed onto the script's stack.
  lua_pop(L, 1);
}

// ---- C++ failures in host functions -----------------------------------------

int ThrowsStd(lua_State*) {
  throw std::runtime_error("no such object");
}
int ThrowsInt(lua_State*) {
  throw 42;
}
// Raises a Lua argument error while a C++ object lives on its frame.
int checks_destroyed = 0;
struct Probe {
  ~Probe() { ++checks_destroyed; }
};
int ChecksString(lua_State* L) {
  Probe probe;
  std::string held(100, 'x');  // heap memory: a leak would show under LeakSanitizer
  luaL_checkstring(L, 1);
  return 0;
}

const SPScriptFunction kFailing[] = {
    {"ThrowsStd", ThrowsStd}, {"ThrowsInt", ThrowsInt}, {"ChecksString", ChecksString}, {nullptr, nullptr}};

struct HostErrorCase {
  const char* call;
  const char* report;
};

class ScriptHostError : public ScriptHost, public ::testing::WithParamInterface<HostErrorCase> {};

TEST_P(ScriptHostError, EndsOnlyTheCallingScriptWithAReport) {
  AddScriptFunctionTable(kFailing);
  // The bystander records once per pass and then yields, so it shows whether passes still reach
  // other scripts after the caller fails.
  auto bystander = RunScript("bystander", "while true do Record('alive') Update() end");
  auto script =
      RunScript("caller", std::string("Record('before')\n") + GetParam().call + "\nRecord('after')");
  const std::string errors = RunPassCapturingErrors();
  EXPECT_EQ(errors, std::string("\nScript Error!\ncaller: ") + GetParam().report + "\n");
  EXPECT_TRUE(script->IsDead());
  EXPECT_FALSE(bystander->IsDead());
  kernel->RunPass();
  // Pass one gives alive and before, and the caller never records after; pass two runs only the
  // bystander.
  EXPECT_EQ(Records(), (Texts{"alive", "before", "alive"}));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ScriptHostError,
    ::testing::Values(
        HostErrorCase{"ThrowsStd()",
                      "[string \"caller\"]:2: host function 'ThrowsStd' failed: no such object"},
        HostErrorCase{"local f = ThrowsInt\nf()",
                      "[string \"caller\"]:3: host function 'f' failed: unknown C++ exception"},
        HostErrorCase{
            "ChecksString({})",
            "[string \"caller\"]:2: bad argument #1 to 'ChecksString' (string expected, got table)"}));

TEST_F(ScriptHost, AHostFailureIsAnOrdinaryLuaErrorThatPcallCatches) {
  AddScriptFunctionTable(kFailing);
  checks_destroyed = 0;
  auto script = RunScript("caller", R"(
local ok, message = pcall(ThrowsStd)
Record(tostring(ok), message)
ok, message = pcall(ChecksString, nil)
Record(tostring(ok), message)
Update()
)");
  kernel->RunPass();
  // Under pcall the function has no call-site name, so it shows as '?', and the message has no
  // chunk and line prefix.
  EXPECT_EQ(Records(), (Texts{"false", "host function '?' failed: no such object", "false",
                              "bad argument #1 to '?' (string expected, got nil)"}));
  // The trailing Update yields, so the script is still running after the pass despite two caught
  // failures.
  EXPECT_FALSE(script->IsFinished());
  EXPECT_EQ(checks_destroyed, 1);  // the raised error unwound the host function's frame
}

}  // namespace
