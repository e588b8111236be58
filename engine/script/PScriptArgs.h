// Readers of host-function arguments and writers of results shared by every
// table of script functions (the engine's and the racing game's), so that
// numbers and strings cross the script boundary by one rule everywhere.
#pragma once

#include <cstdint>
#include <lua.hpp>
#include <string>

namespace scriptargs {

// A string or a number (as its text), else a script error: the standard
// argument error that ends the calling script.
std::string RequiredString(lua_State* L, int index);

// A name that may be missing: only strings and numbers give a text, every
// other value reads as "".
std::string LooseString(lua_State* L, int index);

// The script language's number conversion (0 for a value that is neither a
// number nor a numeric string), narrowed to single precision.
float FloatArg(lua_State* L, int index);

// Truncates toward zero; out of range saturates and NaN gives 0.
int32_t TruncateToInt(lua_Number value);

void PushObject(lua_State* L, const void* object);
void PushString(lua_State* L, const std::string& text);

}  // namespace scriptargs
