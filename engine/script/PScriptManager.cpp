/*
 * Builds the script registry from the list file and routes commands to scripts. The constructor
 * publishes the instance through g_pScriptManager, which GetScriptManager returns. LoadList then
 * fills a name map and a category map that share the same script pointers, so a script listed
 * under several categories is one object reached from each. Every send method first checks that
 * its target exists and is running, so a command to a stopped script is dropped rather than
 * queued. The destructor queues into scripts without that check.
 */
#include "engine/script/PScriptManager.h"

#include "engine/core/PLog.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"

CPScriptManager* g_pScriptManager = nullptr;

CPScriptManager* GetScriptManager() {
  return g_pScriptManager;
}

namespace {

constexpr const char* kListName = "Data\\Scripts\\list.dat";

// Maps the list's kind word to a task type; an unknown or missing word gives 0, which is still
// passed to SetTaskType.
int32_t KindOf(const std::string& word) {
  if (word == "t_system") return TASK_SYSTEM;
  if (word == "t_level") return TASK_LEVEL;
  if (word == "t_interface") return TASK_INTERFACE;
  return 0;
}

}  // namespace

CPScriptManager::CPScriptManager() {
  g_pScriptManager = this;
}

CPScriptManager::~CPScriptManager() {
  for (auto& [name, script] : m_ScriptsByName) {
    if (script) script->PushCommand(CPScriptCommand("release_all", {}));
  }
  m_ScriptsByName.Clear();
  m_ScriptsByCategory.Clear();
  // The global is cleared only when it still points here, so destroying an older manager after a
  // newer one was made leaves the newer one reachable.
  if (g_pScriptManager == this) g_pScriptManager = nullptr;
}

bool CPScriptManager::LoadList() {
  CPDataFile list(kListName);
  if (FAILED(list.Load())) {
    LogPrint(GetLog(), 0, "Script list %s cannot be read: no scripts\n", kListName);
    return false;
  }

  CPTextStream stream(list.GetData(), list.GetSize());
  std::string line;
  while (stream.ReadLine(line)) {
    CPTokenizer tokenizer(line, " ", true);
    std::string name, kind, word;
    tokenizer.NextToken(name);
    tokenizer.NextToken(kind);
    std::vector<std::string> categories;
    while (tokenizer.NextToken(word)) categories.push_back(ToLower(TrimBlanks(word)));
    ToLower(TrimBlanks(name));

    // Each line makes its own script object, whose kind is set before Load runs.
    CPSmartPtr<CPLuaScript> script(new CPLuaScript);
    script->SetTaskType(KindOf(kind));
    if (FAILED(script->Load(name))) {
      // The list stops at the first script it cannot read; the scripts
      // before it stay registered.
      LogPrint(GetLog(), 0,
               "Script list %s: the script \"%s\" cannot be read from Data\\Scripts\\%s.lua; "
               "the rest of the list is not loaded\n",
               kListName, name.c_str(), name.c_str());
      return false;
    }
    m_ScriptsByName[name] = script;
    // Categories keep the same pointer as the name map, appended in line order, which is the order
    // SendCommandByCategory delivers in.
    for (const std::string& category : categories) m_ScriptsByCategory[category].push_back(script);
  }
  return true;
}

CPSmartPtr<CPLuaScript> CPScriptManager::GetScript(const std::string& name) const {
  const CPSmartPtr<CPLuaScript>* script = m_ScriptsByName.Find(name);
  // Copies the stored smart pointer; an absent name gives null rather than an error.
  return script ? *script : nullptr;
}

const CPScriptManager::ScriptList* CPScriptManager::GetCategory(const std::string& category) const {
  return m_ScriptsByCategory.Find(category);
}

void CPScriptManager::SendCommandByName(const std::string& name, const std::string& command,
                                        const std::string& params) {
  const CPSmartPtr<CPLuaScript>* script = m_ScriptsByName.Find(name);
  // The entry, its pointer and the running state must all hold, otherwise nothing is queued and
  // nothing is reported.
  if (script && *script && (*script)->IsRunning())
    (*script)->PushCommand(CPScriptCommand(command, CPScriptCommand::SplitParams(params)));
}

void CPScriptManager::SendCommandByCategory(const std::string& category, const std::string& command,
                                            const std::string& params) {
  const ScriptList* scripts = m_ScriptsByCategory.Find(category);
  if (!scripts) return;
  // The parameters are split once, and only when some script runs.
  bool split = false;
  // The same message object is handed to every PushCommand in the category.
  CPScriptCommand message;
  for (const CPSmartPtr<CPLuaScript>& script : *scripts) {
    if (!script || !script->IsRunning()) continue;
    if (!split) {
      message = CPScriptCommand(command, CPScriptCommand::SplitParams(params));
      split = true;
    }
    script->PushCommand(message);
  }
}

void CPScriptManager::SendCommandByObject(CPSmartPtr<CPLuaScript> script, const std::string& command,
                                          const std::string& params) {
  // Static, so it needs no manager; a null or stopped script gets nothing.
  if (script && script->IsRunning())
    script->PushCommand(CPScriptCommand(command, CPScriptCommand::SplitParams(params)));
}
