// A script state with the test functions and both racing tables, in which
// the racing script tests run chunks outside the kernel; R(...) records each
// of its values as text (booleans and nil too).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "racing/script/PRacingScriptFunctions.h"
#include "tests/engine/script/ScriptFixture.h"

namespace racingscripttest {

using scripttest::Records;

class RacingState {
 public:
  RacingState() {
    Records().clear();
    L = luaL_newstate();
    luaL_openlibs(L);
    EXPECT_EQ(lua_cpcall(L, &RacingState::Register, nullptr), 0);
    EXPECT_EQ(
        Run("function R(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) "
            "end Record(unpack(t, 1, select('#', ...))) end"),
        "");
  }
  ~RacingState() { lua_close(L); }
  RacingState(const RacingState&) = delete;
  RacingState& operator=(const RacingState&) = delete;

  // Runs a chunk; its error text, or "" when it ran through.
  std::string Run(const std::string& code) {
    if (luaL_dostring(L, code.c_str()) == 0) return "";
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  }

  // What R recorded while the chunk ran (the chunk's error, if any, fails
  // the test).
  std::vector<std::string> Recorded(const std::string& code) {
    Records().clear();
    EXPECT_EQ(Run(code), "") << code;
    std::vector<std::string> out = Records();
    Records().clear();
    return out;
  }

  void SetHandle(const char* name, const void* object) {
    lua_pushlightuserdata(L, const_cast<void*>(object));
    lua_setglobal(L, name);
  }
  // The light userdata a global holds.
  void* Handle(const char* name) {
    lua_getglobal(L, name);
    void* address = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return address;
  }

  lua_State* L = nullptr;

 private:
  static int Register(lua_State* L) {
    RegisterScriptFunctions(L, scripttest::kTestFunctions);
    RegisterScriptFunctions(L, g_RacingMainScriptFunctions);
    RegisterScriptFunctions(L, g_RacingRaceScriptFunctions);
    return 0;
  }
};

}  // namespace racingscripttest
