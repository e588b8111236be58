// The host side of the script language: tables of host functions that every
// script state registers as globals, and the guard that keeps C++ failures
// inside the script that caused them.
//
// A host function follows the Lua protocol: it reads its arguments from the
// stack by position, pushes its results and returns their count. It may use
// every Lua API call, including those that raise Lua errors (luaL_check...,
// luaL_error); the library is built as C++, so a raised error unwinds the
// host function's C++ frames and runs their destructors. A C++ exception
// that leaves a host function becomes a Lua error of the calling script.
#pragma once

#include <lua.hpp>
#include <stdexcept>
#include <vector>

// One host function: the global name scripts call it by and the function.
struct SPScriptFunction {
  const char* name;
  lua_CFunction function;
};

// Adds a table of host functions, ending with an entry whose name is null or
// empty, to the tables that every script state made from now on registers,
// after the tables added before it (a name registered twice keeps the later
// function). The table must outlive its use. Adding a table that is already
// listed changes nothing. Each program adds its tables at start-up, before
// the script list is loaded: the engine's functions first, then its game's.
void AddScriptFunctionTable(const SPScriptFunction* table);
// Forgets every added table.
void ClearScriptFunctionTables();
// The added tables, in order.
const std::vector<const SPScriptFunction*>& GetScriptFunctionTables();

// Registers one table as globals of the state. Every function is reached
// through a guard that turns a C++ exception into a Lua error carrying the
// function's name and the exception's text. Must run inside a protected
// call (lua_cpcall) or a host function.
void RegisterScriptFunctions(lua_State* L, const SPScriptFunction* table);
// Registers the host's own "Update", then every added table in order.
void RegisterHostFunctions(lua_State* L);

// The host's "Update": yields the number 7, which tells the script's task to
// resume the script in the next kernel pass.
int ScriptUpdate(lua_State* L);

// Thrown by the panic handler of a script state, after the report, in place
// of ending the process: a Lua error was raised outside any protected call.
class CPScriptPanic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
