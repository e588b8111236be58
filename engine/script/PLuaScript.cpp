#include "engine/script/PLuaScript.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/script/PScriptHost.h"

namespace {

// The registry key that keeps the script's coroutine alive.
constexpr const char* kThreadKey = "CPLuaScript.thread";

// The state's allocator; its user value is the script, so that the panic
// handler can name it.
void* Allocate(void*, void* block, size_t, size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

const CPLuaScript* ScriptOf(lua_State* L) {
  void* owner = nullptr;
  lua_getallocf(L, &owner);
  return static_cast<const CPLuaScript*>(owner);
}

void ReportScriptError(const std::string& name, const char* message) {
  LogPrint(GetLog(), 0, "\nScript Error!\n%s\n", (name + ": " + message).c_str());
}

// Called for an error raised outside any protected call. Lua would end the
// process when this returns, so it reports the error and throws instead; the
// script's task catches the throw and ends the script.
int Panic(lua_State* L) {
  const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
  const CPLuaScript* script = ScriptOf(L);
  const std::string name = script ? script->GetName() : std::string("?");
  ReportScriptError(name, message);
  throw CPScriptPanic(name + ": " + message);
}

// Exactly the library set the scripts were written for: the base library
// with coroutines, io with os, string, math and table. No package or debug
// library.
void OpenLibraries(lua_State* L) {
  static const luaL_Reg kLibraries[] = {{"", luaopen_base},
                                        {LUA_IOLIBNAME, luaopen_io},
                                        {LUA_OSLIBNAME, luaopen_os},
                                        {LUA_STRLIBNAME, luaopen_string},
                                        {LUA_MATHLIBNAME, luaopen_math},
                                        {LUA_TABLIBNAME, luaopen_table}};
  for (const luaL_Reg& library : kLibraries) {
    lua_pushcfunction(L, library.func);
    lua_pushstring(L, library.name);
    lua_call(L, 1, 0);
  }
}

struct SetupArgs {
  CPLuaScript* script;
  const char* source;
  size_t size;
  const char* chunkName;
  lua_State* thread = nullptr;
  bool compiled = false;
};

// Builds the environment inside a protected call, so that no error raised
// here can reach the panic handler.
int SetupState(lua_State* L) {
  auto* args = static_cast<SetupArgs*>(lua_touserdata(L, 1));
  OpenLibraries(L);
  RegisterHostFunctions(L);
  lua_State* thread = lua_newthread(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kThreadKey);
  // The compiled main chunk, or the compiler's message, waits on the
  // coroutine's stack for the first resume.
  args->compiled = luaL_loadbuffer(L, args->source, args->size, args->chunkName) == 0;
  lua_xmove(L, thread, 1);
  lua_pushlightuserdata(L, args->script);
  lua_setglobal(L, "globalObject");
  args->thread = thread;
  return 0;
}

}  // namespace

CPLuaScript::CPLuaScript() = default;

CPLuaScript::~CPLuaScript() {
  CloseState();
}

int CPLuaScript::GetSize() const {
  return IsLauncher() ? 140 : 148;
}

std::string CPLuaScript::GetDescription() const {
  return "CPLuaScript-" + m_sName;
}

HRESULT CPLuaScript::Load(const std::string& name) {
  if (name != m_sName) m_sName = name;
  CPDataFile file("Data\\Scripts\\" + name + ".lua");
  const HRESULT hr = file.Load();
  if (FAILED(hr)) return hr;
  m_Source.assign(file.GetData(), file.GetData() + file.GetSize());
  CloseState();
  BuildState();
  return hr;
}

void CPLuaScript::CloseState() {
  if (m_pState) lua_close(m_pState);
  m_pState = nullptr;
  m_pThread = nullptr;
  m_bCompiled = false;
  m_bResumed = false;
}

void CPLuaScript::BuildState() {
  lua_State* L = lua_newstate(Allocate, this);
  if (L == nullptr) {
    ReportScriptError(m_sName, "not enough memory for a script state");
    return;
  }
  lua_atpanic(L, Panic);
  SetupArgs args{this, m_Source.data(), m_Source.size(), m_sName.c_str()};
  if (lua_cpcall(L, SetupState, &args) != 0) {
    ReportScriptError(m_sName,
                      lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "cannot build the state");
    lua_close(L);
    return;
  }
  m_pState = L;
  m_pThread = args.thread;
  m_bCompiled = args.compiled;
  if (!m_bCompiled) ReportScriptError(m_sName, lua_tostring(m_pThread, -1));
}

bool CPLuaScript::Start() {
  if (!CPTask::Start()) return false;
  m_bFinished = false;
  return true;
}

void CPLuaScript::Update() {
  if (m_bFinished || m_pThread == nullptr) return;
  try {
    Step();
  } catch (const std::exception&) {
    // A panic, already reported: the state can no longer be trusted.
    m_bFinished = true;
    Kill();
  }
}

void CPLuaScript::Step() {
  lua_State* thread = m_pThread;
  // A script that did not compile was reported when it was loaded.
  if (!m_bCompiled) {
    m_bFinished = true;
    Kill();
    return;
  }
  // A main chunk that has returned with nothing left on the stack cannot be
  // resumed again.
  if (m_bResumed && lua_status(thread) == 0 && lua_gettop(thread) == 0) {
    Fail("cannot resume dead coroutine");
    return;
  }
  m_bResumed = true;
  const int status = lua_resume(thread, 0);
  if (status != 0 && status != LUA_YIELD) {
    // The error value is on top of the dead coroutine's stack.
    if (lua_isstring(thread, -1)) {
      Fail(lua_tostring(thread, -1));
    } else {
      // An error value that is no text (a table given to error, or nothing)
      // only finishes the script: it stays listed, idle, as scripts that
      // end do, and a later Start may run it again.
      const std::string what = std::string("error object is a ") + luaL_typename(thread, -1) + " value";
      ReportScriptError(m_sName, what.c_str());
      m_bFinished = true;
    }
    return;
  }
  // A yield or the end of the main chunk: the script goes on only when the
  // first value it yielded or returned is a number (or a text that reads as
  // one) whose integer part is 7.
  bool goOn = false;
  if (lua_gettop(thread) >= 1 && lua_isnumber(thread, 1)) {
    const lua_Number value = lua_tonumber(thread, 1);
    goOn = value >= 7.0 && value < 8.0;
  }
  m_bFinished = !goOn;
  if (status == LUA_YIELD) lua_settop(thread, 0);
}

void CPLuaScript::Fail(const char* message) {
  ReportScriptError(m_sName, message ? message : "?");
  m_bFinished = true;
  Kill();
}

void CPLuaScript::PushCommand(const CPScriptCommand& command) {
  m_Queue.push_front(command);
}

void CPLuaScript::PushCommand(CPScriptCommand&& command) {
  m_Queue.push_front(std::move(command));
}

bool CPLuaScript::SetNextCommand() {
  if (m_Queue.empty()) return false;
  if (m_bHasCurrent) m_Queue.pop_back();
  m_bHasCurrent = !m_Queue.empty();
  return m_bHasCurrent;
}

const std::string* CPLuaScript::GetCurrentCommand() const {
  return m_bHasCurrent ? &m_Queue.back().command : nullptr;
}

const std::vector<std::string>* CPLuaScript::GetCurrentParams() const {
  return m_bHasCurrent ? &m_Queue.back().params : nullptr;
}
