#include "engine/scene/PPhysicWorldBase.h"

#include "engine/core/PGameObject.h"
#include "engine/scene/PPhysicData.h"

CPPhysicWorldBase* g_pPhysicWorld = nullptr;

CPPhysicWorldBase::CPPhysicWorldBase() {
  g_pPhysicWorld = this;
}

CPPhysicWorldBase::~CPPhysicWorldBase() {
  if (g_pPhysicWorld == this) g_pPhysicWorld = nullptr;
}

void CPPhysicWorldBase::AddObject(CPGameObject* object) {
  if (object) m_Objects[object] = object;
}

void CPPhysicWorldBase::RemoveObject(CPGameObject* object) {
  if (!object) return;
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
