// The script task: one Lua script of the script list running as a kernel
// task. The task owns a Lua state with the standard libraries and the host
// functions, and one coroutine that runs the script's main chunk. Every
// kernel pass resumes the coroutine once; the script runs until it calls
// "Update" (which yields 7: go on next pass) or ends. A script that yields
// anything else, returns, or fails is finished and does nothing more; a
// failure is reported and also marks the task dead, so the kernel unlinks it.
//
// Commands sent to the script (engine/script/PScriptManager.h) wait in its
// queue: new ones at the front, the oldest at the back, so the script reads
// them in sending order through SetNextCommand and the current command.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/kernel/PTask.h"
#include "engine/script/PScriptCommand.h"
#include "platform/win/WinTypes.h"

struct lua_State;

class CPLuaScript : public CPTask {
 public:
  CPLuaScript();
  // Closes the Lua state, which frees the coroutine.
  ~CPLuaScript() override;

  // Reads "Data\Scripts\<name>.lua", builds a new Lua state (replacing an
  // old one) and compiles the script into its coroutine. Returns the data
  // file's result: negative when the file cannot be read (nothing changes
  // then, apart from the stored name), else 0, also for a script that does
  // not compile (the error is reported and the script fails in its first
  // pass).
  HRESULT Load(const std::string& name);

  int GetSize() const override;
  // "CPLuaScript-<name>".
  std::string GetDescription() const override;
  // Refuses a running script; otherwise clears finished and starts the task.
  bool Start() override;
  // One step of the script (see the class comment).
  void Update() override;
  int32_t GetTaskType() const override { return m_nKind; }
  // The kind (TASK_LEVEL, TASK_INTERFACE, TASK_SYSTEM); 0 until set.
  void SetTaskType(int32_t kind) { m_nKind = kind; }

  const std::string& GetName() const { return m_sName; }
  bool IsFinished() const { return m_bFinished; }
  // The Lua state and the script's coroutine, or null before a good Load.
  lua_State* GetState() const { return m_pState; }
  lua_State* GetThread() const { return m_pThread; }

  // Queues a copy of the command at the front, whether or not the script
  // runs (the senders check that). The current command stays current.
  void PushCommand(const CPScriptCommand& command);
  void PushCommand(CPScriptCommand&& command);
  // Moves to the next command: drops the current one (the back of the
  // queue) and makes the new back current. False when there is none; an
  // empty queue leaves everything as it is.
  bool SetNextCommand();
  // The current command's name and parameters, or null when no command is
  // current.
  const std::string* GetCurrentCommand() const;
  const std::vector<std::string>* GetCurrentParams() const;
  const std::deque<CPScriptCommand>& GetQueue() const { return m_Queue; }

 private:
  void CloseState();
  void BuildState();
  void Step();
  // Reports a script error and ends the script: finished and dead.
  void Fail(const char* message);

  int32_t m_nKind = 0;
  std::string m_sName;
  lua_State* m_pState = nullptr;
  lua_State* m_pThread = nullptr;
  std::vector<char> m_Source;
  bool m_bFinished = true;
  // Whether the coroutine was compiled from the source, and whether it has
  // been resumed since.
  bool m_bCompiled = false;
  bool m_bResumed = false;
  std::deque<CPScriptCommand> m_Queue;
  bool m_bHasCurrent = false;
};
