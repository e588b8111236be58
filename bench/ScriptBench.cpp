// One kernel pass over 200 running scripts, each of which reads the command
// sent to it and waits for the next pass, against bare Lua resuming 200
// coroutines in a loop (from Lua, and from C).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PKernel.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptHost.h"
#include "engine/script/PScriptManager.h"
#include "platform/win/Files.h"

namespace {

constexpr int kScripts = 200;

// The queue functions a script uses to read its commands.
int SetNextCommand(lua_State* L) {
  auto* script = static_cast<CPLuaScript*>(lua_touserdata(L, 1));
  lua_pushboolean(L, script && script->SetNextCommand());
  return 1;
}
int GetCurrentCommand(lua_State* L) {
  auto* script = static_cast<CPLuaScript*>(lua_touserdata(L, 1));
  const std::string* command = script ? script->GetCurrentCommand() : nullptr;
  if (!command) return 0;
  lua_pushlstring(L, command->data(), command->size());
  return 1;
}
const SPScriptFunction kQueueFunctions[] = {
    {"SetNextCommand", SetNextCommand}, {"GetCurrentCommand", GetCurrentCommand}, {nullptr, nullptr}};

constexpr const char* kReader = R"(
local count = 0
while true do
  while SetNextCommand(globalObject) do
    if GetCurrentCommand(globalObject) == "tick" then count = count + 1 end
  end
  Update()
end
)";

// A scratch folder holding "Data\Scripts\reader.lua", the current directory
// while it lives.
class ScratchData {
 public:
  ScratchData() {
    char pattern[] = "/tmp/zrv-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::create_directories(dir_ / "Data" / "Scripts");
    std::ofstream(dir_ / "Data" / "Scripts" / "reader.lua") << kReader;
    std::filesystem::current_path(dir_);
    win::ClearPathCache();
  }
  ~ScratchData() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
    win::ClearPathCache();
  }

 private:
  std::filesystem::path dir_, previous_;
};

// Every pass: one command sent to each script, then the kernel pass that
// resumes them all and in which each script reads its command.
void BM_KernelPassOverScripts(benchmark::State& state) {
  ScratchData data;
  ClearScriptFunctionTables();
  AddScriptFunctionTable(kQueueFunctions);
  g_AppActive = true;
  {
    CPKernel kernel;
    std::vector<CPSmartPtr<CPLuaScript>> scripts;
    for (int i = 0; i < kScripts; ++i) {
      CPSmartPtr<CPLuaScript> script(new CPLuaScript);
      script->Load("reader");
      kernel.AddTask(script);
      scripts.push_back(script);
    }
    kernel.RunPass();
    const bool timeSends = state.range(0) != 0;
    const std::string command = "tick", params;
    for (auto _ : state) {
      if (!timeSends) state.PauseTiming();
      for (const auto& script : scripts) CPScriptManager::SendCommandByObject(script, command, params);
      if (!timeSends) state.ResumeTiming();
      kernel.RunPass();
    }
    for (const auto& script : scripts)
      if (script->IsFinished()) state.SkipWithError("a script ended");
    state.SetItemsProcessed(state.iterations() * kScripts);
  }
  CollectGarbage();
  ClearScriptFunctionTables();
}
// Argument 0: the pass alone; 1: the sends and the pass.
BENCHMARK(BM_KernelPassOverScripts)->Arg(0)->Arg(1);

// The same pass with no command to read: the cost of the resumes alone.
void BM_KernelPassOverIdleScripts(benchmark::State& state) {
  ScratchData data;
  ClearScriptFunctionTables();
  AddScriptFunctionTable(kQueueFunctions);
  g_AppActive = true;
  {
    CPKernel kernel;
    for (int i = 0; i < kScripts; ++i) {
      CPSmartPtr<CPLuaScript> script(new CPLuaScript);
      script->Load("reader");
      kernel.AddTask(script);
    }
    for (auto _ : state) kernel.RunPass();
    state.SetItemsProcessed(state.iterations() * kScripts);
  }
  CollectGarbage();
  ClearScriptFunctionTables();
}
BENCHMARK(BM_KernelPassOverIdleScripts);

// Bare Lua: a Lua loop resuming 200 coroutines that each yield at once.
void BM_BareLuaLoopResumes(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const int rc = luaL_dostring(L, R"(
local cos = {}
for i = 1, 200 do
  cos[i] = coroutine.create(function() while true do coroutine.yield(7) end end)
end
local resume = coroutine.resume
function pass()
  for i = 1, 200 do resume(cos[i]) end
end
)");
  if (rc != 0) state.SkipWithError(lua_tostring(L, -1));
  for (auto _ : state) {
    lua_getglobal(L, "pass");
    lua_call(L, 0, 0);
  }
  state.SetItemsProcessed(state.iterations() * kScripts);
  lua_close(L);
}
BENCHMARK(BM_BareLuaLoopResumes);

// Bare Lua again, each coroutine making the same three calls of trivial C
// functions per resume as the scripts above make of the queue functions: the
// part of the script's own work that no host can save.
int Toggle(lua_State* L) {
  static bool next = false;
  next = !next;
  lua_pushboolean(L, next);
  return 1;
}
int Tick(lua_State* L) {
  lua_pushliteral(L, "tick");
  return 1;
}

void BM_BareLuaLoopResumesWithCalls(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "Toggle", Toggle);
  lua_register(L, "Tick", Tick);
  const int rc = luaL_dostring(L, R"(
local cos = {}
for i = 1, 200 do
  cos[i] = coroutine.create(function()
    local count = 0
    while true do
      while Toggle(cos) do
        if Tick(cos) == "tick" then count = count + 1 end
      end
      coroutine.yield(7)
    end
  end)
end
local resume = coroutine.resume
function pass()
  for i = 1, 200 do resume(cos[i]) end
end
)");
  if (rc != 0) state.SkipWithError(lua_tostring(L, -1));
  for (auto _ : state) {
    lua_getglobal(L, "pass");
    lua_call(L, 0, 0);
  }
  state.SetItemsProcessed(state.iterations() * kScripts);
  lua_close(L);
}
BENCHMARK(BM_BareLuaLoopResumesWithCalls);

// Bare Lua from C: 200 coroutines resumed with lua_resume in a C loop.
void BM_BareCLoopResumes(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  std::vector<lua_State*> threads;
  for (int i = 0; i < kScripts; ++i) {
    lua_State* thread = lua_newthread(L);
    luaL_ref(L, LUA_REGISTRYINDEX);  // keeps the coroutine alive
    luaL_loadstring(thread, "while true do coroutine.yield(7) end");
    threads.push_back(thread);
  }
  for (auto _ : state) {
    for (lua_State* thread : threads) {
      lua_resume(thread, 0);
      lua_settop(thread, 0);
    }
  }
  state.SetItemsProcessed(state.iterations() * kScripts);
  lua_close(L);
}
BENCHMARK(BM_BareCLoopResumes);

}  // namespace
