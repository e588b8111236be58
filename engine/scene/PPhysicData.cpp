#include "engine/scene/PPhysicData.h"

#include "engine/config/PConfig.h"

CPPhysicData::CPPhysicData(CPGameObject* owner) : m_pOwner(owner) {}

float CPPhysicData::MassDivisor() {
  return cfg::statistic > 0 ? static_cast<float>(cfg::statistic) : 1.0f;
}

void CPPhysicData::SetMassParams(float a, float b, float c, float mass) {
  m_MassShape = SPPhysicGeometry();
  m_MassShape.size[0] = b;
  m_MassShape.size[1] = a;
  m_MassShape.size[2] = c;
  m_MassShape.mass = mass / MassDivisor();
  m_nContactCount = 0;
  m_nControllerSteps = 0;
}

void CPPhysicData::AddBox(const gfx::D3DXVECTOR3& position, const gfx::D3DXQUATERNION& rotation, float a,
                          float b, float c, float mass) {
  SPPhysicGeometry box;
  box.kind = PHYSIC_BOX;
  box.position = position;
  box.rotation = rotation;
  box.size[0] = a;
  box.size[1] = b;
  box.size[2] = c;
  box.mass = mass / MassDivisor();
  m_Geometries.push_back(box);
}

void CPPhysicData::AddCylinder(const gfx::D3DXVECTOR3& position, const gfx::D3DXQUATERNION& rotation,
                               float diameter, float height, float mass) {
  SPPhysicGeometry cylinder;
  cylinder.kind = PHYSIC_CYLINDER;
  cylinder.position = position;
  cylinder.rotation = rotation;
  cylinder.size[0] = kCylinderSide;
  cylinder.size[1] = height;
  cylinder.size[2] = kCylinderSide;
  cylinder.diameter = diameter;
  cylinder.mass = mass / MassDivisor();
  m_Geometries.push_back(cylinder);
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
}
