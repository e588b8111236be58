/*
 * Helpers shared by the Lua host functions: they turn a userdata argument into an engine object
 * only if CPObject::IsLive knows its address, refuse paths that leave the program's folder, push
 * string lists as Lua arrays and log wrong arguments, each report naming the calling function.
 */
#include "racing/script/PRacingScriptArgs.h"

#include <algorithm>

#include "engine/core/PLog.h"

namespace racingscript {

namespace {

// The global name the running host function was called by, for reports.
std::string FunctionName(lua_State* L) {
  lua_Debug ar;
  // Level 0 is the running host function; a call made without a name leaves ar.name null.
  if (lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name != nullptr) return ar.name;
  return "a racing function";
}

}  // namespace

CPObject* LiveObjectArg(lua_State* L, int index, const char* kind) {
  const int type = lua_type(L, index);
  if (type != LUA_TLIGHTUSERDATA && type != LUA_TUSERDATA) return nullptr;
  void* address = lua_touserdata(L, index);
  if (address == nullptr) return nullptr;
  if (!CPObject::IsLive(address)) {
    LogPrint(GetLog(), 0, "%s: argument %d (%p) is no engine object now; no %s\n", FunctionName(L).c_str(),
             index, address, kind);
    return nullptr;
  }
  return static_cast<CPObject*>(address);
}

bool IsPathInProgramFolder(lua_State* L, const std::string& path, const char* what) {
  // Refuses empty paths, embedded NULs, a leading slash and any colon.
  bool inside = !path.empty() && path.find('\0') == std::string::npos && path[0] != '\\' && path[0] != '/' &&
                path.find(':') == std::string::npos;
  // Checks each segment; "data/.." gives "data", then "..", which fails.
  for (size_t start = 0; inside && start <= path.size();) {
    const size_t end = std::min(path.find_first_of("\\/", start), path.size());
    inside = path.compare(start, end - start, "..") != 0;
    start = end + 1;
  }
  if (!inside)
    LogPrint(GetLog(), 0, "%s: the %s \"%s\" leads out of the program's folder; refused\n",
             FunctionName(L).c_str(), what, path.c_str());
  return inside;
}

void PushStringList(lua_State* L, const std::vector<std::string>& items) {
  lua_newtable(L);
  // Keys run from 1, as Lua arrays expect.
  for (size_t i = 0; i < items.size(); ++i) {
    PushNumber(L, static_cast<double>(i + 1));
    PushString(L, items[i]);
    lua_settable(L, -3);
  }
}

void ReportWrongObject(lua_State* L, int index, const CPObject* object, const char* kind) {
  // The object must not be null.
  LogPrint(GetLog(), 0, "%s: argument %d is a %s, not a %s\n", FunctionName(L).c_str(), index,
           object->GetDescription().c_str(), kind);
}

}  // namespace racingscript
