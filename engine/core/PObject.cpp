#include "engine/core/PObject.h"

#include <unordered_set>

#include "engine/kernel/PGarbage.h"

namespace {

// Every engine object in existence. Never destroyed, so objects that go at
// program exit can still leave it.
std::unordered_set<const void*>& LiveObjects() {
  static auto* live = new std::unordered_set<const void*>();
  return *live;
}

}  // namespace

CPObject::CPObject() {
  LiveObjects().insert(this);
}

CPObject::CPObject(const CPObject&) {
  LiveObjects().insert(this);
}

CPObject::~CPObject() {
  LiveObjects().erase(this);
}

bool CPObject::IsLive(const void* address) {
  return address != nullptr && LiveObjects().count(address) != 0;
}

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
