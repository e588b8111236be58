#include "engine/script/PScriptHost.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <typeinfo>

// The library raises its errors by throwing a pointer to this record of its
// own (the library is built as C++); nothing here looks inside it.
struct lua_longjmp;

namespace {

std::vector<const SPScriptFunction*>& Tables() {
  static std::vector<const SPScriptFunction*> tables;
  return tables;
}

bool IsEnd(const SPScriptFunction& entry) {
  return entry.name == nullptr || entry.name[0] == '\0';
}

// True while the exception being handled is a Lua error on its way to the
// protected call that catches it.
bool HandlingLuaError() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type != nullptr && *type == typeid(lua_longjmp*);
}

// Every registered host function is called through this closure; its one
// upvalue is the host function. Lua errors pass through untouched; any other
// exception is turned into a Lua error here, once its handler has left.
int GuardedCall(lua_State* L) {
  const auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
  // A fixed buffer: nothing on the failure road may throw again.
  char what[512];
  try {
    return function(L);
  } catch (const std::exception& e) {
    std::snprintf(what, sizeof what, "%s", e.what());
  } catch (...) {
    if (HandlingLuaError()) throw;
    std::snprintf(what, sizeof what, "unknown C++ exception");
  }
  lua_Debug ar;
  const char* name = "?";
  if (lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name) name = ar.name;
  return luaL_error(L, "host function '%s' failed: %s", name, what);
}

}  // namespace

void AddScriptFunctionTable(const SPScriptFunction* table) {
  if (table == nullptr) return;
  auto& tables = Tables();
  if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
}

void ClearScriptFunctionTables() {
  Tables().clear();
}

const std::vector<const SPScriptFunction*>& GetScriptFunctionTables() {
  return Tables();
}

void RegisterScriptFunctions(lua_State* L, const SPScriptFunction* table) {
  if (table == nullptr) return;
  for (const SPScriptFunction* entry = table; !IsEnd(*entry); ++entry) {
    if (entry->function == nullptr) continue;
    lua_pushstring(L, entry->name);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(entry->function));
    lua_pushcclosure(L, GuardedCall, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
  }
}

void RegisterHostFunctions(lua_State* L) {
  static const SPScriptFunction kHost[] = {{"Update", ScriptUpdate}, {nullptr, nullptr}};
  RegisterScriptFunctions(L, kHost);
  for (const SPScriptFunction* table : Tables()) RegisterScriptFunctions(L, table);
}

int ScriptUpdate(lua_State* L) {
  lua_pushnumber(L, 7);
  return lua_yield(L, 1);
}
