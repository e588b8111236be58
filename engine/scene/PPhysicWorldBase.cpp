/*
 * Keeps a list of every live physics world and points the global at the most recently constructed
 * one, so a dying holder can be forgotten by all of them. Each world also keeps the objects it
 * simulates, with a reference on each.
 */
#include "engine/scene/PPhysicWorldBase.h"

#include "engine/core/PGameObject.h"
#include "engine/scene/PPhysicData.h"

#include <algorithm>
#include <vector>

CPPhysicWorldBase* g_pPhysicWorld = nullptr;

namespace {

std::vector<CPPhysicWorldBase*>& LiveWorlds() {
  static std::vector<CPPhysicWorldBase*> worlds;
  return worlds;
}

}  // namespace

CPPhysicWorldBase::CPPhysicWorldBase() {
  g_pPhysicWorld = this;
  LiveWorlds().push_back(this);
}

CPPhysicWorldBase::~CPPhysicWorldBase() {
  if (g_pPhysicWorld == this) g_pPhysicWorld = nullptr;
  auto& worlds = LiveWorlds();
  worlds.erase(std::remove(worlds.begin(), worlds.end(), this), worlds.end());
}

void CPPhysicWorldBase::ForgetHolderEverywhere(CPPhysicData* holder) {
  for (CPPhysicWorldBase* world : LiveWorlds()) world->ForgetHolder(holder);
}

void CPPhysicWorldBase::AddObject(CPGameObject* object) {
  if (object) m_Objects[object] = object;
}

void CPPhysicWorldBase::RemoveObject(CPGameObject* object) {
  if (!object) return;
  // The map may hold the last reference: keep holds the object alive while its holder is read
  // below.
  CPSmartPtr<CPGameObject> keep = object;
  m_Objects.erase(object);
  CPPhysicData* data = object->physicData.Get();
  if (!data) return;
  data->active = false;
  if (CPPhysicBody* body = data->animatedBody ? data->animatedBody : data->rigidBody)
    if (body->IsActive()) body->SetActive(false);
}

bool CPPhysicWorldBase::Contains(const CPGameObject* object) const {
  return m_Objects.count(object) != 0;
}
