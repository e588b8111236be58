#include "engine/render/PDeviceResource.h"

namespace {

struct ResourceList {
  std::list<CPDeviceResource*> entries;
  // The entry the broadcast calls next; moved on when that resource goes.
  std::list<CPDeviceResource*>::iterator next = entries.end();
};

// Made on first use and never destroyed, so resources that outlive the
// program's other globals still find it.
ResourceList& List() {
  static ResourceList* list = new ResourceList;
  return *list;
}

template <class Call>
void Broadcast(Call call) {
  ResourceList& list = List();
  for (auto it = list.entries.begin(); it != list.entries.end(); it = list.next) {
    list.next = std::next(it);
    call(**it);
  }
  list.next = list.entries.end();
}

}  // namespace

CPDeviceResource::CPDeviceResource() : m_Entry(List().entries.insert(List().entries.end(), this)) {}

CPDeviceResource::CPDeviceResource(const CPDeviceResource&) : CPDeviceResource() {}

CPDeviceResource::~CPDeviceResource() {
  ResourceList& list = List();
  if (list.next == m_Entry) ++list.next;
  list.entries.erase(m_Entry);
}

void LoseAllDeviceResources() {
  Broadcast([](CPDeviceResource& r) { r.OnLostDevice(); });
}

void ResetAllDeviceResources() {
  Broadcast([](CPDeviceResource& r) { r.OnResetDevice(); });
}

size_t CountDeviceResources() {
  return List().entries.size();
}
