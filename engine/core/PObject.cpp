#include "engine/core/PObject.h"

#include "engine/kernel/PGarbage.h"

void CPObject::AddRef() {
  ++m_nRefCount;
}

void CPObject::Release() {
  --m_nRefCount;
  if (!m_bQueued && m_nRefCount <= 0) {
    m_bQueued = true;
    g_PendingDeletes.push_back(this);
  }
}
