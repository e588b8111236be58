// The vehicle model of one racer: up to eight wheels, each with a downward
// ray sensor on the racer's rigid body and a visible wheel object, the drive
// and steering inputs, nitro, the hand brake, the brake and reverse lights,
// the engine, nitro and skid sounds and the dust of sliding wheels.
//
// The racer owns the car through its car slot; the car keeps a plain pointer
// back. The body is the kit rigid body of the racer's physical description,
// built by the collision world before the car; the car is that body's
// controller, and its ControllerStep makes the whole motion: suspension,
// grip and drive per wheel, rolling drag and the nitro push.
//
// The car's frame is the racer's: x sideways, y pointing backwards (the car
// drives towards -y), z up. Wheels 0 and 1 are the front wheels.
//
// The handling comes from the racer's XML description (ReadDescription). The
// description values are public: the script parameter tuner changes them
// directly, and the racer and the camera read the inputs and the state.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/PSmartPtr.h"
#include "engine/scene/PAbstractObject.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/physics/Physics.h"

class CNSound;
class CPGameObject;
class CPPhysicWorld;
class CPPlayer;

class CPCar : public CPAbstractObject, public phys::ControllerCallback {
 public:
  static constexpr int32_t kMaxWheels = 8;
  static constexpr int32_t kFrontWheels = 2;
  static constexpr float kMaxSteering = 0.7f;
  // Sparks and dust puffs alive together at most.
  static constexpr int32_t kMaxEffects = 40;
  static constexpr float kMaxEnginePitch = 3.0f;

  // The defaults of a car without a description.
  explicit CPCar(CPPlayer* owner);
  // Stops every sound but the nitro's (which may ring on) and lets go of the
  // body's controller.
  ~CPCar() override;

  int GetSize() const override { return 1248; }
  std::string GetDescription() const override { return "CPCar"; }

  // Reads the description, takes the wheel objects "w%d", puts one line
  // sensor per wheel on the racer's rigid body, registers the car as its
  // controller, lets the racer's description finish the body and finds the
  // light children. A racer without some wheel object loads the wheels it
  // has; without a rigid body the car gets no sensors or controller and
  // stays still. The world is the one whose simulator holds the body.
  void Load(CPPhysicWorld* world, bool sendScriptParams);
  // The racer's description document into the parameters; with the flag
  // (the player's car) the camera and acceleration tuning goes to the script
  // "jeep".
  void ReadDescription(bool sendScriptParams);
  // drive = throttle times the forward or reverse drive force; steering
  // within +-0.7; the reversing lights show only while rolling backwards
  // under a negative throttle.
  bool SetThrottleSteer(float throttle, float steering);
  // Switching it swaps the stop lights.
  void SetHandBrake(bool on);
  // Spin, dust and pose of wheel i after the step's forces.
  void UpdateWheel(int32_t wheel, float timeStep, const gfx::D3DXVECTOR3& carVelocity);
  // The kit's call once per simulation step (see the top of this file).
  void ControllerStep(phys::Controller* controller, float timeStep) override;
  // Adds wheel i's suspension, grip and drive to the force and torque sums;
  // returns the contact point's velocity along the car's y axis (0 in the
  // air).
  float ComputeWheelForce(int32_t wheel, gfx::D3DXVECTOR3& force, gfx::D3DXVECTOR3& torque);
  // The impulse at the world point on the racer's rigid body; nothing
  // without one.
  void ApplyImpulse(const gfx::D3DXVECTOR3& point, const gfx::D3DXVECTOR3& impulse);

  CPPlayer* GetOwner() const { return m_pOwner; }
  // The world whose simulator holds the body, or null once it is gone.
  CPPhysicWorld* GetWorld() const { return m_pWorld; }
  phys::Controller* GetController() const { return m_pController; }
  // The world is going: every kit handle is forgotten.
  void DropBody();

  // ---- the wheels' sensors and the description ----
  phys::Sensor* sensors[kMaxWheels] = {};
  std::string shadowName;
  bool soundsOn = false;
  float frontUpperLimit = 0.0f;     // front_min_radius
  float rearUpperLimit = 0.0f;      // back_min_radius
  float driveForward = 100.0f;      // acceleration front; also scales the nitro push
  float driveReverse = 100.0f;      // acceleration back
  float yaw = 0.0f;                 // inertion yaw (stored only)
  float pitch = 0.1f;               // inertion pitch: the locked wheels' torque factor
  bool fixedAtUpperLimit = false;   // fixed "min"
  bool fixedAtFullExtension = false;  // fixed "max"
  bool handBrake = false;
  float brake = 100.0f;             // acceleration brake (stored only)
  float sensorLength = 1.5f;        // length
  float sensorSideOffset = 0.0f;    // x
  float sensorHeight = 0.0f;        // y

  // ---- per wheel ----
  bool inTheAir[kMaxWheels] = {true, true, true, true, true, true, true, true};
  float spinAngle[kMaxWheels] = {};
  // Speed of the ground contact point along the car's forward direction.
  float wheelSpeed[kMaxWheels] = {};
  gfx::D3DXVECTOR3 contactPoint[kMaxWheels] = {};
  // x and y of the wheel object at load, and the sensor height.
  gfx::D3DXVECTOR3 mountingPoint[kMaxWheels] = {};
  // Height of the wheel object above the sensor height.
  float wheelOffset[kMaxWheels] = {};
  bool groundContact[kMaxWheels] = {};
  CPSmartPtr<CPGameObject> wheelObjects[kMaxWheels];

  bool debugDrawing = false;
  // The hand brake's slide, fading after release.
  float drift = 0.0f;
  int32_t updatedFrame = 0;
  CPSmartPtr<CNSound> nitroSound;
  CPSmartPtr<CNSound> engineSound;
  CPSmartPtr<CNSound> skidSound;
  // The body's pose in the current step, and its inverse (row vectors).
  phys::Transform bodyTransform;
  gfx::D3DXMATRIX worldToLocal;
  float nitroReserve = 100.0f;
  float nitro = 0.0f;
  int32_t wheelCount = 4;
  // throttle x driveForward or x driveReverse.
  float drive = 0.0f;
  // Radians, within +-kMaxSteering.
  float steering = 0.0f;
  float slide = 0.9f;
  // The car's y axis turned by the effective steering, horizontal, unit
  // length; the front wheels drive along its opposite.
  gfx::D3DXVECTOR3 heading{0, 0, 0};
  float speed = 0.0f;
  float radius = 0.5f;
  float springFront = 140.0f;
  float springRear = 150.0f;
  float damping = 150.0f;
  float maxForwardSpeed = 30.0f;  // stored only
  float maxReverseSpeed = 15.0f;  // stored only
  float gripFront = 100.0f;
  float gripRear = 240.0f;
  // The body's velocity: the racer's car vector.
  gfx::D3DXVECTOR3 velocity{0, 0, 0};
  gfx::D3DXVECTOR3 nitroPush{0, 0, 0};
  float width = 0.0f;  // stored only
  // The racer's children "stoplights", "stoplights2", "backlights",
  // "backlights2"; not counted (they live as long as the racer).
  CPGameObject* stopLights = nullptr;
  CPGameObject* stopLightsLit = nullptr;
  CPGameObject* backLights = nullptr;
  CPGameObject* backLightsLit = nullptr;
  // The car is held: no drive, the wheels brake.
  bool locked = false;
  // The engine sound's smoothed frequency factor.
  float enginePitch = 0.0f;

 private:
  bool IsFrontWheel(int32_t wheel) const { return wheel < kFrontWheels; }
  // Once per frame while the race runs: nitro drain, nitro glow, engine
  // pitch.
  void UpdateFrame();
  // The local direction turned into world coordinates by the body axes.
  gfx::D3DXVECTOR3 ToWorld(const phys::Vec3& local) const;

  CPPlayer* m_pOwner;
  CPPhysicWorld* m_pWorld = nullptr;
  phys::Controller* m_pController = nullptr;
  // The racer's rigid body, which the sensors and the controller belong to.
  phys::RigidBody* m_pBody = nullptr;
};
