// The engine's own script functions: the host functions every script of the
// game or the launcher can call, registered as globals of each script state
// through AddScriptFunctionTable (engine/script/PScriptHost.h). They read the
// command queue, send commands, hold and release engine objects, place, show
// and animate game objects, load and draw render objects, fade the screen,
// play music and offer small text and number utilities.
//
// Engine objects travel as light userdata holding their address (scripts get
// them from these functions, from "globalObject", and from command texts
// through StringToPointer). Light userdata holds no reference: a script that
// keeps an object across frames takes one with AddRef and gives it back with
// Release.
//
// Argument rules, shared by every function:
// - An object argument is a light (or full) userdata; nil reads as no object,
//   and a function given no object does nothing (or returns a null object).
//   Any other type is a script error, and so is a handle that is known to be
//   of the wrong kind: a script task where a game object is expected, or
//   anything but a live script task where a script is expected.
// - Required strings: a string or a number, else a script error.
// - Loose strings (names): anything but a string or a number reads as "".
// - Numbers: anything that is not a number reads as 0; integers truncate.
// A script error ends the calling script with a report; it never touches
// the other scripts or the program.
#pragma once

#include "engine/core/PObject.h"
#include "engine/scene/PAbstractObject.h"
#include "engine/script/PScriptHost.h"

// The game's engine table, in registration order.
extern const SPScriptFunction g_GameScriptFunctions[];
// The launcher's engine table, in registration order.
extern const SPScriptFunction g_LauncherScriptFunctions[];
// The engine table of the running program (engine/core/PProgram.h). Each
// program adds it first, before its game's tables and before the script list
// is loaded: AddScriptFunctionTable(GetEngineScriptFunctions()).
const SPScriptFunction* GetEngineScriptFunctions();

