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
  void SetMotion(const gfx::D3DXVECTOR3& angularMomentum, const gfx::D3DXVECTOR3& velocity) override {
    if (phys::RigidBody* rigid = GetRigidBody()) {
      rigid->SetAngularMomentum(phys::Vec3{angularMomentum.x, angularMomentum.y, angularMomentum.z, 0.0f});
      rigid->SetVelocity(phys::Vec3{velocity.x, velocity.y, velocity.z, 0.0f});
    }
  }

  phys::Body* GetBody() const { return m_pBody; }
  // Null for an animated body.
  phys::RigidBody* GetRigidBody() const { return m_pBody->AsRigidBody(); }

  // The kit's rigid body behind a holder's rigid slot, or null.
  static phys::RigidBody* RigidBodyOf(const CPPhysicData* data) {
    const auto* body = data ? dynamic_cast<const CPKitBody*>(data->rigidBody) : nullptr;
    return body ? body->GetRigidBody() : nullptr;
  }
  // The kit's animated body behind a holder's animated slot, or null.
  static phys::AnimatedBody* AnimatedBodyOf(const CPPhysicData* data) {
    const auto* body = data ? dynamic_cast<const CPKitBody*>(data->animatedBody) : nullptr;
    return body ? body->m_pBody->AsAnimatedBody() : nullptr;
  }

  // The holder whose slot holds this body; null once retired or when the
  // holder died.
  CPPhysicData* GetHolder() const { return m_pHolder; }
  void SetHolder(CPPhysicData* holder) { m_pHolder = holder; }

 private:
  phys::Body* m_pBody;
  CPPhysicData* m_pHolder = nullptr;
};
