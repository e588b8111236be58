// A launcher set-up for the racing script functions: a kernel with a scratch
// data folder (scripttest::ScriptTest), a Lua state with the racing tables in
// which the test calls the functions, and R(...), which records every value
// it gets as text (booleans and nils too).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "racing/script/PRacingScriptFunctions.h"
#include "tests/engine/script/ScriptFixture.h"

namespace racingtest {

class RacingScriptTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    SetProgram(EProgram::Launcher);
    L = luaL_newstate();
    luaL_openlibs(L);
    ASSERT_EQ(lua_cpcall(L, &RacingScriptTest::Register, nullptr), 0);
    ASSERT_EQ(Run("function R(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, "
                  "...))) end Record(unpack(t, 1, select('#', ...))) end"),
              "");
  }
  void TearDown() override {
    lua_close(L);
    L = nullptr;
    ScriptTest::TearDown();
    for (int i = 0; i < 8 && !g_PendingDeletes.empty(); ++i) CollectGarbage();
  }

  static int Register(lua_State* state) {
    RegisterScriptFunctions(state, scripttest::kTestFunctions);
    RegisterScriptFunctions(state, g_RacingMainScriptFunctions);
    RegisterScriptFunctions(state, g_RacingRaceScriptFunctions);
    return 0;
  }

  // Runs a chunk; its error text, or "" when it ran through.
  std::string Run(const std::string& code) {
    if (luaL_dostring(L, code.c_str()) == 0) return "";
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  }

  // What R recorded while the chunk ran (the chunk must run through).
  scripttest::Texts Calls(const std::string& code) {
    scripttest::Records().clear();
    EXPECT_EQ(Run(code), "") << code;
    return scripttest::Records();
  }

  // The object as a handle under a global name, as scripts hold it.
  void SetHandle(const char* name, const void* object) {
    lua_pushlightuserdata(L, const_cast<void*>(object));
    lua_setglobal(L, name);
  }

  lua_State* L = nullptr;
};

}  // namespace racingtest
