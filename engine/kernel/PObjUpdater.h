// The callback task: calls a member function of a target object once per
// pass. It holds no reference to its target: whoever created the updater
// marks it dead or drops it before the target goes away.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/kernel/PTask.h"

class CPObjUpdater : public CPTask {
 public:
  // Calls target->function() in every Update; the function's result, if any,
  // is ignored. A null target or function makes Update do nothing.
  template <class T, class R>
  void SetCallback(T* target, R (T::*function)()) {
    m_pTarget = target;
    if (target && function) {
      m_fnCallback = [target, function] { (target->*function)(); };
    } else {
      m_fnCallback = nullptr;
    }
  }
  void SetKind(int32_t kind) { m_nKind = kind; }
  const void* GetTarget() const { return m_pTarget; }

  int GetSize() const override;
  std::string GetDescription() const override { return "CPObjUpdater"; }
  void Update() override;
  int32_t GetTaskType() const override { return m_nKind; }

 private:
  int32_t m_nKind = 0;
  const void* m_pTarget = nullptr;
  std::function<void()> m_fnCallback;
};
