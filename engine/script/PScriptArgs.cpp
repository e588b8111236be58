/*
 * Implements the shared argument readers and result writers. Strings are copied and pushed by
 * explicit length, so texts with embedded zero bytes cross whole.
 */
#include "engine/script/PScriptArgs.h"

#include <cmath>

namespace scriptargs {

std::string RequiredString(lua_State* L, int index) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, index, &length);
  return std::string(text, length);
}

std::string LooseString(lua_State* L, int index) {
  const int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return std::string();
  size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  return std::string(text, length);
}

float FloatArg(lua_State* L, int index) {
  return static_cast<float>(lua_tonumber(L, index));
}

int32_t TruncateToInt(lua_Number value) {
  // NaN would fail both range tests, so it is caught first; -2147483648.0 is exact in double, so
  // -3e9 gives INT32_MIN and 3e9 gives INT32_MAX instead of overflowing the cast.
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0) return INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);
}

void PushObject(lua_State* L, const void* object) {
  lua_pushlightuserdata(L, const_cast<void*>(object));
}

void PushString(lua_State* L, const std::string& text) {
  lua_pushlstring(L, text.data(), text.size());
}

}  // namespace scriptargs
