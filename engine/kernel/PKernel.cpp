#include "engine/kernel/PKernel.h"

#include <algorithm>

#include "engine/config/PConfig.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"

bool g_AppActive = true;
CPKernel* g_pKernel = nullptr;

CPKernel::CPKernel() {
  g_pKernel = this;
}

CPKernel::~CPKernel() {
  m_suspendedTasks.clear();
  m_activeTasks.clear();
  if (g_pKernel == this) g_pKernel = nullptr;
}

void CPKernel::SetWindow(win::HWND window, win::HINSTANCE instance) {
  m_hWindow = window;
  m_hInstance = instance;
}

bool CPKernel::AddTask(const CPSmartPtr<CPTask>& task) {
  if (!task) return false;
  if (!task->Start()) return false;
  InsertByPriority(task);
  return true;
}

void CPKernel::InsertByPriority(const CPSmartPtr<CPTask>& task) {
  const int32_t priority = task->GetPriority();
  // Entries emptied during a walk are skipped: they no longer order anything.
  auto it = std::find_if(m_activeTasks.begin(), m_activeTasks.end(), [priority](const CPSmartPtr<CPTask>& t) {
    return t && t->GetPriority() > priority;
  });
  m_activeTasks.insert(it, task);
}

bool CPKernel::RemoveActive(const CPTask* task) {
  bool found = false;
  for (auto it = m_activeTasks.begin(); it != m_activeTasks.end();) {
    if (it->Get() != task) {
      ++it;
      continue;
    }
    found = true;
    if (m_bWalking) {
      // The walk may stand on this entry: empty it now, erase it afterwards.
      *it = nullptr;
      ++it;
    } else {
      it = m_activeTasks.erase(it);
    }
  }
  return found;
}

void CPKernel::SuspendTask(const CPSmartPtr<CPTask>& task) {
  if (!task) return;
  const auto isTask = [&](const CPSmartPtr<CPTask>& t) { return t.Get() == task.Get(); };
  if (std::none_of(m_activeTasks.begin(), m_activeTasks.end(), isTask)) return;
  task->OnSuspend();
  RemoveActive(task.Get());
  m_suspendedTasks.push_back(task);
}

void CPKernel::ResumeTask(const CPSmartPtr<CPTask>& task) {
  if (!task) return;
  const auto isTask = [&](const CPSmartPtr<CPTask>& t) { return t.Get() == task.Get(); };
  if (std::none_of(m_suspendedTasks.begin(), m_suspendedTasks.end(), isTask)) return;
  task->OnResume();
  m_suspendedTasks.remove_if(isTask);
  InsertByPriority(task);
}

void CPKernel::KillAllTasks() {
  for (const CPSmartPtr<CPTask>& task : m_activeTasks) {
    if (task) task->Kill();
  }
}

bool CPKernel::HasActiveTasks() const {
  return std::any_of(m_activeTasks.begin(), m_activeTasks.end(),
                     [](const CPSmartPtr<CPTask>& t) { return static_cast<bool>(t); });
}

void CPKernel::WalkActiveTasks(bool update) {
  const bool outerWalk = m_bWalking;
  m_bWalking = true;
  // The next entry is found only after the current task has run, so a task it
  // inserts right behind itself runs in this same pass. Entries are never
  // erased during the walk, so the iterator stays valid whatever the task does.
  for (auto it = m_activeTasks.begin(); it != m_activeTasks.end(); ++it) {
    // A task unlinked while it runs stays allocated until the collection at
    // the end of the pass, so the raw pointer is safe for the whole call.
    CPTask* task = it->Get();
    if (!task) continue;
    if (task->IsDead()) {
      task->Stop();
      *it = nullptr;
    } else if (update) {
      task->Update();
    }
  }
  m_bWalking = outerWalk;
  if (!m_bWalking) m_activeTasks.remove_if([](const CPSmartPtr<CPTask>& t) { return !t; });
}

void CPKernel::PumpOneMessage() {
  win::MSG msg;
  if (!win::PeekMessage(&msg, nullptr, 0, 0, win::PM_NOREMOVE)) return;
  const BOOL got = win::GetMessage(&msg, nullptr, 0, 0);
  if (got == -1) return;
  if (got == 0) m_bQuit = true;
  win::TranslateMessage(&msg);
  win::DispatchMessage(&msg);
}

bool CPKernel::RunPass() {
  if (m_bQuit && !HasActiveTasks()) return false;
  if (!m_bQuit) PumpOneMessage();

  if (g_AppActive) {
    if (!HasActiveTasks()) return false;
    WalkActiveTasks(true);
    CollectGarbage();
    return true;
  }

  g_FrameDelta = 0.0f;
  if (m_bQuit) {
    // Once the quit message has come no message is handled again, so nothing
    // can make the application active any more: close the way an active pass
    // would (stop and unlink the dead tasks, run none) and leave the loop.
    WalkActiveTasks(false);
    CollectGarbage();
    return false;
  }
  CollectGarbage();
  return true;
}

void CPKernel::Execute() {
  m_bQuit = false;
  while (RunPass()) {
  }
  FinishLoop();
}

void CPKernel::FinishLoop() {
  if (g_pMaterialManager) g_pMaterialManager->ClearFrame();
  SaveConfigFile();
  if (g_pConfig) g_pConfig->ReleaseBindings();
}
