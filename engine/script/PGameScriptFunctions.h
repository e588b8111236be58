// The script functions the game adds for its devices and its interface
// screens (engine/interface/PInterface.h):
//
//   CheckString(s)                 s as a string (a number becomes its text);
//                                  anything else is a script error
//   GetSoundVolume(), GetMusicVolume()
//                                  the settings "soundVolume" and "musicVolume"
//   SetSoundVolume(v), SetMusicVolume(v)
//                                  store the setting and apply it; no clamping
//   SetWindowVisible(screen, name, show)
//                                  shows or hides the screen's window and text
//                                  of that name, then rebuilds its mesh
//   LockButton(screen, name), UnlockButton(screen, name)
//                                  disable / enable the named window; locking
//                                  the hovered one ends its hover
//
// The first five and SetWindowVisible make the game's second engine table,
// which the game adds after the engine's own; LockButton and UnlockButton
// stand in the engine's tables of both programs
// (engine/script/PScriptFunctions.h).
//
// A screen argument follows the engine's rule for objects: a value that is
// no userdata (nil, a number, a string) is no screen and the call does
// nothing; a userdata that is not a live screen ends the calling script with
// a script error. Names that the screen does not hold change nothing.
#pragma once

#include "engine/script/PScriptHost.h"

extern const SPScriptFunction g_GameDeviceScriptFunctions[];

int LockButton(lua_State* L);
int UnlockButton(lua_State* L);
