// The physical description's operations that call the physics kit.
#include "racing/physics/PPhysicData.h"

#include <algorithm>
#include <cmath>

#include "engine/core/PGameObject.h"
#include "engine/core/PSmartPtr.h"
#include "racing/world/PPhysicWorld.h"

void CPPhysicData::CreateBody() {
  phys::RigidBody* body = CPKitBody::RigidBodyOf(this);
  if (!body) return;
  const SPPhysicGeometry& shape = m_MassShape;
  // The kit takes only positive masses: a shape of mass 0 or below (or not a
  // number) leaves the body its own mass and inertia.
  if (shape.mass > 0.0f && std::isfinite(shape.mass)) {
    if (shape.kind == PHYSIC_BOX)
      body->SetInertiaTensor(phys::BoxInertiaTensor(
          phys::Vec3{shape.size[0], shape.size[2], shape.size[1], 0.0f}, shape.mass));
    else if (shape.kind == PHYSIC_CYLINDER)
      body->SetInertiaTensor(phys::CylinderInertiaTensor(shape.diameter, shape.size[1], shape.mass));
    body->SetMass(shape.mass);
  }
  if (m_pOwner) {
    const gfx::D3DXVECTOR3& p = m_pOwner->GetPosition();
    body->SetPos(phys::Vec3{p.x, p.y, p.z, 0.0f});
    gfx::D3DXQUATERNION q = m_pOwner->GetRotation();
    gfx::D3DXQuaternionNormalize(&q, &q);
    body->SetRotation(phys::Quat{q.x, q.y, q.z, q.w});
  }
  if (controllerRequested && !controller) controller = body->AddController(this, 1);
  body->UpdateBoundingInfo();
  // Until its first step the body would seem to touch no level triangle,
  // and a racer updated before that step would be taken for one off the
  // road and respawned.
  if (CPPhysicWorld* world = GetRacePhysicWorld()) {
    float reach = 1.0f;
    for (float size : shape.size)
      if (std::isfinite(size)) reach = std::max(reach, 0.5f * std::fabs(size));
    world->GatherContacts(body, reach);
  }
}

void CPPhysicData::RetireBody() {
  if (!rigidBody && !animatedBody) return;
  CPPhysicWorld* world = GetRacePhysicWorld();
  if (!world) return;
  CPSmartPtr<CPPhysicData> keep = this;
  world->RetireBody(this);
}
