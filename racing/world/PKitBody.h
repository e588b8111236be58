// A body of the physics kit as the engine's game objects move it: the
// physics holder of a racing object keeps one of these in its rigid or
// animated slot, and the racing code reaches the kit body behind it for
// what the engine's seam does not offer (forces, velocities).
#pragma once

#include "engine/scene/PPhysicData.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/physics/Physics.h"

class CPKitBody : public CPPhysicBody {
 public:
  // Keeps the body without owning it: the simulator frees it.
  explicit CPKitBody(phys::Body* body) : m_pBody(body) {}

  void SetPosition(const gfx::D3DXVECTOR3& position) override {
    m_pBody->SetPos(phys::Vec3{position.x, position.y, position.z, 0.0f});
  }
  void SetRotation(const gfx::D3DXQUATERNION& rotation) override {
    m_pBody->SetRotation(phys::Quat{rotation.x, rotation.y, rotation.z, rotation.w});
  }
  bool IsActive() const override { return m_pBody->IsActive(); }
  void SetActive(bool active) override { m_pBody->Active(active); }

  phys::Body* GetBody() const { return m_pBody; }
  // Null for an animated body.
  phys::RigidBody* GetRigidBody() const { return m_pBody->AsRigidBody(); }

  // The kit's rigid body behind a holder's rigid slot, or null.
  static phys::RigidBody* RigidBodyOf(const CPPhysicData* data) {
    const auto* body = data ? dynamic_cast<const CPKitBody*>(data->rigidBody) : nullptr;
    return body ? body->GetRigidBody() : nullptr;
  }

 private:
  phys::Body* m_pBody;
};
