// How every racing script function reads its arguments (by position, the
// first argument at 1) and leaves its results:
// - numbers: the script language's conversion, so a value that is neither a
//   number nor a numeric string reads as 0; integers truncate toward zero,
//   floats narrow to single precision;
// - truth values: nil and false are false, every other value true;
// - plain strings: a string or a number (as its text), anything else "";
// - required strings: the same, but any other value is the standard argument
//   error, which ends the calling script;
// - objects: a light userdata holding an engine object's address. Any value
//   that is not a userdata reads as no object, and so, with a log line, does
//   an address that is not a live engine object or not one of the class the
//   function needs: scripts keep addresses across frames, and the object may
//   have gone since.
#pragma once

#include <cstdint>
#include <lua.hpp>
#include <string>
#include <vector>

#include "engine/core/PObject.h"
#include "engine/script/PScriptArgs.h"
#include "platform/gfx/D3DX9Math.h"

namespace racingscript {

using scriptargs::PushObject;
using scriptargs::PushString;

inline int32_t IntArg(lua_State* L, int index) {
  return scriptargs::TruncateToInt(lua_tonumber(L, index));
}
inline float FloatArg(lua_State* L, int index) {
  return scriptargs::FloatArg(L, index);
}
inline bool BoolArg(lua_State* L, int index) {
  return lua_toboolean(L, index) != 0;
}
// Three numbers from `first` on as a vector.
inline gfx::D3DXVECTOR3 Vector3Arg(lua_State* L, int first) {
  return gfx::D3DXVECTOR3(FloatArg(L, first), FloatArg(L, first + 1), FloatArg(L, first + 2));
}
inline std::string StringArg(lua_State* L, int index) {
  return scriptargs::LooseString(L, index);
}
inline std::string RequiredStringArg(lua_State* L, int index) {
  return scriptargs::RequiredString(L, index);
}
inline int ArgCount(lua_State* L) {
  return lua_gettop(L);
}

// The live engine object an argument holds, or null (with a log line
// naming the function and `kind` when an address was given but is not
// live).
CPObject* LiveObjectArg(lua_State* L, int index, const char* kind);
// Reports an object that is live but of another class than `kind`.
void ReportWrongObject(lua_State* L, int index, const CPObject* object, const char* kind);

// The object of class T an argument holds, or null.
template <class T>
T* ObjectArg(lua_State* L, int index, const char* kind) {
  CPObject* object = LiveObjectArg(L, index, kind);
  if (object == nullptr) return nullptr;
  T* typed = dynamic_cast<T*>(object);
  if (typed == nullptr) ReportWrongObject(L, index, object, kind);
  return typed;
}

// Whether a path that a script gives stays inside the program's folder (or
// the data folder it is joined to): relative, with no drive, no ".."
// component and no zero byte. Scripts name files of the game's own tree; a
// refusal is logged with the function's name and `what` the path is.
bool IsPathInProgramFolder(lua_State* L, const std::string& path, const char* what);

inline void PushNumber(lua_State* L, double value) {
  lua_pushnumber(L, value);
}
inline void PushBool(lua_State* L, bool value) {
  lua_pushboolean(L, value ? 1 : 0);
}
// A new table of the strings under the keys 1 to n.
void PushStringList(lua_State* L, const std::vector<std::string>& items);

}  // namespace racingscript
