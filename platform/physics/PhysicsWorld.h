// The physics layer's own records of the simulator, its bodies and their
// parts, shared by the step (World.cpp) and the handles (Physics.cpp). ODE's
// types are only named here, never included.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics/Physics.h"

struct dxBody;
struct dxGeom;
struct dxJointGroup;
struct dxSpace;
struct dxTriMeshData;
struct dxWorld;
struct dContactGeom;

namespace phys::detail {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets ODE up for the process and the calling thread.
void UseOde();

constexpr double kStep = Simulator::kStepSeconds;
// Advance counts a remainder this close to a whole step as the step, so that
// frame times of 1/60 s given as floats do not skip a step now and then.
constexpr double kStepTolerance = 1e-6;
constexpr int kMaxTerrainContacts = 16;
constexpr int kMaxBodyContacts = 8;
constexpr int kCollisionIds = kMaxCollisionId + 2;  // the terrain and 0..kMaxCollisionId
constexpr double kDefaultFriction = 0.5;
// Animated bodies carry no velocity over moves longer than these in one step.
constexpr double kJumpDistance = 2.0;
constexpr double kJumpAngle = 1.5707963267948966;
// A rigid particle's inertia, per unit mass: large enough that contacts and
// torques cannot turn it within the solver.
constexpr double kParticleInertia = 1e9;
// A contact a little shallower than this does not push, so resting bodies do
// not jitter on their support.
constexpr double kContactSurfaceLayer = 1e-4;

// Geometry categories: animated bodies never meet each other, and a body's
// sensor probe meets bodies only.
constexpr unsigned long kRigidCategory = 1;
constexpr unsigned long kAnimatedCategory = 2;
constexpr unsigned long kSensorCategory = 4;

struct V {
  double x = 0.0, y = 0.0, z = 0.0;
};

inline V operator+(V a, V b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V operator-(V a, V b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V operator-(V a) {
  return {-a.x, -a.y, -a.z};
}
inline V operator*(V a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(V a, V b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V Cross(V a, V b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(V a) {
  return std::sqrt(Dot(a, a));
}

inline V FromVec(const Vec3& v) {
  return {v.x, v.y, v.z};
}
inline Vec3 ToVec(V v) {
  return {float(v.x), float(v.y), float(v.z), 0.0f};
}
inline V FromOde(const double* v) {
  return {v[0], v[1], v[2]};
}
inline bool Finite(float v) {
  return std::isfinite(v);
}
inline bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool Finite(V v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Within kMaxCoordinate on every axis (false for a coordinate that is not a
// number): ODE's hash space can only place geometries up to some 5e8 units
// from the origin.
inline bool InReach(V v) {
  return std::fabs(v.x) <= kMaxCoordinate && std::fabs(v.y) <= kMaxCoordinate &&
         std::fabs(v.z) <= kMaxCoordinate;
}

// ODE's 3x4 row-major rotation.
inline V Rotate(const double* r, V v) {
  return {r[0] * v.x + r[1] * v.y + r[2] * v.z, r[4] * v.x + r[5] * v.y + r[6] * v.z,
          r[8] * v.x + r[9] * v.y + r[10] * v.z};
}
inline V RotateBack(const double* r, V v) {
  return {r[0] * v.x + r[4] * v.y + r[8] * v.z, r[1] * v.x + r[5] * v.y + r[9] * v.z,
          r[2] * v.x + r[6] * v.y + r[10] * v.z};
}

inline void ToOdeRotation(const Transform& t, double r[12]) {
  for (int column = 0; column < 3; ++column) {
    r[0 * 4 + column] = t.rot[column].x;
    r[1 * 4 + column] = t.rot[column].y;
    r[2 * 4 + column] = t.rot[column].z;
  }
  r[3] = r[7] = r[11] = 0.0;
}

inline bool ToOdeQuat(const Quat& q, double out[4]) {
  const double length =
      std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
  if (!(length > 1e-12) || !std::isfinite(length)) return false;
  out[0] = q.w / length;
  out[1] = q.x / length;
  out[2] = q.y / length;
  out[3] = q.z / length;
  return true;
}

inline Quat FromOdeQuat(const double* q) {
  return {float(q[1]), float(q[2]), float(q[3]), float(q[0])};
}

struct GeomTag {
  enum class Kind { Geometry, Probe } kind;
  void* data;
};

struct GeometryData {
  enum class Shape { None, Box, Cylinder };
  explicit GeometryData(BodyData& owner) : handle(*this), body(owner) {}
  Geometry handle;
  BodyData& body;
  GeomTag tag{GeomTag::Kind::Geometry, this};
  dxGeom* geom = nullptr;
  Shape shape = Shape::None;
  Vec3 edges;
  float diameter = 0.0f;
  float height = 0.0f;
  Transform local;
  int32_t material = 0;
};

struct SensorData {
  explicit SensorData(BodyData& owner) : handle(*this), body(owner) {}
  Sensor handle;
  BodyData& body;
  // In no space: the body's probe finds the geometries it may meet, and the
  // ray is placed only when there is one.
  dxGeom* ray = nullptr;
  bool rayPlaced = false;
  V start;                // body frame
  V direction{0, 0, -1};  // body frame, unit
  double length = 0.0;
  // The line in the world, and a box around it, as placed for the step
  // numbered `placedStep`; a sensor placed for no other step senses nothing.
  // `worldLine` is the direction turned into the world, `worldDirection` the
  // same made a unit vector the way ODE makes a ray's; the floats are the
  // line as ODE's triangle meshes take a ray, for the terrain.
  int64_t placedStep = -1;
  V worldStart, worldLine, worldDirection;
  V reachMin, reachMax;
  float lineStart[3] = {}, lineDirection[3] = {}, lineLength = 0.0f;
  // The nearest hit of the latest step.
  bool hit = false;
  double distance = 0.0;
  V normal, point;
  BodyData* hitBody = nullptr;
  int32_t hitMaterial = -1;
};

struct ControllerData {
  ControllerData(BodyData& owner, ControllerCallback* cb, int32_t every)
      : handle(*this), body(owner), callback(cb), period(std::max(every, 1)) {}
  Controller handle;
  BodyData& body;
  ControllerCallback* callback;
  int32_t period;
  int32_t stepsUntilDue = 0;
  V force, torque;
};

struct BodyData {
  enum class Kind { Rigid, Particle, Animated };
  BodyData(World& w, Kind k, int64_t n) : rigid(*this), animated(*this), world(w), kind(k), serial(n) {}
  RigidBody rigid;
  AnimatedBody animated;
  World& world;
  Kind kind;
  int64_t serial;  // creation order
  dxBody* body = nullptr;
  std::vector<std::unique_ptr<GeometryData>> geometries;
  std::vector<std::unique_ptr<SensorData>> sensors;
  // A box around all sensor lines in the space: the geometries it meets are
  // the only ones the rays are cast against (one box in the space instead of
  // a ray per wheel).
  dxGeom* probe = nullptr;
  GeomTag probeTag{GeomTag::Kind::Probe, this};
  // The box around this step's sensor lines in the world, when a sensor
  // has a line.
  bool sensing = false;
  V reachMin, reachMax;
  std::vector<std::unique_ptr<ControllerData>> controllers;
  void* user = nullptr;
  bool active = true;
  bool freed = false;
  bool reportedBadState = false;
  int32_t collisionId = 0;
  double mass = 1.0;
  V inertia{1.0 / 6.0, 1.0 / 6.0, 1.0 / 6.0};
  V force, forceTorque, torque;
  // Body-frame bounds of geometries and sensor lines.
  bool boundsDirty = true;
  bool hasBounds = false;
  V boundsMin, boundsMax;
  // Pose before the integration: a particle keeps its rotation, and a body
  // whose motion stops being finite goes back to it.
  double savedPos[4]{};
  double savedRot[4]{1, 0, 0, 0};
  // Animated bodies: where the owner put the body, and where it stood at
  // the end of the previous step.
  V target;
  double targetRot[4]{1, 0, 0, 0};
  V stepStart;
  double stepStartRot[4]{1, 0, 0, 0};
  bool stepped = false;  // placements before the first step are no motion

  Body& handle() { return kind == Kind::Animated ? static_cast<Body&>(animated) : static_cast<Body&>(rigid); }
  bool IsRigid() const { return kind != Kind::Animated; }
  bool Simulated() const { return active && !freed; }
  V Pos() const;
  void ApplyMass();
  void ApplyActive();
  void ComputeBounds();
  void WorldBounds(V& lo, V& hi);
};

struct Material {
  double friction = kDefaultFriction;
  double restitution = 0.0;
};

struct PendingReport {
  int64_t first, second;  // the pair's serials, lower first: the merge key
  BodyData* a;
  BodyData* b;  // null for the terrain
  int32_t materialA, materialB;
  V pointA, pointB, normal;  // normal from B towards A
  double depth;
};

// The level's triangles: one ODE mesh for the bodies, every triangle turned
// to face up, whose triangle filter lets a body meet only its candidates;
// and, for the sensors, each level triangle's corners and bounds, so that a
// sensor's line meets the body's candidates alone, each once, from either
// side.
struct TerrainMesh {
  // A level triangle as the sensors see it. One left out of the mesh has
  // empty bounds (min above max), which no line meets.
  struct Bounds {
    float min[3], max[3];
  };
  struct Corners {
    float corner[3][3];
    int32_t material;
  };

  const Triangle* sourceTriangles = nullptr;
  int32_t sourceTriangleCount = -1;
  const Vec3* sourceVertices = nullptr;
  int32_t sourceVertexCount = -1;
  std::vector<float> vertices;     // x, y, z
  std::vector<int32_t> indices;    // three per mesh triangle
  std::vector<int32_t> materials;  // per mesh triangle
  std::vector<int32_t> sourceOf;   // per mesh triangle, its index in the level's array
  // Per level triangle.
  std::vector<uint32_t> stamp;  // a candidate of the current body
  std::vector<Bounds> bounds;
  std::vector<Corners> corners;
  uint32_t currentStamp = 0;
  dxTriMeshData* data = nullptr;
  dxGeom* geom = nullptr;

  ~TerrainMesh() { Clear(); }
  void Clear();
  int32_t MaterialOf(int triangle) const {
    return triangle >= 0 && size_t(triangle) < materials.size() ? materials[size_t(triangle)] : 0;
  }
  bool Matches(const TerrainTriangles& t) const {
    return t.triangles == sourceTriangles && t.triangleCount == sourceTriangleCount &&
           t.vertices == sourceVertices && t.vertexCount == sourceVertexCount;
  }
  void Build(const TerrainTriangles& t, void* world);
  // Marks the candidates of one body, and gathers in `near` (each once) those
  // whose bounds meet the box from `reachMin` to `reachMax`, when `reach` is
  // set; false when no candidate lies within the level's array.
  bool MarkCandidates(const TerrainTriangles& t, bool reach, V reachMin, V reachMax,
                      std::vector<int32_t>& near);
};

struct World {
  World(Simulator& s, const SizeInfo& info, const Vec3& g);
  ~World();

  Simulator& simulator;
  SizeInfo sizes;
  dxWorld* world = nullptr;
  dxSpace* space = nullptr;
  dxJointGroup* contacts = nullptr;
  std::vector<std::unique_ptr<BodyData>> bodies;  // creation order
  int64_t nextSerial = 0;
  int32_t rigidCount = 0, animatedCount = 0, particleCount = 0;
  int32_t geometryCount = 0, sensorCount = 0, controllerCount = 0;
  std::array<Material, kMaxMaterial + 1> materials{};
  std::array<std::array<int8_t, kCollisionIds>, kCollisionIds> table{};
  CollisionCallback collisionCallback = nullptr;
  void* collisionContext = nullptr;
  TerrainTriangleQueryCallback terrainCallback = nullptr;
  void* terrainContext = nullptr;
  TerrainMesh mesh;
  std::vector<int32_t> nearTriangles;  // the current body's candidates within its sensors' reach
  double remainder = 0.0;
  int64_t steps = 0;
  bool stepping = false;
  std::vector<BodyData*> pendingFree;
  std::vector<PendingReport> reports;

  BodyData* Create(BodyData::Kind kind);
  void Free(BodyData* body);
  void Destroy(BodyData* body);
  int32_t Response(int32_t id1, int32_t id2) const { return table[id1 + 1][id2 + 1]; }
  void AddContact(const dContactGeom& c, dxBody* b1, dxBody* b2, int32_t material1, int32_t material2);
  void Step();
  void PrepareAnimated();
  void CollideTerrain(BodyData& body);
  void PlaceSensors(BodyData& body);
  static void NearCallback(void* data, dxGeom* g1, dxGeom* g2);
  void CollideBodies(GeometryData& g1, GeometryData& g2);
  void CollideSensors(BodyData& body, GeometryData& g);
  void SenseTerrain(SensorData& sensor);
  static void TakeAsMeshRay(SensorData& sensor);
  static bool MeshRayMeetsFront(const SensorData& sensor, const float* v0, const float* v1, const float* v2,
                                float& distance);
  void TakeSensorHit(SensorData& sensor, double distance, V normal, V point, BodyData* body,
                     int32_t material);
  void Report(BodyData* a, BodyData* b, int32_t materialA, int32_t materialB, const dContactGeom& c,
              bool swapped);
  void DeliverReports();
  void RunControllers();
  void ApplyForces();
  void FinishStep();
};

}  // namespace phys::detail
