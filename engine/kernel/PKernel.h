// The kernel: the task manager of both programs and the game's main loop.
//
// Active tasks run once per pass in ascending priority (equal priorities in
// the order they were added); suspended tasks wait on a second list. Each pass
// handles at most one window message, runs the tasks while the application is
// active, stops and unlinks dead tasks, and ends by freeing the engine objects
// released during the pass.
#pragma once

#include <list>

#include "engine/core/PSmartPtr.h"
#include "engine/kernel/PTask.h"
#include "platform/win/Messages.h"

// True while the game window is active; written by the window procedure.
// While it is false no task runs and the frame time is 0.
extern bool g_AppActive;

class CPKernel;
extern CPKernel* g_pKernel;

class CPKernel {
 public:
  using TaskList = std::list<CPSmartPtr<CPTask>>;

  CPKernel();
  CPKernel(const CPKernel&) = delete;
  CPKernel& operator=(const CPKernel&) = delete;
  // Releases the suspended tasks, then the active ones.
  virtual ~CPKernel();

  // The main window and the module instance, stored once the window exists.
  void SetWindow(win::HWND window, win::HINSTANCE instance);
  win::HWND GetWindow() const { return m_hWindow; }
  win::HINSTANCE GetInstance() const { return m_hInstance; }

  // Starts the task and lists it behind every task of lower or equal
  // priority. False for a null task or one whose Start refuses.
  bool AddTask(const CPSmartPtr<CPTask>& task);
  // Moves an active task to the suspended list (OnSuspend first); a task
  // that is not active is left alone.
  void SuspendTask(const CPSmartPtr<CPTask>& task);
  // Moves a suspended task back by its priority (OnResume first, no Start);
  // a task that is not suspended is left alone.
  void ResumeTask(const CPSmartPtr<CPTask>& task);
  // Marks every active task dead; suspended tasks are not touched.
  void KillAllTasks();

  // The main loop: runs passes until the loop ends, then FinishLoop.
  void Execute();
  // One pass of the loop; false when the loop has ended. The loop ends when
  // the active list is empty (while active, or once the quit message came),
  // or when the quit message comes while the application is inactive.
  bool RunPass();
  // What follows the loop: the material cache forgets the frame it queued,
  // the settings go back to "config.cfg", and the configuration registry
  // drops its value bindings.
  void FinishLoop();

  // The lists, for inspection. During a pass an active entry removed in the
  // middle of the walk stays as an empty entry until the walk ends.
  const TaskList& GetActiveTasks() const { return m_activeTasks; }
  const TaskList& GetSuspendedTasks() const { return m_suspendedTasks; }

 private:
  void InsertByPriority(const CPSmartPtr<CPTask>& task);
  // Removes every entry of the task; true when there was one.
  bool RemoveActive(const CPTask* task);
  // Runs the active list once: dead tasks are stopped and unlinked; the
  // others are updated unless `update` is false.
  void WalkActiveTasks(bool update);
  bool HasActiveTasks() const;
  void PumpOneMessage();

  win::HWND m_hWindow = nullptr;
  win::HINSTANCE m_hInstance = nullptr;
  TaskList m_activeTasks;
  TaskList m_suspendedTasks;
  bool m_bWalking = false;
  bool m_bQuit = false;
};
