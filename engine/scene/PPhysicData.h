// The physics holder of a launcher game object, engine side: the mass shape
// and the collision geometry records the object readers fill, the active
// flag, and the slots of the object's rigid and animated bodies. The bodies
// themselves belong to the racing world's physics layer; the engine reaches
// them only through CPPhysicBody and never frees them.
//
// Masses are divided by the setting "statistic" (0 by default and always
// written back as 0): a divisor of 0 or less counts as 1, so no mass becomes
// infinite or changes sign by a setting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PObject.h"
#include "platform/gfx/D3DX9Math.h"

class CPGameObject;

// A body of the physics layer as the game object moves it.
class CPPhysicBody {
 public:
  virtual ~CPPhysicBody() = default;
  virtual void SetPosition(const gfx::D3DXVECTOR3& position) = 0;
  virtual void SetRotation(const gfx::D3DXQUATERNION& rotation) = 0;
  virtual bool IsActive() const = 0;
  virtual void SetActive(bool active) = 0;
};

enum EPhysicGeometryKind : int32_t { PHYSIC_BOX = 0, PHYSIC_CYLINDER = 1 };

// One collision geometry, or the mass shape.
struct SPPhysicGeometry {
  int32_t kind = PHYSIC_BOX;
  // In the owner's frame.
  gfx::D3DXVECTOR3 position{0, 0, 0};
  gfx::D3DXQUATERNION rotation{0, 0, 0, 1};
  // A box's three full edge lengths; a cylinder's (5, height, 5).
  float size[3] = {0, 0, 0};
  // Cylinders only.
  float diameter = 0.0f;
  // Already divided by the mass divisor.
  float mass = 0.0f;
};

class CPPhysicData : public CPObject {
 public:
  static constexpr float kCylinderSide = 5.0f;

  // Keeps the owner without a reference.
  explicit CPPhysicData(CPGameObject* owner);

  int GetSize() const override { return 4200; }
  std::string GetDescription() const override { return "CPPhysicData"; }

  // The mass shape becomes a box of size (b, a, c) with the divided mass;
  // the contact count goes back to 0.
  void SetMassParams(float a, float b, float c, float mass);
  void AddBox(const gfx::D3DXVECTOR3& position, const gfx::D3DXQUATERNION& rotation, float a, float b,
              float c, float mass);
  void AddCylinder(const gfx::D3DXVECTOR3& position, const gfx::D3DXQUATERNION& rotation, float diameter,
                   float height, float mass);
  // Moves or turns the rigid body when there is one, else the animated body.
  void SetBodyPosition(const gfx::D3DXVECTOR3& position);
  void SetBodyRotation(const gfx::D3DXQUATERNION& rotation);
  // Takes the mass shape and the geometry records of another holder.
  void CopySettingsFrom(const CPPhysicData& other);

  // The divisor every mass goes through.
  static float MassDivisor();

  CPGameObject* GetOwner() const { return m_pOwner; }
  const SPPhysicGeometry& GetMassShape() const { return m_MassShape; }
  const std::vector<SPPhysicGeometry>& GetGeometries() const { return m_Geometries; }
  int32_t GetContactCount() const { return m_nContactCount; }

  // Set by the physics layer when it builds the bodies; not owned.
  CPPhysicBody* rigidBody = nullptr;
  CPPhysicBody* animatedBody = nullptr;
  // Whether the body takes part in the simulation.
  bool active = false;

 private:
  void AddGeometry(int32_t kind, const gfx::D3DXVECTOR3& position, const gfx::D3DXQUATERNION& rotation,
                   const float (&size)[3], float mass);

  CPGameObject* m_pOwner;
  SPPhysicGeometry m_MassShape;
  std::vector<SPPhysicGeometry> m_Geometries;
  int32_t m_nContactCount = 0;
  int32_t m_nControllerSteps = 0;
};
