/*
 * Builds one racer's car on its kit rigid body and runs the car's physics. Load reads the handling
 * from the racer's XML description, places one downward line sensor per wheel object on the body
 * and makes the car the body's controller. In each simulation step, ControllerStep takes the
 * body's pose and velocity and computes the steering heading. It then adds every wheel's
 * suspension, grip and drive to shared force and torque sums before UpdateWheel spins, poses and
 * dusts each wheel, and hands the sums plus rolling drag and the nitro push to the controller.
 * SetThrottleSteer and SetHandBrake only store inputs that the next step reads, and UpdateFrame
 * runs at most once per frame counter value for nitro drain, glass glow and engine pitch.
 */
#include "racing/physics/PCar.h"

#include <tinyxml.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PLog.h"
#include "engine/core/PUtils.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PRender.h"
#include "engine/scene/PEffectDesc.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PSprite.h"
#include "engine/script/PScriptManager.h"
#include "engine/sound/NSound.h"
#include "platform/win/Random.h"
#include "racing/data/PGameDataManager.h"
#include "racing/physics/PEffectCount.h"
#include "racing/physics/PKitMath.h"
#include "racing/physics/PPhysicData.h"
#include "racing/racer/PPlayer.h"
#include "racing/world/PPhysicWorld.h"

using gfx::D3DXVECTOR3;

namespace {

// A quarter turn, used to tip the ground normal forward about the car's x axis for the rear
// wheels' drive direction.
constexpr float kHalfPi = 1.57079632679f;
// The debug ray of a wheel's sensor: opaque magenta.
constexpr gfx::D3DCOLOR kSensorLineColour = 0xFFFF00FF;
// Dust rises from wheels sliding faster than this (squared speed).
constexpr float kDustSpeedSquared = 80.0f;
// With the default reserve of 100, the reserve lasts 100 / 25 = 4 units of g_FrameDelta's time.
constexpr float kNitroDrainPerSecond = 25.0f;
// With driveForward 100, nitro 1 and dt 0.01, the push is 80 * 100 * 1 * 0.01 = 80.
constexpr float kNitroPushScale = 80.0f;
// Opposes the velocity along the car's y axis: 10 along y gives a force of -5 along y.
constexpr float kRollingDrag = 0.5f;
// The default slide of 0.9 fades to 0 in 0.3 time units after the hand brake is released.
constexpr float kDriftFadePerSecond = 3.0f;

using kitmath::Direction;
using kitmath::FromKit;
using kitmath::LengthOf;
using kitmath::Random01;
using kitmath::ToKit;

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 out;
  gfx::D3DXVec3Cross(&out, &a, &b);
  return out;
}

// The light children may be absent, so a null object is ignored.
void Show(CPGameObject* object, bool visible) {
  if (object) object->visible = visible;
}

// ---- the description document ----

// The element at the path from the document root, each step the first child
// element of that name; null when a step is missing.
const TiXmlElement* Find(const TiXmlNode& root, std::initializer_list<const char*> path) {
  // With an empty path the loop never runs and the result is null, not the root.
  const TiXmlNode* node = &root;
  const TiXmlElement* element = nullptr;
  for (const char* step : path) {
    element = node->FirstChildElement(step);
    if (!element) return nullptr;
    node = element;
  }
  return element;
}

// A number of the element into the value; a missing, non-numeric or
// non-finite attribute leaves the value.
bool Read(const TiXmlElement* element, const char* attribute, float& value) {
  double number = 0.0;
  // A missing or non-numeric attribute makes TinyXML's query fail; the value is untouched and
  // false tells callers such as the angle check that nothing was read.
  if (!element || element->QueryDoubleAttribute(attribute, &number) != TIXML_SUCCESS) return false;
  if (!std::isfinite(number)) {
    LogPrint(GetLog(), 0, "car description: %s=\"%s\" is not a finite number; default kept\n", attribute,
             element->Attribute(attribute));
    return false;
  }
  // Clamping before the cast keeps a huge finite double from turning into infinity: 1e300 becomes
  // FLT_MAX.
  value = static_cast<float>(std::clamp(number, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
  return true;
}

}  // namespace

// Until the first step the inverse pose is the identity, and each wheel hangs at full extension:
// 0.5 - 1.5 = -1 below the sensor height.
CPCar::CPCar(CPPlayer* owner) : m_pOwner(owner) {
  gfx::D3DXMatrixIdentity(&worldToLocal);
  for (float& offset : wheelOffset) offset = radius - sensorLength;
}

CPCar::~CPCar() {
  // The nitro sound may ring on after the car.
  if (engineSound) engineSound->Stop();
  if (skidSound) skidSound->Stop();
  // Clears the controller's callback and lets the world forget the car; after DropBody both
  // pointers are null and these calls are skipped.
  if (m_pController) m_pController->SetCallback(nullptr);
  if (m_pWorld) m_pWorld->ForgetCar(this);
}

// Only the pointers are cleared and nothing is called on them, so the destructor later skips the
// controller and the world.
void CPCar::DropBody() {
  for (phys::Sensor*& sensor : sensors) sensor = nullptr;
  m_pController = nullptr;
  m_pBody = nullptr;
  m_pWorld = nullptr;
}

void CPCar::ReadDescription(bool sendScriptParams) {
  // Racers that are not in launcher form keep every default.
  if (!m_pOwner || !m_pOwner->IsLauncherForm()) return;
  const TiXmlDocument& document = m_pOwner->GetDescriptionDocument();

  if (const TiXmlElement* wheels = Find(document, {"physics", "geometry", "wheels"})) {
    double count = 0.0;
    // A NaN count keeps the previous wheel count (default 4). Otherwise the count is logged if out
    // of range, then clamped and truncated: 12.7 gives 8, 2.9 gives 2, -3 gives 0.
    if (wheels->QueryDoubleAttribute("count", &count) == TIXML_SUCCESS && !std::isnan(count)) {
      // The per-wheel tables hold kMaxWheels.
      if (count > kMaxWheels || count < 0.0)
        LogPrint(GetLog(), 0, "car description of \"%s\": %g wheels, taken as %d\n", m_pOwner->name.c_str(),
                 count, count < 0.0 ? 0 : kMaxWheels);
      wheelCount = static_cast<int32_t>(std::clamp(count, 0.0, static_cast<double>(kMaxWheels)));
    }
    Read(wheels, "x", sensorSideOffset);
    Read(wheels, "y", sensorHeight);
    Read(wheels, "length", sensorLength);
    Read(wheels, "radius", radius);
    Read(wheels, "front_min_radius", frontUpperLimit);
    Read(wheels, "back_min_radius", rearUpperLimit);
    Read(wheels, "width", width);
    // "min" and "max" pick one fixed mode, and any other text clears both; without the attribute
    // the earlier values stay.
    if (const char* fixed = wheels->Attribute("fixed")) {
      const std::string text = fixed;
      fixedAtUpperLimit = text == "min";
      fixedAtFullExtension = text == "max";
    }
  }
  if (const TiXmlElement* physics = Find(document, {"physics"})) {
    const char* debug = physics->Attribute("debug");
    // Only the exact text "true" turns the sensor rays on; any other text or no attribute turns
    // them off.
    debugDrawing = debug && std::string(debug) == "true";
  }
  if (const TiXmlElement* wheels = Find(document, {"physics", "params", "wheels"})) {
    Read(wheels, "spring1", springFront);
    Read(wheels, "spring2", springRear);
    Read(wheels, "damping", damping);
  }

  float angle = 0.0f;
  bool haveAngle = false;
  if (const TiXmlElement* speeds = Find(document, {"physics", "params", "speed"})) {
    Read(speeds, "max_front_speed", maxForwardSpeed);
    Read(speeds, "max_rear_speed", maxReverseSpeed);
    // The script tuning below is sent only when the angle was read.
    haveAngle = Read(speeds, "angle", angle);
  }
  if (haveAngle) {
    // A value missing beside the angle is sent as 0.
    float fovDiv = 0.0f, accelFront = 0.0f, accelBack = 0.0f, speedFront = 0.0f, speedBack = 0.0f;
    // Read returns false for a null element, so a missing camera or acceleration element leaves
    // its values at 0.
    Read(Find(document, {"camera"}), "fov_div", fovDiv);
    const TiXmlElement* acceleration = Find(document, {"physics", "params", "acceleration"});
    Read(acceleration, "accel_front", accelFront);
    Read(acceleration, "accel_back", accelBack);
    Read(acceleration, "speed_front", speedFront);
    Read(acceleration, "speed_back", speedBack);
    if (sendScriptParams && g_pScriptManager) {
      char params[256];
      // For example, angle 0.5 and fov_div 2 with no acceleration values give
      // "0.50,2.00,0.00,0.00".
      std::snprintf(params, sizeof params, "%.2f,%.2f,%.2f,%.2f", static_cast<double>(angle),
                    static_cast<double>(fovDiv), static_cast<double>(accelFront), static_cast<double>(accelBack));
      g_pScriptManager->SendCommandByName("jeep", "set_car_params", params);
      std::snprintf(params, sizeof params, "%.2f,%.2f", static_cast<double>(speedFront),
                    static_cast<double>(speedBack));
      g_pScriptManager->SendCommandByName("jeep", "set_car_params2", params);
    }
  }

  if (const TiXmlElement* friction = Find(document, {"physics", "params", "friction"})) {
    Read(friction, "front", gripFront);
    Read(friction, "back", gripRear);
    Read(friction, "slide", slide);
  }
  if (const TiXmlElement* acceleration = Find(document, {"physics", "params", "acceleration"})) {
    // The same acceleration element is read a second time, here for the drive forces rather than
    // the script tuning.
    Read(acceleration, "front", driveForward);
    Read(acceleration, "back", driveReverse);
    Read(acceleration, "brake", brake);
  }
  if (const TiXmlElement* inertion = Find(document, {"physics", "params", "inertion"})) {
    Read(inertion, "yaw", yaw);
    Read(inertion, "pitch", pitch);
  }
  if (const TiXmlElement* shadow = Find(document, {"render", "shadow"}))
    if (const char* shadowText = shadow->Attribute("name")) shadowName = shadowText;
}

void CPCar::Load(CPPhysicWorld* world, bool sendScriptParams) {
  locked = false;
  ReadDescription(sendScriptParams);
  if (!m_pOwner) return;

  char childName[16];
  // Wheels are looked up as "w0", "w1" and so on; a missing one leaves a null slot that gets no
  // sensor and is skipped in UpdateWheel's posing.
  for (int32_t i = 0; i < wheelCount; ++i) {
    std::snprintf(childName, sizeof childName, "w%d", i);
    wheelObjects[i] = m_pOwner->GetChild(childName);
    if (!wheelObjects[i])
      LogPrint(GetLog(), 0, "car of \"%s\": no wheel object %s; that wheel has no sensor\n",
               m_pOwner->name.c_str(), childName);
  }

  // Without a world the body is null, and the car logs and gets neither sensors nor a controller.
  phys::RigidBody* body = world ? CPKitBody::RigidBodyOf(m_pOwner->physicData.Get()) : nullptr;
  if (body) {
    m_pWorld = world;
    m_pBody = body;
    world->AddCar(this);
    for (int32_t i = 0; i < wheelCount; ++i) {
      if (!wheelObjects[i]) continue;
      phys::Sensor* sensor = body->AddSensor();
      sensors[i] = sensor;
      const D3DXVECTOR3& at = wheelObjects[i]->GetPosition();
      // Even wheels move their sensor by -x offset and odd wheels by +x offset: with offset 0.2
      // and a wheel at x = 1, wheel 0's sensor sits at 0.8.
      const float sign = i % 2 == 0 ? 1.0f : -1.0f;
      // The ray starts at the wheel's x and y at sensor height in the body frame and points
      // straight down for sensorLength.
      if (sensor)
        sensor->SetLineSensor(phys::Vec3{at.x - sign * sensorSideOffset, at.y, sensorHeight, 0.0f},
                              phys::Vec3{0.0f, 0.0f, -sensorLength, 0.0f});
      // UpdateWheel puts the wheel object back at this x and y each step and changes only its
      // height.
      mountingPoint[i] = D3DXVECTOR3(at.x, at.y, sensorHeight);
      wheelOffset[i] = radius - sensorLength;
    }
    m_pController = body->AddController(this, 0);
    m_pOwner->physicData->CreateBody();
  } else {
    LogPrint(GetLog(), 0, "car of \"%s\": the racer has no rigid body; the car stands still\n",
             m_pOwner->name.c_str());
  }

  // Get gives uncounted pointers; missing children give null, which Show ignores.
  stopLights = m_pOwner->GetChild("stoplights").Get();
  stopLightsLit = m_pOwner->GetChild("stoplights2").Get();
  backLights = m_pOwner->GetChild("backlights").Get();
  backLightsLit = m_pOwner->GetChild("backlights2").Get();
  Show(stopLights, true);
  Show(backLights, true);
  Show(stopLightsLit, false);
  Show(backLightsLit, false);
}

bool CPCar::SetThrottleSteer(float throttle, float steer) {
  // The car's y axis (backwards) in world coordinates: a positive share of
  // the velocity along it means rolling backwards.
  const D3DXVECTOR3 backwards(worldToLocal._12, worldToLocal._22, worldToLocal._32);
  // A positive value means the car rolls backwards, since it drives towards -y.
  const float forward = Dot(velocity, backwards);
  // Under a negative throttle while still rolling forwards, the reverse lights keep whatever state
  // they had.
  if (throttle < 0.0f) {
    drive = throttle * driveReverse;
    if (forward > 0.0f) {
      Show(backLights, false);
      Show(backLightsLit, true);
    }
  } else {
    drive = throttle * driveForward;
    Show(backLights, true);
    Show(backLightsLit, false);
  }
  // std::clamp would pass a NaN through, so it is zeroed first.
  if (std::isnan(steer)) steer = 0.0f;
  steering = std::clamp(steer, -kMaxSteering, kMaxSteering);
  return true;
}

void CPCar::SetHandBrake(bool on) {
  // The lights are swapped only on a change, not on every call.
  if (on != handBrake) {
    Show(stopLights, !on);
    Show(stopLightsLit, on);
  }
  handBrake = on;
}

// Rotation only, with no translation; callers add the body position themselves.
D3DXVECTOR3 CPCar::ToWorld(const phys::Vec3& local) const {
  const phys::Vec3* axes = bodyTransform.rot;
  return FromKit(axes[0]) * local.x + FromKit(axes[1]) * local.y + FromKit(axes[2]) * local.z;
}

void CPCar::ControllerStep(phys::Controller* controller, float dt) {
  phys::RigidBody* body = controller ? controller->GetRigidBody() : nullptr;
  if (!body) return;
  m_pBody = body;
  // While the hand brake is held, drift stays at slide; afterwards it fades and never drops below
  // 0.
  drift = handBrake ? slide : std::max(drift - kDriftFadePerSecond * dt, 0.0f);

  bodyTransform = body->GetTransform();
  const D3DXVECTOR3 X = FromKit(bodyTransform.rot[0]), Y = FromKit(bodyTransform.rot[1]),
                    Z = FromKit(bodyTransform.rot[2]), p = FromKit(bodyTransform.pos);
  // The inverse of a rotation and a translation, row vectors: the rotation
  // transposed, then -R^T p.
  worldToLocal = gfx::D3DXMATRIX(X.x, Y.x, Z.x, 0.0f, X.y, Y.y, Z.y, 0.0f, X.z, Y.z, Z.z, 0.0f, -Dot(p, X),
                                 -Dot(p, Y), -Dot(p, Z), 1.0f);
  // Wheels whose sensor detects nothing this step keep false, and UpdateWheel then spins them as
  // airborne.
  for (bool& contact : groundContact) contact = false;

  velocity = FromKit(body->GetVelocity());
  speed = LengthOf(velocity);

  // At speed the front wheels turn less, unless the car drifts.
  const float k = drift == 0.0f ? 1.0f - std::min(speed * 0.025f, 0.9f) : 1.0f;
  // At speed 20, k = 1 - 0.5 = 0.5, so a steering of 0.7 turns the wheels by 0.35; from speed 36
  // on, k stays at 0.1.
  const float a = k * steering;
  // Y turned towards X by a, then flattened so the heading is horizontal.
  D3DXVECTOR3 turned = X * std::sin(a) + Y * std::cos(a);
  turned.z = 0.0f;
  heading = Direction(turned);

  D3DXVECTOR3 force(0, 0, 0), torque(0, 0, 0);
  // All forces are summed first because UpdateWheel reads the groundContact and wheelSpeed that
  // this loop sets.
  for (int32_t i = 0; i < wheelCount; ++i) ComputeWheelForce(i, force, torque);
  for (int32_t i = 0; i < wheelCount; ++i) UpdateWheel(i, dt, velocity);

  force += Y * (-kRollingDrag * Dot(velocity, Y));
  // Forward along -Y, and zero while nitro is 0; the push is stored in the field as well as
  // applied.
  nitroPush = Direction(-Y) * (kNitroPushScale * driveForward * nitro * dt);
  if (nitro > 0.0f && soundsOn && nitroSound && !nitroSound->IsPlaying()) {
    nitroSound->Rewind();
    nitroSound->Play(0, 0);
  }
  controller->SetControllerForce(ToKit(nitroPush + force));
  controller->SetControllerTorque(ToKit(torque));

  const CPGameDataManager* data = GetGameDataManager();
  // Several steps in one frame run UpdateFrame once, and only after the level has started.
  if (g_FrameCounter != updatedFrame && data && data->levelStarted) UpdateFrame();
}

void CPCar::UpdateFrame() {
  if (nitro > 0.0f) {
    // The reserve never drops below 0, and reaching 0 switches nitro off.
    nitroReserve = std::max(nitroReserve - g_FrameDelta * kNitroDrainPerSecond, 0.0f);
    if (nitroReserve == 0.0f) nitro = 0.0f;
  }

  // The glow of the "glass" sprites shows only while nitro burns.
  float glow;
  // Burning with reserve 100 and a draw of 0.5 gives (0.5 + 1) * 0.455 = 0.6825; idle with reserve
  // 50 gives 0.364; with the reserve empty the glow is 0.364 to 0.728.
  if (nitroReserve > 0.0f && nitro > 0.0f)
    glow = (Random01() * nitroReserve * 0.01f + 1.0f) * 0.455f;
  else if (nitroReserve > 0.0f)
    glow = nitroReserve * 0.01f * 0.728f;
  else
    glow = Random01() * 0.364f + 0.364f;
  if (m_pOwner) {
    if (CPSmartPtr<CPGameObject> glass = m_pOwner->GetChild("glass")) {
      for (const CPSmartPtr<CPGameObject>& child : glass->children) {
        CPSprite* sprite = child ? child->GetSprite() : nullptr;
        if (!sprite) continue;
        sprite->axis = D3DXVECTOR3(0, 0, 0);
        // Multiplying by nitro makes the glow vanish while nitro is off (angle -0.09); burning
        // with glow 0.6825 gives -0.7725.
        sprite->viewAngle = -(glow * nitro) - 0.09f;
      }
    }
  }

  if (soundsOn && engineSound) {
    if (!engineSound->IsPlaying()) engineSound->Play(0, 1);
    // Speed 20 gives a target of 1.5; from speed 50 on, the target is capped at 3.
    const float target = std::min(speed * 0.05f + 0.5f, kMaxEnginePitch);
    // A long frame moves the pitch to the target, never past it.
    enginePitch += (target - enginePitch) * std::min(g_FrameDelta * 5.0f, 1.0f);
    engineSound->SetFrequencyFactor(enginePitch);
  }
  updatedFrame = g_FrameCounter;
}

float CPCar::ComputeWheelForce(int32_t i, D3DXVECTOR3& force, D3DXVECTOR3& torque) {
  // An index outside the tables adds nothing.
  if (i < 0 || i >= kMaxWheels) return 0.0f;
  phys::Sensor* sensor = sensors[i];
  const float depth = sensor ? sensor->GetDetectDepth() : 0.0f;
  // The negated test also treats a NaN depth as no contact.
  if (!(depth > 0.0f) || !m_pBody) {
    inTheAir[i] = true;
    return 0.0f;
  }
  const bool front = IsFrontWheel(i);
  const float k = front ? springFront : springRear;
  const D3DXVECTOR3 p = FromKit(bodyTransform.pos);
  const D3DXVECTOR3 Y = FromKit(bodyTransform.rot[1]);
  const D3DXVECTOR3 cp = FromKit(sensor->GetDetectContactPoint());
  const D3DXVECTOR3 q = p + ToWorld(sensor->GetLinePos());
  if (debugDrawing && g_pRender) g_pRender->DrawLine(kSensorLineColour, q, cp);

  groundContact[i] = true;
  contactPoint[i] = cp;
  inTheAir[i] = false;

  const float upperLimit = front ? frontUpperLimit : rearUpperLimit;
  // With radius 0.5, length 1.5 and depth 0.4 the offset is 0.5 - 1.1 = -0.6, capped at the upper
  // limit (default 0).
  if (fixedAtFullExtension)
    wheelOffset[i] = radius - sensorLength;
  else if (fixedAtUpperLimit)
    wheelOffset[i] = upperLimit;
  else
    wheelOffset[i] = std::min(radius - (sensorLength - depth), upperLimit);

  D3DXVECTOR3 n = FromKit(sensor->GetDetectNormal());
  // The normal is made to point upwards so the spring always lifts.
  if (n.z < 0.0f) n = -n;

  // Suspension: the spring along the ground normal, the damper along the
  // sensor line, both at the sensor's start.
  const D3DXVECTOR3 d = ToWorld(sensor->GetLineUnitVector());
  const D3DXVECTOR3 arm = q - p;
  // With springFront 140 and depth 0.4 the spring force is 56 along the normal.
  const D3DXVECTOR3 spring = n * (k * depth);
  const D3DXVECTOR3 vq = FromKit(m_pBody->GetVelocityAtPoint(ToKit(arm)));
  const D3DXVECTOR3 damper = d * (damping * -Dot(vq, d));
  force += spring + damper;
  torque += Cross(arm, spring) + Cross(arm, damper);

  // Grip against sliding sideways: the front wheels roll along the heading,
  // the rear ones along the car.
  const D3DXVECTOR3 contactArm = cp - p;
  const D3DXVECTOR3 v = FromKit(m_pBody->GetVelocityAtPoint(ToKit(contactArm)));
  const float s = Dot(v, Y);
  // Negated because forward is -y.
  wheelSpeed[i] = -s;
  // Removing the parts along the normal and along the rolling direction leaves the sideways slip;
  // Direction makes the grip's size independent of the slip's size.
  D3DXVECTOR3 lateral = v - n * Dot(v, n);
  const D3DXVECTOR3& rolling = front ? heading : Y;
  lateral -= rolling * Dot(lateral, rolling);
  // At full drift the rear grip is 240 * (1 - 0.9) = 24, which lets the tail slide.
  const D3DXVECTOR3 grip = Direction(lateral) * (front ? -gripFront : -gripRear * (1.0f - drift));
  // The vertical part is dropped so the grip neither lifts nor presses the car.
  const D3DXVECTOR3 flatGrip(grip.x, grip.y, 0.0f);
  force += flatGrip;
  torque += Cross(contactArm, flatGrip);

  if (!locked) {
    D3DXVECTOR3 u;
    if (front) {
      u = Direction(-heading);
    } else {
      // The ground normal turned forward about the car's x axis: along the
      // ground, also on a slope.
      const D3DXVECTOR3 X = FromKit(bodyTransform.rot[0]);
      gfx::D3DXMATRIX turn;
      gfx::D3DXMatrixRotationAxis(&turn, &X, kHalfPi);
      gfx::D3DXVec3TransformCoord(&u, &n, &turn);
    }
    const D3DXVECTOR3 flat = Direction(D3DXVECTOR3(u.x, u.y, 0.0f));
    // The slope angle scales the push below: on a 0.2 radian slope the push is 0.2 * 5 + 1 = 2
    // times the drive.
    const float slope = std::fabs(SafeAcos(Dot(u, flat)));
    // Only the sign of the request counts, not its size.
    if (drive != 0.0f) {
      const float sign = drive > 0.0f ? 1.0f : -1.0f;
      const float strength = sign > 0.0f ? driveForward : driveReverse;
      const D3DXVECTOR3 push = u * ((slope * 5.0f + 1.0f) * sign * strength);
      force += push;
      torque += Cross(contactArm, push);
    }
  } else {
    // A held car's wheels brake against their own rolling.
    const D3DXVECTOR3 w = front ? -heading : -Y;
    // The hold is proportional to the contact's speed along y; only the torque is scaled by pitch
    // (default 0.1).
    const D3DXVECTOR3 hold = w * (s * 2.0f);
    force += hold;
    torque += Cross(contactArm, hold * pitch);
  }
  return s;
}

void CPCar::UpdateWheel(int32_t i, float dt, const D3DXVECTOR3& carVelocity) {
  if (i < 0 || i >= kMaxWheels) return;
  const bool front = IsFrontWheel(i);
  // With the hand brake on, the rear wheels stop spinning.
  if (front || !handBrake) {
    if (groundContact[i])
      spinAngle[i] += dt * wheelSpeed[i] / (radius * 0.5f);
    else
      spinAngle[i] -= dt * drive;
  }

  // Dust needs ground contact, a speed above the square root of 80 (about 8.94), dust enabled in
  // the configuration and some drift.
  if (groundContact[i] && Dot(carVelocity, carVelocity) > kDustSpeedSquared && cfg::dust != 0 && drift > 0.0f) {
    // The count is time-based, so at most 40 emissions live together.
    if (EffectCount() < kMaxEffects && g_pParticles) {
      SPEffectDesc dust;
      dust.name = "pil_";
      dust.position = contactPoint[i] + D3DXVECTOR3(0, 0, 0.25f);
      dust.velocity = D3DXVECTOR3(0, 0, 0.5f);
      // The emitter's own parameters, in the record's type.
      using Param = decltype(dust.param1);
      const float r = Random01();
      dust.param1 = static_cast<Param>(0.0f);
      dust.param2 = static_cast<Param>(0.5f);
      // param3 falls between 0.4 and 0.6.
      dust.param3 = static_cast<Param>(0.5f + r * 0.2f - 0.1f);
      dust.flag1 = true;
      dust.flag2 = false;
      g_pParticles->Emit(dust);
      // Counted after emitting, so EffectCount includes it until the emitter's lifetime has
      // passed.
      CountEffect("pil_");
    }
    if (soundsOn && skidSound && !skidSound->IsPlaying()) skidSound->Play(0, 0);
  }

  if (CPGameObject* wheel = wheelObjects[i].Get()) {
    // The front wheels turn opposite to the steering value.
    wheel->SetRotation(QuaternionFromRotationXZ(spinAngle[i], front ? -steering : 0.0f));
    wheel->SetPosition(
        D3DXVECTOR3(mountingPoint[i].x, mountingPoint[i].y, wheelOffset[i] + sensorHeight));
  }
}

void CPCar::ApplyImpulse(const D3DXVECTOR3& point, const D3DXVECTOR3& impulse) {
  // The body is looked up through the racer rather than taken from m_pBody, so this works whenever
  // the racer has a kit body.
  phys::RigidBody* body = m_pOwner ? CPKitBody::RigidBodyOf(m_pOwner->physicData.Get()) : nullptr;
  if (body) body->ApplyImpulse(ToKit(impulse), ToKit(point));
}
