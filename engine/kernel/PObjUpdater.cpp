/*
 * Runs the stored callback once per kernel pass, when one is set.
 */
#include "engine/kernel/PObjUpdater.h"

#include "engine/core/PProgram.h"

int CPObjUpdater::GetSize() const {
  return IsLauncher() ? 32 : 40;
}

void CPObjUpdater::Update() {
  if (m_fnCallback) m_fnCallback();
}
