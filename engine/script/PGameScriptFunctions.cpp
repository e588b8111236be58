/*
 * Lua-callable functions for the game's sound settings and interface screens, listed in a
 * name/function table that ends with a null pair. Each reads its arguments from the Lua stack and
 * returns the number of results it pushed. Screen arguments go through InterfaceArg; volume
 * setters go through the audio device when there is one.
 */
#include "engine/script/PGameScriptFunctions.h"

#include <string>

#include "engine/config/PConfig.h"
#include "engine/interface/PInterface.h"
#include "engine/script/PScriptArgs.h"
#include "engine/sound/NAudio.h"

namespace {

// A screen argument: null for anything but a userdata; a script error for a
// userdata that is no live screen.
CPInterface* InterfaceArg(lua_State* L, int index) {
  const int type = lua_type(L, index);
  // Both light and full userdata are accepted. The address must be known as a live CPObject before
  // the dynamic_cast, so a stale pointer is never used as an object.
  if (type != LUA_TLIGHTUSERDATA && type != LUA_TUSERDATA) return nullptr;
  void* address = lua_touserdata(L, index);
  if (address == nullptr) return nullptr;
  CPInterface* screen =
      CPObject::IsLive(address) ? dynamic_cast<CPInterface*>(static_cast<CPObject*>(address)) : nullptr;
  // luaL_argerror raises a Lua error and does not return, so the return below is reached only with
  // a screen or null.
  if (screen == nullptr) luaL_argerror(L, index, "interface expected");
  return screen;
}

int CheckString(lua_State* L) {
  // The checked value stays at index 1 as the single result; luaL_checklstring turns a number
  // there into a string in place.
  luaL_checklstring(L, 1, nullptr);
  return 1;
}

int GetSoundVolume(lua_State* L) {
  lua_pushnumber(L, cfg::soundVolume);
  return 1;
}

int GetMusicVolume(lua_State* L) {
  lua_pushnumber(L, cfg::musicVolume);
  return 1;
}

int SetSoundVolume(lua_State* L) {
  const float volume = scriptargs::FloatArg(L, 1);
  // Without an audio device the value goes straight into the setting.
  if (g_pAudio)
    g_pAudio->SetSoundVolume(volume);
  else
    cfg::soundVolume = volume;
  return 0;
}

int SetMusicVolume(lua_State* L) {
  const float volume = scriptargs::FloatArg(L, 1);
  if (g_pAudio)
    g_pAudio->SetMusicVolume(volume);
  else
    cfg::musicVolume = volume;
  return 0;
}

int SetWindowVisible(lua_State* L) {
  CPInterface* screen = InterfaceArg(L, 1);
  // Checked before LooseString reads the same slot: a missing or non-string name makes the call do
  // nothing, whereas LockButton and UnlockButton pass the name on regardless.
  const bool hasName = lua_isstring(L, 2) != 0;  // a string or a number
  const std::string name = scriptargs::LooseString(L, 2);
  // Any value except nil and false shows, so 0 shows too.
  const bool show = lua_toboolean(L, 3) != 0;
  if (screen && hasName) screen->SetElementVisible(name, show);
  return 0;
}

}  // namespace

int LockButton(lua_State* L) {
  CPInterface* screen = InterfaceArg(L, 1);
  const std::string name = scriptargs::LooseString(L, 2);
  if (screen) screen->LockWindow(name);
  return 0;
}

int UnlockButton(lua_State* L) {
  CPInterface* screen = InterfaceArg(L, 1);
  const std::string name = scriptargs::LooseString(L, 2);
  if (screen) screen->UnlockWindow(name);
  return 0;
}

const SPScriptFunction g_GameDeviceScriptFunctions[] = {{"CheckString", CheckString},
                                                        {"GetSoundVolume", GetSoundVolume},
                                                        {"GetMusicVolume", GetMusicVolume},
                                                        {"SetSoundVolume", SetSoundVolume},
                                                        {"SetMusicVolume", SetMusicVolume},
                                                        {"SetWindowVisible", SetWindowVisible},
                                                        {nullptr, nullptr}};
