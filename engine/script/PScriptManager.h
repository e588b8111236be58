// The script manager: reads the script list "Data\Scripts\list.dat", makes
// and loads one script task per line, and keeps the scripts by name and by
// category. Every part of the program reaches scripts through it: it looks
// scripts up by name and delivers commands to one named script, to every
// script of a category, or to the script an object carries. A command only
// waits in the script's queue until the script reads it; scripts that are
// not running get nothing. The manager never starts a script.
#pragma once

#include <string>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/script/PLuaScript.h"

class CPScriptManager;
extern CPScriptManager* g_pScriptManager;
CPScriptManager* GetScriptManager();

class CPScriptManager {
 public:
  using ScriptList = std::vector<CPSmartPtr<CPLuaScript>>;

  CPScriptManager();
  CPScriptManager(const CPScriptManager&) = delete;
  CPScriptManager& operator=(const CPScriptManager&) = delete;
  // Queues "release_all" in every script of the name map, running or not,
  // then drops every script.
  virtual ~CPScriptManager();

  // Reads the script list. Each line: the script's name, its kind
  // ("t_level", "t_interface", "t_system") and any number of categories,
  // separated by single blanks (double quotes join words). Names and
  // categories are lower-cased. A later line with the same name replaces
  // the earlier script in the name map; the categories keep both. A script
  // file that cannot be read is reported and skipped. False when the list
  // or any script file cannot be read.
  bool LoadList();

  // The script of exactly this name, or null.
  CPSmartPtr<CPLuaScript> GetScript(const std::string& name) const;
  // The scripts of a category in list order, or null for an unknown one.
  const ScriptList* GetCategory(const std::string& category) const;
  size_t GetScriptCount() const { return m_ScriptsByName.Size(); }

  // Queue the command, with the parameter text split at "," (see
  // CPScriptCommand::SplitParams), in the running script of this name, in
  // every running script of the category (in list order), or in the given
  // script when it is not null and running.
  void SendCommandByName(const std::string& name, const std::string& command, const std::string& params);
  void SendCommandByCategory(const std::string& category, const std::string& command,
                             const std::string& params);
  static void SendCommandByObject(CPSmartPtr<CPLuaScript> script, const std::string& command,
                                  const std::string& params);

 private:
  CPNameHashMap<CPSmartPtr<CPLuaScript>> m_ScriptsByName{100};
  CPNameHashMap<ScriptList> m_ScriptsByCategory{100};
};
