// A scratch "Data\Scripts" folder, a kernel and a small table of host
// functions through which test scripts report what they do and read their
// command queue.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PKernel.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptHost.h"
#include "engine/script/PScriptManager.h"
#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace scripttest {

// What the scripts passed to Record, in call order.
inline std::vector<std::string>& Records() {
  static std::vector<std::string> records;
  return records;
}

// Record(text...): appends each argument as text ("nil" for nil).
inline int Record(lua_State* L) {
  const int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    const char* text = lua_tostring(L, i);
    Records().push_back(text ? text : luaL_typename(L, i));
  }
  return 0;
}

inline CPLuaScript* ScriptArg(lua_State* L) {
  return static_cast<CPLuaScript*>(lua_touserdata(L, 1));
}

// The queue functions, as a script reaches them: Next(globalObject) advances
// the queue, Command(globalObject) gives the current command's name (or
// nothing), Params(globalObject) its parameters.
inline int Next(lua_State* L) {
  CPLuaScript* script = ScriptArg(L);
  lua_pushboolean(L, script && script->SetNextCommand());
  return 1;
}
inline int Command(lua_State* L) {
  CPLuaScript* script = ScriptArg(L);
  const std::string* command = script ? script->GetCurrentCommand() : nullptr;
  if (!command) return 0;
  lua_pushlstring(L, command->data(), command->size());
  return 1;
}
inline int Params(lua_State* L) {
  CPLuaScript* script = ScriptArg(L);
  const std::vector<std::string>* params = script ? script->GetCurrentParams() : nullptr;
  if (!params) return 0;
  for (const std::string& p : *params) lua_pushlstring(L, p.data(), p.size());
  return static_cast<int>(params->size());
}

inline const SPScriptFunction kTestFunctions[] = {
    {"Record", Record}, {"Next", Next}, {"Command", Command}, {"Params", Params}, {"", nullptr}};

// Reads every command waiting, records "name:p1:p2..." for each, then waits
// one frame; forever.
inline constexpr const char* kCommandReader = R"(
while true do
  while Next(globalObject) do
    local text = Command(globalObject)
    for _, p in ipairs({Params(globalObject)}) do text = text .. ":" .. p end
    Record(text)
  end
  Update()
end
)";

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgram(EProgram::Game);
    g_AppActive = true;
    ClearScriptFunctionTables();
    AddScriptFunctionTable(kTestFunctions);
    Records().clear();
  }
  void TearDown() override {
    delete kernel;
    kernel = nullptr;
    CollectGarbage();
    ClearScriptFunctionTables();
    SetProgram(EProgram::Game);
  }

  void WriteScript(const std::string& name, const std::string& source) {
    folder.Write("Data/Scripts/" + name + ".lua", source);
    win::ClearPathCache();
  }
  void WriteList(const std::string& text) {
    folder.Write("Data/Scripts/list.dat", text);
    win::ClearPathCache();
  }

  // A loaded script, not yet started.
  CPSmartPtr<CPLuaScript> LoadScript(const std::string& name, const std::string& source) {
    WriteScript(name, source);
    CPSmartPtr<CPLuaScript> script(new CPLuaScript);
    EXPECT_EQ(script->Load(name), S_OK);
    return script;
  }

  // A loaded script, started by the kernel.
  CPSmartPtr<CPLuaScript> RunScript(const std::string& name, const std::string& source) {
    CPSmartPtr<CPLuaScript> script = LoadScript(name, source);
    EXPECT_TRUE(kernel->AddTask(script));
    return script;
  }

  bool Listed(const CPSmartPtr<CPLuaScript>& script) const {
    for (const auto& task : kernel->GetActiveTasks())
      if (task.Get() == script.Get()) return true;
    return false;
  }

  testsupport::TempFolder folder;
  CPKernel* kernel = new CPKernel;
};

using Texts = std::vector<std::string>;

// The commands waiting in a running script's queue, as "name:p1:p2...",
// read without resuming the script.
inline Texts Queued(const CPSmartPtr<CPLuaScript>& script) {
  Texts texts;
  while (script->SetNextCommand()) {
    std::string text = *script->GetCurrentCommand();
    for (const std::string& p : *script->GetCurrentParams()) text += ":" + p;
    texts.push_back(text);
  }
  return texts;
}

}  // namespace scripttest
