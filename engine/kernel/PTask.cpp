/*
 * Start arms a task only once; Stop marks it dead and no longer running.
 */
#include "engine/kernel/PTask.h"

bool CPTask::Start() {
  if (m_bRunning) return false;
  m_bDead = false;
  m_bRunning = true;
  return true;
}

void CPTask::Stop() {
  m_bDead = true;
  m_bRunning = false;
}

void CPTask::Clone(CPSmartPtr<CPTask>* out) const {
  if (out) *out = nullptr;
}
