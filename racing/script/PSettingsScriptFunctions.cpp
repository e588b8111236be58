// Script functions of the settings and the system: difficulty, profile name,
// clearing the race data, the input object's key bindings with
// "Actions.cfg", testing for a file, opening a page or a document, and
// stopping a script.
//
// The bindings belong to the input object; in a program without one (the
// launcher makes none) those calls do nothing and GetActionNames lists no
// action.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/input/NInput.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/script/PLuaScript.h"
#include "platform/win/Files.h"
#include "platform/win/Shell.h"
#include "racing/data/PGameDataManager.h"
#include "racing/script/PRacingScriptArgs.h"
#include "racing/script/PRacingScriptFunctions.h"

namespace {

intptr_t OpenDocumentWithShell(std::string_view path) {
  const std::string file(path);
  return win::ShellExecute(nullptr, "open", file.c_str(), "", "", win::SW_SHOWNORMAL);
}

}  // namespace

SPRacingShell g_RacingShell = {win::OpenAddress, OpenDocumentWithShell};

namespace racingscript {

namespace {

// Whether the name is an address of a web page: the only kind of address
// the game's links point at.
bool IsWebAddress(const std::string& address) {
  if (!win::IsAddress(address)) return false;
  std::string scheme = address.substr(0, address.find(':'));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return scheme == "http" || scheme == "https";
}

bool CanRead(const std::string& path) {
  FILE* file = win::OpenFile(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// A program: a Windows program name, or a file that may be run. Opening it
// with the desktop's handler could start it.
bool IsProgram(const std::string& path) {
  if (path.size() >= 4) {
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (tail == ".exe") return true;
  }
  const auto resolved = win::ResolveExisting(path);
  if (!resolved) return false;
  std::error_code error;
  const auto permissions = std::filesystem::status(*resolved, error).permissions();
  if (error) return true;
  using std::filesystem::perms;
  return (permissions & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

CNActionBindings* Bindings() {
  return g_pInput ? &g_pInput->GetBindings() : nullptr;
}

}  // namespace

// ---- Difficulty and profile ------------------------------------------------

int SetDifficulty(lua_State* L) {
  cfg::difficulty = IntArg(L, 1);
  return 0;
}

int GetDifficulty(lua_State* L) {
  PushBool(L, cfg::difficulty != 0);
  return 1;
}

// The balance factors follow the mode.
int SetDifficult(lua_State* L) {
  CPGameDataManager* data = GetGameDataManager();
  if (data == nullptr) return 0;
  data->difficultMode = BoolArg(L, 1);
  data->LoadCoefficients();
  return 0;
}

int GetDifficult(lua_State* L) {
  const CPGameDataManager* data = GetGameDataManager();
  PushNumber(L, data && data->difficultMode ? 1 : 0);
  return 1;
}

// Another name starts the profile afresh.
int SetProfileName(lua_State* L) {
  const std::string name = StringArg(L, 1);
  if (CPGameDataManager* data = GetGameDataManager()) data->SetProfile(name);
  return 0;
}

int GetProfileName(lua_State* L) {
  const CPGameDataManager* data = GetGameDataManager();
  PushString(L, data ? data->profileName : std::string());
  return 1;
}

int ClearGameData(lua_State*) {
  if (CPGameDataManager* data = GetGameDataManager()) data->Reset();
  return 0;
}

// ---- Key bindings ----------------------------------------------------------------

// The frame that follows a switch counts no time, so nothing jumps by the
// time the menu took.
int SetActions(lua_State* L) {
  if (CNActionBindings* bindings = Bindings()) bindings->SetKeyActions(BoolArg(L, 1));
  g_FrameDelta = 0.0f;
  return 0;
}

int SetAssignKey(lua_State*) {
  if (CNActionBindings* bindings = Bindings()) bindings->SetAssignKey();
  return 0;
}

int SetAction(lua_State* L) {
  const std::string title = StringArg(L, 1);
  const std::string key = StringArg(L, 2);
  if (g_pInput) g_pInput->SetAction(title, key, BoolArg(L, 3));
  return 0;
}

// The count, the titles and the key names, in the file's order of actions.
int GetActionNames(lua_State* L) {
  std::vector<std::string> titles, keys;
  if (CNActionBindings* bindings = Bindings()) {
    for (const std::string& action : bindings->ActionNames()) {
      const SPActionBinding& binding = bindings->ActionMap()[action];
      titles.push_back(binding.name);
      keys.push_back(binding.keyName);
    }
  }
  PushNumber(L, static_cast<double>(titles.size()));
  PushStringList(L, titles);
  PushStringList(L, keys);
  return 3;
}

int SaveActions(lua_State*) {
  if (CNActionBindings* bindings = Bindings()) bindings->SaveActions(CNInput::kActionsFile);
  return 0;
}

// Written, then read back, so that the key table follows the edited map.
int UpdateActions(lua_State*) {
  CNActionBindings* bindings = Bindings();
  if (bindings == nullptr) return 0;
  bindings->SaveActions(CNInput::kActionsFile);
  g_pInput->LoadActions(CNInput::kActionsFile);
  return 0;
}

int LoadActions(lua_State* L) {
  const std::string fileName = StringArg(L, 1);
  if (g_pInput && IsPathInProgramFolder(L, fileName, "bindings file")) g_pInput->LoadActions(fileName);
  return 0;
}

// ---- System ---------------------------------------------------------------------

int SaveLog(lua_State*) {
  return 0;
}

int IsFileExists(lua_State* L) {
  const std::string path = RequiredStringArg(L, 1);
  PushBool(L, IsPathInProgramFolder(L, path, "file") && CanRead(path));
  return 1;
}

// A document of the game's folder, opened in the desktop's program for it;
// a program is never started.
int GoURL(lua_State* L) {
  const std::string path = RequiredStringArg(L, 1);
  if (!IsPathInProgramFolder(L, path, "document") || !CanRead(path)) return 0;
  if (IsProgram(path)) {
    LogPrint(GetLog(), 0, "GoURL: \"%s\" is a program, not a document; it is not opened\n", path.c_str());
    return 0;
  }
  g_RacingShell.OpenDocument(path);
  return 0;
}

// A web page in the user's browser; anything else is refused.
int GoURLlink(lua_State* L) {
  const std::string address = RequiredStringArg(L, 1);
  if (!IsWebAddress(address)) {
    LogPrint(GetLog(), 0, "GoURLlink: \"%s\" is no web address; it is not opened\n", address.c_str());
    return 0;
  }
  g_RacingShell.OpenAddress(address);
  return 0;
}

// The script's task ends at the end of the kernel's pass.
int StopScript(lua_State* L) {
  if (CPLuaScript* script = ObjectArg<CPLuaScript>(L, 1, "script")) script->Kill();
  return 0;
}

}  // namespace racingscript
