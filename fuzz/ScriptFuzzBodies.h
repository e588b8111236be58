// The body of the script-list fuzz target, shared with the regression test
// that runs every kept input through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/script/PScriptManager.h"
#include "platform/win/Files.h"

namespace fuzzbody {

inline bool WriteScriptFile(const std::string& name, const void* data, size_t size) {
  FILE* f = win::OpenFile(name, "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The input is "Data\Scripts\list.dat"; beside it lie a script that loops on
// Update, one that does not compile and one that ends at once. The list is
// loaded, every known script started and stepped, and commands sent by name
// and by category. Works in the current folder.
inline void ScriptList(const uint8_t* data, size_t size) {
  static const char* const kScripts[][2] = {
      {"main", "while true do Update() end"}, {"broken", "while"}, {"ends", "x = 1"}};
  win::CreateDirectories("Data\\Scripts");
  if (!WriteScriptFile("Data\\Scripts\\list.dat", data, size)) return;
  for (const auto& script : kScripts) {
    const std::string source = script[1];
    WriteScriptFile(std::string("Data\\Scripts\\") + script[0] + ".lua", source.data(), source.size());
  }
  win::ClearPathCache();

  SetProgram(EProgram::Game);
  {
    CPScriptManager manager;
    manager.LoadList();
    for (const auto& name : kScripts) {
      CPSmartPtr<CPLuaScript> script = manager.GetScript(name[0]);
      if (!script) continue;
      script->Start();
      script->Update();
      script->Update();
    }
    manager.SendCommandByName("main", "move", "12,34");
    for (const char* category : {"action_listener", "mouse", "interface", ""})
      manager.SendCommandByCategory(category, "key_action", "fire,1");
    if (CPSmartPtr<CPLuaScript> main = manager.GetScript("main")) {
      while (main->SetNextCommand()) {
      }
    }
  }
  CollectGarbage();
}

}  // namespace fuzzbody
