#include "engine/core/PObject.h"

#include <cstdint>
#include <unordered_set>

#include "engine/kernel/PGarbage.h"

namespace {

// Every engine object in existence, by disguised address. Never destroyed, so
// objects that go at program exit can still leave it. The addresses are kept
// inverted: a plain pointer here would make every leaked object look reachable
// to the leak checker.
std::unordered_set<std::uintptr_t>& LiveObjects() {
  static auto* live = new std::unordered_set<std::uintptr_t>();
  return *live;
}

std::uintptr_t Disguised(const void* address) {
  return ~reinterpret_cast<std::uintptr_t>(address);
}

}  // namespace

CPObject::CPObject() {
  LiveObjects().insert(Disguised(this));
}

CPObject::CPObject(const CPObject&) {
  LiveObjects().insert(Disguised(this));
}

CPObject::~CPObject() {
  LiveObjects().erase(Disguised(this));
}

bool CPObject::IsLive(const void* address) {
  return address != nullptr && LiveObjects().count(Disguised(address)) != 0;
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
