// The physics holder of a launcher game object: the mass shape and the
// collision geometry records the object readers fill, the active flag, the
// slots of the object's rigid and animated bodies, the controller, the
// override motion and the level triangles that touch the object. The bodies
// themselves belong to the racing world's physics layer; the engine reaches
// them only through CPPhysicBody and never frees them.
//
// The engine never calls the physics kit: CreateBody and RetireBody, which
// do, are defined with the racing world (racing/physics/PPhysicData.cpp) and
// called only from there. The holder is also the kit's controller callback of
// its own body (ControllerStep), which reaches the body through CPPhysicBody.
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
// The kit's controller interface and handle types only: nothing here calls
// the kit.
#include "platform/physics/Physics.h"

class CPGameObject;

// A body of the physics layer as the game object moves it.
class CPPhysicBody {
 public:
  virtual ~CPPhysicBody() = default;
  virtual void SetPosition(const gfx::D3DXVECTOR3& position) = 0;
  virtual void SetRotation(const gfx::D3DXQUATERNION& rotation) = 0;
  virtual bool IsActive() const = 0;
  virtual void SetActive(bool active) = 0;
  // The motion a holder's override imposes; a body that cannot be pushed
  // (an animated one) keeps its own.
  virtual void SetMotion(const gfx::D3DXVECTOR3& angularMomentum, const gfx::D3DXVECTOR3& velocity) {
    (void)angularMomentum;
    (void)velocity;
  }
};

enum EPhysicGeometryKind : int32_t { PHYSIC_BOX = 0, PHYSIC_CYLINDER = 1 };

// One collision geometry, or the mass shape.
struct SPPhysicGeometry {
  int32_t kind = PHYSIC_BOX;
  // The kit geometry the collision world made for the record; null until then.
  phys::Geometry* geometry = nullptr;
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

class CPPhysicData : public CPObject, public phys::ControllerCallback {
 public:
  static constexpr float kCylinderSide = 5.0f;
  static constexpr int32_t kMaxContacts = 1000;

  // Keeps the owner without a reference.
  explicit CPPhysicData(CPGameObject* owner);
  // The bodies leave the simulation and forget their owner (through every
  // live collision world), so no report or controller call reaches a freed
  // holder.
  ~CPPhysicData() override;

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
  // Takes the mass shape and the geometry records of another holder (not
  // their kit geometries, which belong to the other holder's body).
  void CopySettingsFrom(const CPPhysicData& other);

  // Racing world only (defined in racing/physics/PPhysicData.cpp):
  // finishes the rigid body from the mass shape and the owner's placement
  // (inertia, mass, pose, the requested controller, bounds, and the level
  // triangles where it stands); nothing without a rigid body.
  void CreateBody();
  // Parks the body below the level in the collision world's retired list and
  // empties its slot; nothing without a body.
  void RetireBody();

  // The kit's call once per step of a body whose controller was requested:
  // imposes the override motion while it is on.
  void ControllerStep(phys::Controller* controller, float timeStep) override;

  // The divisor every mass goes through.
  static float MassDivisor();

  CPGameObject* GetOwner() const { return m_pOwner; }
  const SPPhysicGeometry& GetMassShape() const { return m_MassShape; }
  const std::vector<SPPhysicGeometry>& GetGeometries() const { return m_Geometries; }
  // The collision world stores the kit geometry of each record here.
  std::vector<SPPhysicGeometry>& GetGeometries() { return m_Geometries; }
  int32_t GetContactCount() const { return m_nContactCount; }
  const int32_t* GetContactTriangles() const { return m_ContactTriangles; }
  // The terrain query refills the list in place (no allocation inside the
  // simulator's step); the count is kept within the list.
  int32_t* ContactTriangleBuffer() { return m_ContactTriangles; }
  void SetContactCount(int32_t count);

  // The kit's controller of this holder; null until CreateBody registers one.
  phys::Controller* controller = nullptr;
  // Set by the physics layer when it builds the bodies; not owned.
  CPPhysicBody* animatedBody = nullptr;
  CPPhysicBody* rigidBody = nullptr;
  // CreateBody registers this holder as its body's controller only when
  // asked to; nothing in the racing world asks.
  bool controllerRequested = false;
  // The motion ControllerStep imposes while overrideOn is set.
  gfx::D3DXVECTOR3 overrideAngularMomentum{0, 0, 0};
  gfx::D3DXVECTOR3 overrideVelocity{0, 0, 0};
  bool overrideOn = false;
  // Whether the body takes part in the simulation.
  bool active = false;
  // The collision world makes a rigid particle (a body that never turns)
  // instead of a rigid body.
  bool particle = false;

 private:
  void AddGeometry(int32_t kind, const gfx::D3DXVECTOR3& position, const gfx::D3DXQUATERNION& rotation,
                   const float (&size)[3], float mass);

  CPGameObject* m_pOwner;
  std::vector<SPPhysicGeometry> m_Geometries;
  int32_t m_ContactTriangles[kMaxContacts] = {};
  int32_t m_nContactCount = 0;
  int32_t m_nControllerSteps = 0;
  SPPhysicGeometry m_MassShape;
};
