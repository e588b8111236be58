/*
 * Fills and edits a launcher game object's physics holder. Every mass, whether of the mass shape
 * or of a box or cylinder record, is divided by MassDivisor before it is stored. Moves go to the
 * rigid body first, and the destructor has every live physics world forget the holder.
 */
#include "engine/scene/PPhysicData.h"

#include <algorithm>

#include "engine/config/PConfig.h"
#include "engine/scene/PPhysicWorldBase.h"

CPPhysicData::CPPhysicData(CPGameObject* owner) : m_pOwner(owner) {}

CPPhysicData::~CPPhysicData() {
  // Also a holder whose body was retired: the parked body still names it.
  CPPhysicWorldBase::ForgetHolderEverywhere(this);
}

void CPPhysicData::SetContactCount(int32_t count) {
  // The count stays within the contact buffer: 1500 becomes 1000, and -3 becomes 0.
  m_nContactCount = std::clamp(count, 0, kMaxContacts);
}

// The body comes from rigidBody, not from the controller argument; nothing happens while the
// override is off.
void CPPhysicData::ControllerStep(phys::Controller* /*controller*/, float /*timeStep*/) {
  // The body is the one in this holder's slot, as the engine moves it.
  if (overrideOn && rigidBody) rigidBody->SetMotion(overrideAngularMomentum, overrideVelocity);
}

float CPPhysicData::MassDivisor() {
  // With statistic 4, a mass of 10 is stored as 2.5; with 0 or a negative value it stays 10.
  return cfg::statistic > 0 ? static_cast<float>(cfg::statistic) : 1.0f;
}

void CPPhysicData::SetMassParams(float a, float b, float c, float mass) {
  m_MassShape = SPPhysicGeometry();
  // The first two sides are swapped: SetMassParams(1, 2, 3, m) gives the size (2, 1, 3).
  m_MassShape.size[0] = b;
  m_MassShape.size[1] = a;
  m_MassShape.size[2] = c;
  m_MassShape.mass = mass / MassDivisor();
  m_nContactCount = 0;
  m_nControllerSteps = 0;
}

void CPPhysicData::AddGeometry(int32_t kind, const gfx::D3DXVECTOR3& position,
                               const gfx::D3DXQUATERNION& rotation, const float (&size)[3], float mass) {
  SPPhysicGeometry geometry;
  geometry.kind = kind;
  geometry.position = position;
  geometry.rotation = rotation;
  std::copy(size, size + 3, geometry.size);
  geometry.mass = mass / MassDivisor();
  m_Geometries.push_back(geometry);
}

void CPPhysicData::AddBox(const gfx::D3DXVECTOR3& position, const gfx::D3DXQUATERNION& rotation, float a,
                          float b, float c, float mass) {
  AddGeometry(PHYSIC_BOX, position, rotation, {a, b, c}, mass);
}

void CPPhysicData::AddCylinder(const gfx::D3DXVECTOR3& position, const gfx::D3DXQUATERNION& rotation,
                               float diameter, float height, float mass) {
  AddGeometry(PHYSIC_CYLINDER, position, rotation, {kCylinderSide, height, kCylinderSide}, mass);
  m_Geometries.back().diameter = diameter;
}

void CPPhysicData::SetBodyPosition(const gfx::D3DXVECTOR3& position) {
  if (CPPhysicBody* body = rigidBody ? rigidBody : animatedBody) body->SetPosition(position);
}

void CPPhysicData::SetBodyRotation(const gfx::D3DXQUATERNION& rotation) {
  if (CPPhysicBody* body = rigidBody ? rigidBody : animatedBody) body->SetRotation(rotation);
}

void CPPhysicData::CopySettingsFrom(const CPPhysicData& other) {
  m_MassShape = other.m_MassShape;
  m_Geometries = other.m_Geometries;
  // Kit geometries belong to the other holder's body; nulling them lets the collision world make
  // fresh ones for this holder.
  m_MassShape.geometry = nullptr;
  for (SPPhysicGeometry& geometry : m_Geometries) geometry.geometry = nullptr;
}
