// The engine's side of the racing level's physics world, reached through
// GetPhysicWorld(): the set of game objects it simulates, their removal, and
// the ground height that splines drop their points to. The racing world's
// physics layer derives from it, sets the global pointer by constructing it
// and adds what the simulation needs.
#pragma once

#include <unordered_map>

#include "engine/core/PSmartPtr.h"
#include "platform/gfx/D3DX9Math.h"

class CPGameObject;
class CPPhysicData;

class CPPhysicWorldBase;
extern CPPhysicWorldBase* g_pPhysicWorld;
inline CPPhysicWorldBase* GetPhysicWorld() {
  return g_pPhysicWorld;
}

class CPPhysicWorldBase {
 public:
  // Sets the global pointer.
  CPPhysicWorldBase();
  // Clears the global pointer and lets the objects go.
  virtual ~CPPhysicWorldBase();
  CPPhysicWorldBase(const CPPhysicWorldBase&) = delete;
  CPPhysicWorldBase& operator=(const CPPhysicWorldBase&) = delete;

  // The world holds a reference on every object it simulates.
  virtual void AddObject(CPGameObject* object);
  // Out of the set; its holder goes inactive, and the body (the animated
  // one when there is one, else the rigid one) is switched off when it is
  // still on.
  virtual void RemoveObject(CPGameObject* object);
  bool Contains(const CPGameObject* object) const;
  size_t GetObjectCount() const { return m_Objects.size(); }

  // The height of the ground near the point; 0 where there is none.
  virtual float GetGroundHeight(const gfx::D3DXVECTOR3& point) const = 0;

  // A holder is dying: each live world takes its bodies out of the
  // simulation and forgets the holder (a holder's bodies may come from a
  // world other than the current one while a level is being replaced).
  static void ForgetHolderEverywhere(CPPhysicData* holder);
  virtual void ForgetHolder(CPPhysicData* holder) { (void)holder; }

 protected:
  std::unordered_map<const CPGameObject*, CPSmartPtr<CPGameObject>> m_Objects;
};
