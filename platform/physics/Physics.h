// The rigid-body physics kit of the racing game, over ODE: a simulator with
// materials and a collision table, rigid bodies, rigid particles and animated
// bodies made of boxes and cylinders, line sensors, controllers, and two
// callbacks that hand out collision reports and ask for the level triangles
// near a moving body.
//
// Conventions
// - Floats at this boundary (the simulation runs in doubles inside).
// - Vectors are `Vec3` (x, y, z and a spare fourth float that is ignored on
//   input and 0 on output). Quaternions are `Quat` (x, y, z, w).
// - A `Transform` holds three axis columns, then the position: column i is
//   the body's (or geometry's) i-th axis in the parent frame, so a local point
//   p goes to rot[0]*p.x + rot[1]*p.y + rot[2]*p.z + pos.
// - A body's position is its centre of mass; geometries and sensors are
//   placed in the body's frame.
// - Handles (bodies, geometries, sensors, controllers) belong to the
//   simulator: they stay valid until freed or until the simulator is
//   destroyed. User values are pointers (`void*`), never 32-bit numbers.
// - Bad arguments (not finite, out of range, a handle of another simulator)
//   are refused with a log line on standard error; the object keeps its state.
// - Places lie within kMaxCoordinate of the origin on every axis: a body's
//   position, a geometry's place in its body and a sensor line's start
//   beyond it are refused, and a rigid body that a step would take beyond it
//   (or whose motion stops being finite) is put back where the step found it
//   and stopped, with a log line.
//
// One step of 1/60 s, in this order
// 1. Terrain query: for every active rigid body and rigid particle (never an
//    inactive or animated body), in creation order, the terrain triangle
//    query callback is asked once for the triangles near the body. The bounds
//    it gets cover the body's geometries and its sensor lines at the body's
//    pose at the start of the step.
// 2. Terrain contacts: the body's geometries meet only the candidate triangles
//    the query handed back for that body (a triangle listed twice counts
//    once), each with its own material. Triangles are turned to face up
//    (normal z >= 0) whatever their winding; a triangle standing exactly
//    upright keeps its winding's face.
// 3. Body contacts: geometries of two different bodies meet when at least one
//    body is rigid and both are active (animated bodies never meet each
//    other). The collision table decides, per pair of collision ids, whether
//    a contact pushes (impulse), is reported, both or neither.
// 4. Sensor rays: every sensor of an active rigid body casts its line against
//    the body's candidate triangles (each once, however often listed) and the
//    geometries of the other active bodies, never its own body's; the nearest
//    hit counts, from either side of a triangle. A line meets a triangle from
//    its start (included) to its end (not included), edges included; a line
//    lying in a triangle's plane does not meet it. Results stay readable until
//    the next step.
// 5. Reports: the collision callback gets one report per touching pair (body
//    with body, or body with terrain) whose response includes the report, in
//    creation order of the bodies.
// 6. Controllers: every controller due this step is called (its body's
//    sensors already hold this step's results) and may set its force and
//    torque for this step.
// 7. Integration (`dWorldQuickStep`): gravity, the bodies' kept forces and
//    torques, the controllers' forces and torques and the contacts act; the
//    contact friction is the geometric mean of the two materials' friction
//    and the restitution their average.
// Contacts and rays see the poses of the start of the step (an animated body
// where the previous step left it). Bodies never fall asleep: an active body
// is stepped until it is made inactive.
// Callbacks run inside the step: they may read any body, change velocities,
// forces and activity, and apply impulses; freeing a body inside a callback
// takes it out of the step at once and frees it when the step ends. Advance
// inside a callback is refused.
//
// Stepping is deterministic: two simulators built and driven the same way
// give bit-identical poses.
#pragma once

#include <cstdint>
#include <memory>

namespace phys {

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;  // spare: ignored on input, 0 on output
};

struct Quat {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
};

struct Transform {
  Vec3 rot[3] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  Vec3 pos;
};

// One level triangle: three indices into the vertex array, a material index,
// a flag (0 a plain triangle; other values are treated alike) and a user value.
struct Triangle {
  int32_t indices[3] = {-1, -1, -1};
  int32_t materialID = 0;
  int32_t flag = 0;
  int32_t userData = 0;
};

static_assert(sizeof(Vec3) == 16 && sizeof(Quat) == 16 && sizeof(Transform) == 64 && sizeof(Triangle) == 24,
              "the kit's record layouts");

// Capacities of a simulator. Creating a rigid body, animated body, rigid
// particle, controller, geometry or sensor beyond its count returns null with
// a log line. The other counts are accepted and kept: contacts and pairs are
// not limited. Negative counts are taken as 0.
struct SizeInfo {
  int32_t rigidBodiesCount = 50;
  int32_t animatedBodiesCount = 50;
  int32_t rigidParticleCount = 50;
  int32_t controllersCount = 50;
  int32_t overlappedPairsCount = 1225;
  int32_t geometriesCount = 200;
  int32_t constraintsCount = 100;
  int32_t constraintSetsCount = 100;
  int32_t constraintBufferSize = 10;
  int32_t sensorsCount = 200;
  int32_t terrainNodesStartCount = 200;
  int32_t terrainNodesGrowByCount = -1;
};

class Simulator;
class Body;
class RigidBody;
class AnimatedBody;
class Controller;

namespace detail {
struct GeometryData;
struct SensorData;
struct ControllerData;
struct BodyData;
struct World;
}  // namespace detail

// Collision responses of the collision table.
enum CollisionResponse : int32_t {
  kResponseNone = 0,     // the pair passes through, unreported
  kResponseImpulse = 1,  // contacts push the bodies apart (the default)
  kResponseReport = 2,   // reported, but the bodies pass through
  kResponseImpulseAndReport = 3,
};

// The collision id of the terrain in the collision table.
constexpr int32_t kTerrainCollisionId = -1;
// Body collision ids run from 0 to kMaxCollisionId; new bodies have 0.
constexpr int32_t kMaxCollisionId = 63;
// Material indices run from 0 to kMaxMaterial.
constexpr int32_t kMaxMaterial = 255;
// How far from the origin a place may lie on any axis (see the top of this file).
constexpr float kMaxCoordinate = 1.0e8f;

// One contact report. A and B are ordered by material index: the higher one
// is A (a car of material 1 against the level of material 0 arrives as A = 1,
// B = 0). The terrain is always B, with a null body; two bodies of equal
// material come in creation order. The points are the two surface points of
// the pair's deepest contact (A's inside B and B's on its surface), the
// relative velocity is A's velocity minus B's at the contact (the terrain
// stands still), and the normal is the unit vector from B towards A.
struct CollisionInfo {
  Body* bodyA = nullptr;
  Body* bodyB = nullptr;
  int32_t materialIdA = 0;
  int32_t materialIdB = 0;
  Vec3 contactPointA;
  Vec3 contactPointB;
  Vec3 relativeVelocity;
  Vec3 normal;
  float depth = 0.0f;
};

using CollisionCallback = void (*)(const CollisionInfo& info, void* context);

// What the terrain query hands back. The candidates are indices into the
// triangle array; indices out of range, and triangles whose vertex indices
// lie outside the vertex array, are skipped. The triangle and vertex arrays
// are the level's, the same from step to step: the layer keeps a copy built
// from them and builds it again only when an array's address or count
// changes. The candidate array is read during the step only.
struct TerrainTriangles {
  const int32_t* candidates = nullptr;
  int32_t candidateCount = 0;
  const Triangle* triangles = nullptr;
  int32_t triangleCount = 0;
  const Vec3* vertices = nullptr;
  int32_t vertexCount = 0;
};

// Asked once per step for every active rigid body (step 1 above) with the
// world bounds to cover; `out` starts empty (no terrain for that body).
using TerrainTriangleQueryCallback = void (*)(const Vec3& minBound, const Vec3& maxBound, RigidBody* body,
                                              TerrainTriangles& out, void* context);

// A controller's callback: called inside the step (step 6 above) with the
// step's length in seconds.
class ControllerCallback {
 public:
  virtual void ControllerStep(Controller* controller, float timeStep) = 0;

 protected:
  ~ControllerCallback() = default;
};

// A box or a cylinder placed in its body's frame. A new geometry has no shape
// (it meets nothing) until SetBoxSize or SetCylinder gives it one.
class Geometry {
 public:
  // Full edge lengths along the geometry's x, y and z; each must be above 0.
  void SetBoxSize(const Vec3& edges);
  // A cylinder along the geometry's y axis with flat ends.
  void SetCylinder(float diameter, float height);
  // The geometry's place in its body's frame (the rotation columns are
  // orthonormalised).
  void SetTransform(const Transform& transform);
  Transform GetTransform() const;
  void SetMaterialIndex(int32_t index);
  int32_t GetMaterialIndex() const;
  Body* GetBody() const;

 private:
  friend struct detail::GeometryData;
  explicit Geometry(detail::GeometryData& data) : d_(data) {}
  Geometry(const Geometry&) = delete;
  Geometry& operator=(const Geometry&) = delete;
  detail::GeometryData& d_;
};

// A line sensor of a rigid body: a segment from `pos` along `lineVector`,
// both in the body's frame. It sees terrain and other bodies (step 4 above).
class Sensor {
 public:
  void SetLineSensor(const Vec3& pos, const Vec3& lineVector);
  // The line's start and unit direction in the body's frame.
  Vec3 GetLinePos() const;
  Vec3 GetLineUnitVector() const;
  // The line's length minus the distance from its start to the hit: above 0
  // for a hit, 0 for none.
  float GetDetectDepth() const;
  // The unit normal of the surface hit, in world coordinates, turned to face
  // the line's start (a zero vector for none).
  Vec3 GetDetectNormal() const;
  // Where the line met the surface, in world coordinates.
  Vec3 GetDetectContactPoint() const;
  // The hit body; null for terrain or no hit.
  Body* GetDetectBody() const;
  // The hit triangle's material, or the hit geometry's; -1 for no hit.
  int32_t GetDetectMaterial() const;

 private:
  friend struct detail::SensorData;
  explicit Sensor(detail::SensorData& data) : d_(data) {}
  Sensor(const Sensor&) = delete;
  Sensor& operator=(const Sensor&) = delete;
  detail::SensorData& d_;
};

// A controller of a rigid body. Its force and torque (world frame) start at 0
// before each call of its callback and act for that step only.
class Controller {
 public:
  RigidBody* GetRigidBody() const;
  void SetControllerForce(const Vec3& force);
  void SetControllerTorque(const Vec3& torque);
  Vec3 GetControllerForce() const;
  Vec3 GetControllerTorque() const;
  // Another callback, or null to stop the calls (the force and torque then
  // stay 0): an object that dies before its body lets go of it this way.
  void SetCallback(ControllerCallback* callback);

 private:
  friend struct detail::ControllerData;
  explicit Controller(detail::ControllerData& data) : d_(data) {}
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;
  detail::ControllerData& d_;
};

// What rigid and animated bodies share.
class Body {
 public:
  Geometry* AddGeometry();
  // Recomputes the bounds used by the terrain query from the geometries and
  // sensors. The layer also does it by itself whenever one of them changes.
  void UpdateBoundingInfo();

  void SetUserData(void* value);
  void* GetUserData() const;

  void SetPos(const Vec3& position);
  Vec3 GetPos() const;
  // The quaternion is normalised; a zero quaternion is refused.
  void SetRotation(const Quat& rotation);
  Quat GetRotation() const;
  Transform GetTransform() const;

  // An inactive body does not move, meets nothing, gets no terrain query and
  // casts no sensor rays (its sensors read "no hit"); velocities, forces and
  // impulses are kept for when it becomes active again.
  void Active(bool active);
  bool IsActive() const;

  // The body's row and column in the collision table (0 to kMaxCollisionId).
  void SetCollisionID(int32_t id);
  int32_t GetCollisionID() const;

  RigidBody* AsRigidBody();
  AnimatedBody* AsAnimatedBody();
  Simulator* GetSimulator() const;

  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

 protected:
  explicit Body(detail::BodyData& data) : d_(data) {}
  ~Body() = default;
  detail::BodyData& d_;
};

// A body moved by the simulation. A rigid particle is a rigid body that never
// turns: contacts, torques and angular momentum leave its rotation alone.
class RigidBody : public Body {
 public:
  // Mass above 0 and finite; a new body has mass 1.
  void SetMass(float mass);
  float GetMass() const;
  // The diagonal of the body-frame inertia tensor (the mass's own, not per
  // unit mass); each entry above 0. A new body has that of a unit cube of mass 1.
  void SetInertiaTensor(const Vec3& diagonal);
  Vec3 GetInertiaTensor() const;

  Vec3 GetVelocity() const;
  void SetVelocity(const Vec3& velocity);
  // The velocity of a point given relative to the body's position (world axes).
  Vec3 GetVelocityAtPoint(const Vec3& point) const;
  Vec3 GetAngularVelocity() const;
  Vec3 GetAngularMomentum() const;
  void SetAngularMomentum(const Vec3& momentum);

  // A force kept until changed, acting at a world point: the torque it makes
  // is taken once, from the body's position now. Without a point it acts at
  // the centre of mass.
  void SetForce(const Vec3& force, const Vec3& point);
  void SetForce(const Vec3& force);
  // A torque kept until changed, besides the force's own.
  void SetTorque(const Vec3& torque);
  // Changes the velocities at once; `point` is a world point.
  void ApplyImpulse(const Vec3& impulse, const Vec3& point);
  void ApplyImpulse(const Vec3& impulse);

  Sensor* AddSensor();
  // The callback runs every `period` steps; 0 and 1 both mean every step.
  Controller* AddController(ControllerCallback* callback, int32_t period);

  bool IsParticle() const;

 private:
  friend struct detail::BodyData;
  using Body::Body;
  ~RigidBody() = default;
};

// A body placed by its owner (SetPos, SetRotation); it moves nothing by
// itself but pushes the rigid bodies it meets. Its velocity for contacts is
// the change of its pose since the previous step; a move of more than 2 units
// or a quarter turn in one step is a jump and carries no velocity.
class AnimatedBody : public Body {
 private:
  friend struct detail::BodyData;
  using Body::Body;
  ~AnimatedBody() = default;
};

// The simulator. One step order and all of its behaviour: see the top of this file.
class Simulator {
 public:
  static constexpr float kStepSeconds = 1.0f / 60.0f;
  static constexpr int kMaxStepsPerAdvance = 6;

  Simulator(const SizeInfo& sizes, const Vec3& gravity);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  void SetGravity(const Vec3& gravity);
  Vec3 GetGravity() const;

  // Materials 0 to kMaxMaterial; unset ones have friction 0.5, restitution 0.
  // Returns false (with a log line) for a bad index or value.
  bool SetMaterial(int32_t index, float friction, float restitution);
  bool GetMaterial(int32_t index, float& friction, float& restitution) const;

  // The collision table: the response for a pair of collision ids
  // (kTerrainCollisionId for the terrain); unset pairs push (impulse).
  class CollisionTable {
   public:
    void Set(int32_t id1, int32_t id2, int32_t response);
    int32_t Get(int32_t id1, int32_t id2) const;

   private:
    friend class Simulator;
    explicit CollisionTable(detail::World& world) : world_(world) {}
    detail::World& world_;
  };
  CollisionTable& GetCollisionTable();

  // A null callback switches reports or terrain off.
  void SetCollisionCallback(CollisionCallback callback, void* context = nullptr);
  void SetTerrainTriangleQueryCallback(TerrainTriangleQueryCallback callback, void* context = nullptr);

  // New bodies are active, at the origin, unturned, at rest.
  RigidBody* CreateRigidBody();
  RigidBody* CreateRigidParticle();
  AnimatedBody* CreateAnimatedBody();
  // Frees the body with its geometries, sensors and controllers.
  void FreeRigidBody(RigidBody* body);
  void FreeAnimatedBody(AnimatedBody* body);

  // Runs as many fixed steps as the time given plus the remainder of earlier
  // calls holds, at most kMaxStepsPerAdvance (time beyond them is dropped),
  // and keeps the rest for the next call. Returns the steps run.
  int Advance(float seconds);
  // Steps run since the simulator was made.
  int64_t GetStepCount() const;

 private:
  std::unique_ptr<detail::World> world_;
  CollisionTable table_;
};

// Body-frame inertia tensor diagonals for SetInertiaTensor.
// A box of full edge lengths along x, y and z.
Vec3 BoxInertiaTensor(const Vec3& edges, float mass);
// A solid cylinder along y.
Vec3 CylinderInertiaTensor(float diameter, float height, float mass);

// A transform from a rotation quaternion and a position, and back.
Transform MakeTransform(const Quat& rotation, const Vec3& position);
Quat RotationOf(const Transform& transform);

}  // namespace phys
