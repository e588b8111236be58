// What a launcher game object of kind 4 needs of its particle system: a
// kernel task that can be cloned and given an owner. The particle systems of
// the racing world's effects derive from it, and their spawner hands out the
// flames that CPGameObject::StartFlame hangs under an object.
#pragma once

#include <cstdint>

#include "engine/core/PSmartPtr.h"
#include "engine/kernel/PTask.h"

class CPGameObject;

class CPParticleSystemBase : public CPTask {
 public:
  // The object whose placement the system follows; not owned.
  virtual void SetOwner(CPGameObject* owner) = 0;
  // A new system with this one's settings, not running, without owner.
  virtual CPSmartPtr<CPParticleSystemBase> CloneSystem() const = 0;
};

// Where StartFlame finds its flames: set by the racing world's effect
// spawner while it exists, null otherwise (objects then start no flame).
class CPFlameSource {
 public:
  virtual ~CPFlameSource() = default;
  // A new flame particle system of the type, not running, or null.
  virtual CPSmartPtr<CPParticleSystemBase> CloneFlame(int32_t flameType) = 0;
};
extern CPFlameSource* g_pFlameSource;
