/*
 * Implements the host functions scripts call and gathers them into two null-terminated tables, one
 * for the game and one for the launcher, chosen at run time by GetEngineScriptFunctions. Each
 * function reads its arguments through the object readers here or the shared scriptargs readers.
 * It acts on the engine globals (kernel, script manager, renderer, resource manager, music) only
 * when they exist, then pushes its results. Objects pass to and from scripts as light userdata
 * holding raw addresses, checked against the live-object registry on the way in. The launcher
 * table uses its own SetAnimation and PlayMusic, adds DumpObjects and ToInt, and leaves out
 * SetLTransformation.
 */
#include "engine/script/PScriptFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/core/PTokenizer.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/render/PTextureBlock.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PResourceManager.h"
#include "engine/script/PGameScriptFunctions.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptArgs.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/PMusic.h"
#include "platform/gfx/D3DX9Math.h"

namespace {

// ---- Reading arguments -------------------------------------------------------

// An object argument: the address a userdata holds; any other value (nil,
// a number, a text, a table) reads as no object, so the call does nothing.
void* ObjectArg(lua_State* L, int index) {
  return lua_touserdata(L, index);
}

// An engine-object argument: null for none; a script error for an address
// that is no engine object now (a made-up number, an object already freed).
CPObject* EngineObjectArg(lua_State* L, int index) {
  void* address = ObjectArg(L, index);
  // luaL_argerror does not return, so the cast below only ever sees null or a live object; a null
  // address (nil, or a userdata pushed for no object) skips the check.
  if (address != nullptr && !CPObject::IsLive(address)) luaL_argerror(L, index, "no such object");
  return static_cast<CPObject*>(address);
}

// A script argument: null for none; a script error for an address that is
// no live script task. A script that is loaded but not started is one.
CPLuaScript* ScriptArg(lua_State* L, int index) {
  CPObject* object = EngineObjectArg(L, index);
  if (object == nullptr) return nullptr;
  // dynamic_cast tells a script task from any other live engine object; a game object passed here
  // is a script error, not a null.
  auto* script = dynamic_cast<CPLuaScript*>(object);
  if (script == nullptr) luaL_argerror(L, index, "script expected (pass globalObject)");
  return script;
}

// A game-object argument: null for none; a script error for a task (the
// usual slip: globalObject where an object belongs).
CPGameObject* GameObjectArg(lua_State* L, int index) {
  CPObject* object = EngineObjectArg(L, index);
  if (object == nullptr) return nullptr;
  // The task test comes first only for its more specific message; both branches raise a script
  // error, so only a live game object or null gets through.
  if (dynamic_cast<CPTask*>(object) != nullptr) luaL_argerror(L, index, "game object expected, got a task");
  auto* gameObject = dynamic_cast<CPGameObject*>(object);
  if (gameObject == nullptr) luaL_argerror(L, index, "game object expected");
  return gameObject;
}

using namespace scriptargs;

// Room for `count` more values on the stack, or a script error.
void ReserveResults(lua_State* L, size_t count) {
  // lua_checkstack takes an int, so a count above INT32_MAX is refused before the cast, and the
  // message clamps it the same way; Lua promises a C function only a few free slots, so pushing
  // one value per field needs this check first.
  if (count > static_cast<size_t>(INT32_MAX) || !lua_checkstack(L, static_cast<int>(count)))
    luaL_error(L, "too many results (%d)", static_cast<int>(std::min<size_t>(count, INT32_MAX)));
}

// ---- Time, references and utilities -----------------------------------------

int GetDeltaTime(lua_State* L) {
  lua_pushnumber(L, g_FrameDelta);
  return 1;
}

int AddRef(lua_State* L) {
  // Nil or a null object does nothing; a freed or made-up address is a script error before any
  // count changes.
  if (CPObject* object = EngineObjectArg(L, 1)) object->AddRef();
  return 0;
}

int Release(lua_State* L) {
  if (CPObject* object = EngineObjectArg(L, 1)) object->Release();
  return 0;
}

int DumpObjects(lua_State*) {
  return 0;
}

int PointerToString(lua_State* L) {
  const void* object = ObjectArg(L, 1);
  // No object prints as "0"; an address such as 4096 prints as "4096", which StringToPointer reads
  // back to the same address, so objects can travel inside command texts.
  PushString(L, std::to_string(reinterpret_cast<intptr_t>(object)));
  return 1;
}

// The leading decimal integer of the text (white space skipped, an optional
// sign, digits; 0 without digits), as an object.
int StringToPointer(lua_State* L) {
  const std::string text = RequiredString(L, 1);
  // Trailing text is ignored: "4096,x" gives 4096, and "abc" gives address 0, which object
  // arguments read as no object.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  PushObject(L, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
  return 1;
}

int CheckString(lua_State* L) {
  // Nothing is pushed: the one result is the top stack value, the last argument. With a single
  // number argument, the check has already turned it into its text in place.
  luaL_checklstring(L, 1, nullptr);
  return 1;
}

int SplitString(lua_State* L) {
  const std::string text = RequiredString(L, 1);
  const std::string delimiter = RequiredString(L, 2);
  std::vector<std::string> fields;
  // The tokenizer is set up as for command parameters, so fields come out trimmed and a quoted
  // field may hold the delimiter. All fields are gathered first, so the stack is reserved once for
  // the exact count.
  CPTokenizer tokenizer(text, delimiter, true);
  std::string field;
  while (tokenizer.NextToken(field)) fields.push_back(field);
  ReserveResults(L, fields.size());
  for (const std::string& each : fields) PushString(L, each);
  // Each field is its own result: "a,b,c" split at "," gives three values, not a table.
  return static_cast<int>(fields.size());
}

int ToInt(lua_State* L) {
  // lua_tonumber gives 0 for a non-number; trunc cuts toward zero, so 3.9 gives 3 and -2.7 gives
  // -2.
  const lua_Number value = std::trunc(lua_tonumber(L, 1));
  lua_pushnumber(L, value == 0 ? 0 : value);  // no "-0"
  return 1;
}

int KillAllTasks(lua_State*) {
  // Without a kernel the call does nothing.
  if (g_pKernel) g_pKernel->KillAllTasks();
  return 0;
}

// ---- Commands ----------------------------------------------------------------

int SendCommandByName(lua_State* L) {
  // All three strings are read before the manager check, so a bad argument is a script error even
  // when there is no manager.
  const std::string name = RequiredString(L, 1);
  const std::string command = RequiredString(L, 2);
  const std::string params = RequiredString(L, 3);
  if (g_pScriptManager) g_pScriptManager->SendCommandByName(name, command, params);
  return 0;
}

int SendCommandByCategory(lua_State* L) {
  const std::string category = RequiredString(L, 1);
  const std::string command = RequiredString(L, 2);
  const std::string params = RequiredString(L, 3);
  if (g_pScriptManager) g_pScriptManager->SendCommandByCategory(category, command, params);
  return 0;
}

int SendCommandByObject(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  // The object is checked first: with no object, the command and parameter arguments are never
  // read, so they are not checked either.
  if (object == nullptr) return 0;
  const std::string command = RequiredString(L, 2);
  const std::string params = RequiredString(L, 3);
  CPScriptManager::SendCommandByObject(object->GetScript(), command, params);
  return 0;
}

int SetNextCommand(lua_State* L) {
  CPLuaScript* script = ScriptArg(L, 1);
  // No script gives false without touching any queue; otherwise the script's own queue answers.
  lua_pushboolean(L, script != nullptr && script->SetNextCommand());
  return 1;
}

int GetCurrentCommand(lua_State* L) {
  CPLuaScript* script = ScriptArg(L, 1);
  const std::string* command = script ? script->GetCurrentCommand() : nullptr;
  // Returning no values makes the call read as nil in the script, both for no script and for a
  // script with no current command.
  if (command == nullptr) return 0;
  PushString(L, *command);
  return 1;
}

int GetCurrentParams(lua_State* L) {
  CPLuaScript* script = ScriptArg(L, 1);
  const std::vector<std::string>* params = script ? script->GetCurrentParams() : nullptr;
  if (params == nullptr) return 0;
  // Each parameter is a separate result; a current command with no parameters gives zero results,
  // the same as no current command.
  ReserveResults(L, params->size());
  for (const std::string& each : *params) PushString(L, each);
  return static_cast<int>(params->size());
}

// ---- Game objects ------------------------------------------------------------

// Rotation by yaw, pitch and roll, then the move to x, y, z (arguments 2 to
// 7), or false without an object.
bool ReadPlacement(lua_State* L, CPGameObject** object, gfx::D3DXMATRIX* matrix) {
  *object = GameObjectArg(L, 1);
  // Arguments 2 to 4 are the position and 5 to 7 are yaw, pitch and roll. Missing numbers read as
  // 0, so a call with only an object gives the identity placement.
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = FloatArg(L, i + 2);
  if (*object == nullptr) return false;
  gfx::D3DXMATRIX translation, rotation;
  gfx::D3DXMatrixTranslation(&translation, v[0], v[1], v[2]);
  gfx::D3DXMatrixRotationYawPitchRoll(&rotation, v[3], v[4], v[5]);
  // In row-vector order, rotation times translation turns the object about its own origin first
  // and then moves it: yaw π/2 with x = 5 spins it in place and leaves it centred at (5, 0, 0).
  gfx::D3DXMatrixMultiply(matrix, &rotation, &translation);
  return true;
}

int SetPTransformation(lua_State* L) {
  CPGameObject* object = nullptr;
  gfx::D3DXMATRIX matrix;
  if (!ReadPlacement(L, &object, &matrix)) return 0;
  object->PlaceInParent(matrix);
  return 0;
}

int SetLTransformation(lua_State* L) {
  CPGameObject* object = nullptr;
  gfx::D3DXMATRIX matrix;
  if (!ReadPlacement(L, &object, &matrix)) return 0;
  object->Place(matrix);
  return 0;
}

int GetChildObject(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  const std::string name = RequiredString(L, 2);
  CPGameObject* found = nullptr;
  if (object != nullptr) {
    CPGameObject::ObjectList list;
    // The first collected object whose name matches exactly wins; empty list entries are skipped.
    object->CollectObjects(list);
    for (const auto& each : list) {
      if (each && each->name == name) {
        found = each.Get();
        break;
      }
    }
  }
  // Not found, or no object, still pushes one value: a userdata with a null address, which later
  // object arguments read as no object.
  PushObject(L, found);
  return 1;
}

int GetParentObject(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  // No object, or an object without a parent, likewise gives a null-address userdata.
  PushObject(L, object ? object->parent : nullptr);
  return 1;
}

int SetVisible(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  // lua_toboolean treats only nil and false as false, so 0 and "" make the object visible.
  const bool visible = lua_toboolean(L, 2) != 0;
  if (object) object->visible = visible;
  return 0;
}

int SetCollision(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  // The same truth rule as SetVisible: 0 turns collision on.
  const bool collision = lua_toboolean(L, 2) != 0;
  if (object) object->collision = collision;
  return 0;
}

int SetAnimation(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  const std::string name = LooseString(L, 2);
  if (object) object->SetAnimation(name);
  return 0;
}

// The launcher's request: name, speed, loop limit, report frame and the
// script to notify, each taken as given (so two arguments give speed 0).
int SetLauncherAnimation(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  SPAnimationRequest request;
  request.name = LooseString(L, 2);
  request.speed = FloatArg(L, 3);
  // Loop limit and report frame truncate and saturate: 2.9 gives 2, and 1e12 gives INT32_MAX.
  request.loopLimit = TruncateToInt(lua_tonumber(L, 4));
  request.reportFrame = TruncateToInt(lua_tonumber(L, 5));
  // Argument 6 must be nil or a live script task; any other live object is a script error that
  // ends the caller.
  request.script = ScriptArg(L, 6);
  request.delay = 0.0f;
  if (object) object->SetAnimation(request, false);
  return 0;
}

int ActivateObject(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  // The priority truncates toward zero: -1.5 gives -1.
  const int32_t priority = TruncateToInt(lua_tonumber(L, 2));
  if (object) object->AddToScene(priority);
  return 0;
}

int DeactivateObject(lua_State* L) {
  if (CPGameObject* object = GameObjectArg(L, 1)) object->RemoveFromScene();
  return 0;
}

// The new tree's root, with one reference for the script.
int LoadRenderObject(lua_State* L) {
  const std::string name = RequiredString(L, 1);
  // Unlike the other numbers, the layer offset must be a number or numeric string, else a script
  // error.
  const int32_t layerOffset = TruncateToInt(luaL_checknumber(L, 2));
  CPSmartPtr<CPGameObject> root;
  if (g_pResourceManager) root = g_pResourceManager->LoadRenderObject(name, layerOffset);
  // The extra reference keeps the tree alive after the local smart pointer goes away; the script
  // now owns it and gives it back with Release. A failed load takes no reference and returns a
  // null-address userdata.
  if (root) root->AddRef();
  PushObject(L, root.Get());
  return 1;
}

int DrawDynamicObject(lua_State* L) {
  CPGameObject* object = GameObjectArg(L, 1);
  // Nothing is drawn without an object or a renderer, and the tree is added only when the renderer
  // has a current render block.
  if (object == nullptr || g_pRender == nullptr) return 0;
  if (CPSmartPtr<CPRenderBlock> block = g_pRender->GetRenderBlock()) block->AddObjectTree(object);
  return 0;
}

// ---- Screen and music --------------------------------------------------------

int SetFade(lua_State* L) {
  const float visible = FloatArg(L, 1);
  if (g_pRender) g_pRender->SetFade(visible);
  return 0;
}

int PlayMusic(lua_State* L) {
  const std::string track = LooseString(L, 1);
  // A track name that is neither text nor number plays as "".
  if (g_pMusic) g_pMusic->Play(track, true);
  return 0;
}

// The launcher has no music player: the call is ignored.
int PlayMusicNowhere(lua_State*) {
  return 0;
}

}  // namespace

// LockButton and UnlockButton work on the interface screens of both
// programs; the volume functions and SetWindowVisible come in the game's second table
// (engine/script/PGameScriptFunctions.h).
const SPScriptFunction g_GameScriptFunctions[] = {{"GetDeltaTime", GetDeltaTime},
                                                  {"AddRef", AddRef},
                                                  {"Release", Release},
                                                  {"SendCommandByName", SendCommandByName},
                                                  {"SendCommandByObject", SendCommandByObject},
                                                  {"SendCommandByCategory", SendCommandByCategory},
                                                  {"SetNextCommand", SetNextCommand},
                                                  {"GetCurrentCommand", GetCurrentCommand},
                                                  {"GetCurrentParams", GetCurrentParams},
                                                  {"PointerToString", PointerToString},
                                                  {"StringToPointer", StringToPointer},
                                                  {"SetLTransformation", SetLTransformation},
                                                  {"SetPTransformation", SetPTransformation},
                                                  {"CheckString", CheckString},
                                                  {"GetChildObject", GetChildObject},
                                                  {"SetVisible", SetVisible},
                                                  {"SetCollision", SetCollision},
                                                  {"SplitString", SplitString},
                                                  {"LoadRenderObject", LoadRenderObject},
                                                  {"DrawDynamicObject", DrawDynamicObject},
                                                  {"SetAnimation", SetAnimation},
                                                  {"GetParentObject", GetParentObject},
                                                  {"ActivateObject", ActivateObject},
                                                  {"DeactivateObject", DeactivateObject},
                                                  {"SetFade", SetFade},
                                                  {"LockButton", LockButton},
                                                  {"UnlockButton", UnlockButton},
                                                  {"KillAllTasks", KillAllTasks},
                                                  {"PlayMusic", PlayMusic},
                                                  {nullptr, nullptr}};

// LockButton and UnlockButton come with the launcher's interface screens.
const SPScriptFunction g_LauncherScriptFunctions[] = {{"GetDeltaTime", GetDeltaTime},
                                                      {"AddRef", AddRef},
                                                      {"DumpObjects", DumpObjects},
                                                      {"Release", Release},
                                                      {"SendCommandByName", SendCommandByName},
                                                      {"SendCommandByObject", SendCommandByObject},
                                                      {"SendCommandByCategory", SendCommandByCategory},
                                                      {"SetNextCommand", SetNextCommand},
                                                      {"GetCurrentCommand", GetCurrentCommand},
                                                      {"GetCurrentParams", GetCurrentParams},
                                                      {"PointerToString", PointerToString},
                                                      {"StringToPointer", StringToPointer},
                                                      {"SetPTransformation", SetPTransformation},
                                                      {"CheckString", CheckString},
                                                      {"GetChildObject", GetChildObject},
                                                      {"SetVisible", SetVisible},
                                                      {"SetCollision", SetCollision},
                                                      {"SplitString", SplitString},
                                                      {"LoadRenderObject", LoadRenderObject},
                                                      {"DrawDynamicObject", DrawDynamicObject},
                                                      {"SetAnimation", SetLauncherAnimation},
                                                      {"GetParentObject", GetParentObject},
                                                      {"ActivateObject", ActivateObject},
                                                      {"DeactivateObject", DeactivateObject},
                                                      {"SetFade", SetFade},
                                                      {"LockButton", LockButton},
                                                      {"UnlockButton", UnlockButton},
                                                      {"KillAllTasks", KillAllTasks},
                                                      {"ToInt", ToInt},
                                                      {"PlayMusic", PlayMusicNowhere},
                                                      {nullptr, nullptr}};

// IsLauncher is asked on each call. AddScriptFunctionTable keeps only the pointer, so the tables
// it gets must outlive registration; both are static arrays, so they do.
const SPScriptFunction* GetEngineScriptFunctions() {
  return IsLauncher() ? g_LauncherScriptFunctions : g_GameScriptFunctions;
}
