// The task: an engine object that the kernel runs once per pass, in order of
// priority (lower first).
#pragma once

#include <cstdint>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"

// Kinds of task, as GetTaskType returns them.
enum ETaskType : int32_t {
  TASK_LEVEL = 1,
  TASK_INTERFACE = 2,
  TASK_SYSTEM = 3,
};

class CPTask : public CPObject {
 public:
  static constexpr int32_t kDefaultPriority = 5000;

  // Called once by the kernel when the task is added; false refuses the task.
  // The base refuses a task that is running, else clears dead and runs it.
  virtual bool Start();
  // Called when the kernel moves the task to its suspended list.
  virtual void OnSuspend() {}
  // The task's work for one pass.
  virtual void Update() = 0;
  // Called when the kernel moves the task back to its active list.
  virtual void OnResume() {}
  // Called by the kernel just before it unlinks a dead task.
  virtual void Stop();
  virtual int32_t GetTaskType() const = 0;
  // A new task copied from this one, or null when the class cannot be copied.
  virtual void Clone(CPSmartPtr<CPTask>* out) const;

  bool IsRunning() const { return m_bRunning; }
  bool IsDead() const { return m_bDead; }
  // Marks the task dead: the kernel stops and unlinks it in its next pass.
  void Kill() { m_bDead = true; }
  int32_t GetPriority() const { return m_nPriority; }
  void SetPriority(int32_t priority) { m_nPriority = priority; }

 protected:
  bool m_bRunning = false;
  bool m_bDead = false;
  int32_t m_nPriority = kDefaultPriority;
};
