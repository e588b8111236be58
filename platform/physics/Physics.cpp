// The physics kit over ODE: bodies are ODE bodies (animated ones kinematic),
// geometries are ODE boxes and cylinders in one hash space, sensors are ODE
// rays, and the level's triangles are one ODE triangle mesh whose triangle
// filter lets each body meet only the candidates its terrain query named.
// The step order is documented in Physics.h.
#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/physics/Physics.h"

namespace phys {

namespace {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  std::fputs("Physics: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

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

// Geometry categories: animated bodies never meet each other, sensors never
// meet sensors.
constexpr unsigned long kRigidCategory = 1;
constexpr unsigned long kAnimatedCategory = 2;
constexpr unsigned long kSensorCategory = 4;

struct V {
  double x = 0.0, y = 0.0, z = 0.0;
};

V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator-(V a) { return {-a.x, -a.y, -a.z}; }
V operator*(V a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V a) { return std::sqrt(Dot(a, a)); }

V FromVec(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 ToVec(V v) { return {float(v.x), float(v.y), float(v.z), 0.0f}; }
V FromOde(const dReal* v) { return {v[0], v[1], v[2]}; }
bool Finite(float v) { return std::isfinite(v); }
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(V v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ODE's 3x4 row-major rotation.
V Rotate(const dReal* r, V v) {
  return {r[0] * v.x + r[1] * v.y + r[2] * v.z, r[4] * v.x + r[5] * v.y + r[6] * v.z,
          r[8] * v.x + r[9] * v.y + r[10] * v.z};
}
V RotateBack(const dReal* r, V v) {
  return {r[0] * v.x + r[4] * v.y + r[8] * v.z, r[1] * v.x + r[5] * v.y + r[9] * v.z,
          r[2] * v.x + r[6] * v.y + r[10] * v.z};
}

void ToOdeRotation(const Transform& t, dMatrix3 r) {
  for (int column = 0; column < 3; ++column) {
    r[0 * 4 + column] = t.rot[column].x;
    r[1 * 4 + column] = t.rot[column].y;
    r[2 * 4 + column] = t.rot[column].z;
  }
  r[3] = r[7] = r[11] = 0.0;
}

// Orthonormal columns, or false when the columns are degenerate or not finite.
bool Orthonormalise(const Transform& in, Transform& out) {
  V x = FromVec(in.rot[0]), y = FromVec(in.rot[1]);
  if (!Finite(x) || !Finite(y) || !Finite(in.rot[2]) || !Finite(in.pos)) return false;
  const double lx = Length(x);
  if (!(lx > 1e-9)) return false;
  x = x * (1.0 / lx);
  y = y - x * Dot(x, y);
  const double ly = Length(y);
  if (!(ly > 1e-9)) return false;
  y = y * (1.0 / ly);
  V z = Cross(x, y);
  // Keep the handedness the caller gave.
  if (Dot(z, FromVec(in.rot[2])) < 0.0) z = -z;
  out.rot[0] = ToVec(x);
  out.rot[1] = ToVec(y);
  out.rot[2] = ToVec(z);
  out.pos = {in.pos.x, in.pos.y, in.pos.z, 0.0f};
  return true;
}

bool ToOdeQuat(const Quat& q, dQuaternion out) {
  const double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
  if (!(length > 1e-12) || !std::isfinite(length)) return false;
  out[0] = q.w / length;
  out[1] = q.x / length;
  out[2] = q.y / length;
  out[3] = q.z / length;
  return true;
}

Quat FromOdeQuat(const dReal* q) { return {float(q[1]), float(q[2]), float(q[3]), float(q[0])}; }

// ODE is set up once per process and closed at its end, after every
// simulator is gone; LeakSanitizer then sees its per-thread data freed.
struct OdeLibrary {
  OdeLibrary() { dInitODE2(0); }
  ~OdeLibrary() { dCloseODE(); }
};

void UseOde() {
  static OdeLibrary library;
  dAllocateODEDataForThread(dAllocateMaskAll);
}

}  // namespace

namespace detail {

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
  dGeomID geom = nullptr;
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
  dGeomID ray = nullptr;  // in no space: the body's probe finds what it may meet
  V start;               // body frame
  V direction{0, 0, -1};  // body frame, unit
  double length = 0.0;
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
  dBodyID body = nullptr;
  std::vector<std::unique_ptr<GeometryData>> geometries;
  std::vector<std::unique_ptr<SensorData>> sensors;
  // A box around all sensor lines in the space: the geometries it meets are
  // the only ones the rays are cast against (one box in the space instead of
  // a ray per wheel).
  dGeomID probe = nullptr;
  GeomTag probeTag{GeomTag::Kind::Probe, this};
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
  dVector3 savedPos{};
  dQuaternion savedRot{1, 0, 0, 0};
  // Animated bodies: where the owner put the body, and where it stood at
  // the end of the previous step.
  V target;
  dQuaternion targetRot{1, 0, 0, 0};
  V stepStart;
  dQuaternion stepStartRot{1, 0, 0, 0};
  bool stepped = false;  // placements before the first step are no motion

  Body& handle() { return kind == Kind::Animated ? static_cast<Body&>(animated) : static_cast<Body&>(rigid); }
  bool IsRigid() const { return kind != Kind::Animated; }
  bool Simulated() const { return active && !freed; }
  V Pos() const { return kind == Kind::Animated ? target : FromOde(dBodyGetPosition(body)); }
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

// The level's triangles as ODE meshes: one for the bodies, every triangle
// turned to face up, and one for the sensors holding every triangle twice,
// once per side, as ODE's rays only meet a triangle from its front.
struct TerrainMesh {
  const Triangle* sourceTriangles = nullptr;
  int32_t sourceTriangleCount = -1;
  const Vec3* sourceVertices = nullptr;
  int32_t sourceVertexCount = -1;
  std::vector<float> vertices;        // x, y, z
  std::vector<int32_t> indices;       // three per mesh triangle
  std::vector<int32_t> rayIndices;    // the mesh triangles, then each turned over
  std::vector<int32_t> materials;     // per mesh triangle
  std::vector<int32_t> sourceOf;      // per mesh triangle, its index in the level's array
  std::vector<uint32_t> stamp;        // per level triangle: a candidate of the current body
  uint32_t currentStamp = 0;
  dTriMeshDataID data = nullptr;
  dGeomID geom = nullptr;
  dTriMeshDataID rayData = nullptr;
  dGeomID rayGeom = nullptr;

  ~TerrainMesh() { Clear(); }
  void Clear() {
    for (dGeomID* g : {&geom, &rayGeom}) {
      if (*g) dGeomDestroy(*g);
      *g = nullptr;
    }
    for (dTriMeshDataID* d : {&data, &rayData}) {
      if (*d) dGeomTriMeshDataDestroy(*d);
      *d = nullptr;
    }
  }
  // A triangle of either mesh: the ray mesh's second half repeats the first.
  int32_t MeshTriangle(int triangle) const {
    const int count = int(materials.size());
    return triangle >= count ? triangle - count : triangle;
  }
  int32_t MaterialOf(int triangle) const {
    triangle = MeshTriangle(triangle);
    return triangle >= 0 && size_t(triangle) < materials.size() ? materials[size_t(triangle)] : 0;
  }
  bool Matches(const TerrainTriangles& t) const {
    return t.triangles == sourceTriangles && t.triangleCount == sourceTriangleCount &&
           t.vertices == sourceVertices && t.vertexCount == sourceVertexCount;
  }
  void Build(const TerrainTriangles& t, void* world);
  // Marks the candidates of one body; false when none is in the mesh.
  bool MarkCandidates(const TerrainTriangles& t);
};

struct World {
  World(Simulator& s, const SizeInfo& info, const Vec3& g);
  ~World();

  Simulator& simulator;
  SizeInfo sizes;
  dWorldID world = nullptr;
  dSpaceID space = nullptr;
  dJointGroupID contacts = nullptr;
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
  double remainder = 0.0;
  int64_t steps = 0;
  bool stepping = false;
  std::vector<BodyData*> pendingFree;
  std::vector<PendingReport> reports;
  std::array<dContactGeom, kMaxTerrainContacts> contactBuffer{};

  BodyData* Create(BodyData::Kind kind);
  void Free(BodyData* body);
  void Destroy(BodyData* body);
  int32_t Response(int32_t id1, int32_t id2) const { return table[id1 + 1][id2 + 1]; }
  void AddContact(const dContactGeom& c, dBodyID b1, dBodyID b2, int32_t material1, int32_t material2);
  void Step();
  void PrepareAnimated();
  void CollideTerrain(BodyData& body);
  void PlaceSensors(BodyData& body);
  static void NearCallback(void* data, dGeomID g1, dGeomID g2);
  void CollideBodies(GeometryData& g1, GeometryData& g2);
  void CollideSensors(BodyData& body, GeometryData& g);
  void TakeSensorHit(SensorData& sensor, const dContactGeom& c, BodyData* body, int32_t material);
  void Report(BodyData* a, BodyData* b, int32_t materialA, int32_t materialB, const dContactGeom& c,
              bool swapped);
  void DeliverReports();
  void RunControllers();
  void ApplyForces();
  void FinishStep();
};

}  // namespace detail

using detail::BodyData;
using detail::ControllerData;
using detail::GeometryData;
using detail::GeomTag;
using detail::SensorData;
using detail::World;

// ---------------------------------------------------------------- terrain mesh

namespace detail {

namespace {
int TriangleFilter(dGeomID mesh, dGeomID, int triangle) {
  const TerrainMesh& m = static_cast<const World*>(dGeomGetData(mesh))->mesh;
  return m.stamp[size_t(m.sourceOf[size_t(m.MeshTriangle(triangle))])] == m.currentStamp;
}
}  // namespace

void TerrainMesh::Build(const TerrainTriangles& t, void* world) {
  Clear();
  sourceTriangles = t.triangles;
  sourceTriangleCount = t.triangleCount;
  sourceVertices = t.vertices;
  sourceVertexCount = t.vertexCount;
  vertices.clear();
  indices.clear();
  rayIndices.clear();
  materials.clear();
  sourceOf.clear();
  if (!t.triangles || !t.vertices || t.triangleCount <= 0 || t.vertexCount <= 0) return;

  vertices.reserve(size_t(t.vertexCount) * 3);
  for (int32_t i = 0; i < t.vertexCount; ++i) {
    vertices.push_back(t.vertices[i].x);
    vertices.push_back(t.vertices[i].y);
    vertices.push_back(t.vertices[i].z);
  }
  int32_t skipped = 0;
  for (int32_t i = 0; i < t.triangleCount; ++i) {
    const Triangle& tri = t.triangles[i];
    bool usable = true;
    V corner[3];
    for (int k = 0; k < 3; ++k) {
      const int32_t index = tri.indices[k];
      if (index < 0 || index >= t.vertexCount || !Finite(t.vertices[index])) {
        usable = false;
        break;
      }
      corner[k] = FromVec(t.vertices[index]);
    }
    const V normal = usable ? Cross(corner[1] - corner[0], corner[2] - corner[0]) : V{};
    if (!usable || !(Length(normal) > 0.0)) {
      ++skipped;
      continue;
    }
    sourceOf.push_back(i);
    const bool facesDown = normal.z < 0.0;
    indices.push_back(tri.indices[0]);
    indices.push_back(facesDown ? tri.indices[2] : tri.indices[1]);
    indices.push_back(facesDown ? tri.indices[1] : tri.indices[2]);
    const int32_t material = tri.materialID;
    materials.push_back(material >= 0 && material <= kMaxMaterial ? material : 0);
  }
  if (skipped > 0) {
    Log("%d of %d level triangles have bad vertex indices or no area and are left out", int(skipped),
        int(t.triangleCount));
  }
  stamp.assign(size_t(std::max(t.triangleCount, 0)), 0);
  currentStamp = 0;
  if (materials.empty()) return;
  data = dGeomTriMeshDataCreate();
  dGeomTriMeshDataBuildSingle(data, vertices.data(), 3 * sizeof(float), int(t.vertexCount), indices.data(),
                              int(indices.size()), 3 * sizeof(int32_t));
  geom = dCreateTriMesh(nullptr, data, &TriangleFilter, nullptr, nullptr);
  dGeomSetData(geom, world);
  // The triangle filter changes from body to body, so nothing may be cached
  // between collisions.
  dGeomTriMeshEnableTC(geom, dSphereClass, 0);
  dGeomTriMeshEnableTC(geom, dBoxClass, 0);
  dGeomTriMeshEnableTC(geom, dCapsuleClass, 0);

  rayIndices = indices;
  for (size_t i = 0; i < indices.size(); i += 3) {
    rayIndices.insert(rayIndices.end(), {indices[i], indices[i + 2], indices[i + 1]});
  }
  rayData = dGeomTriMeshDataCreate();
  dGeomTriMeshDataBuildSingle(rayData, vertices.data(), 3 * sizeof(float), int(t.vertexCount),
                              rayIndices.data(), int(rayIndices.size()), 3 * sizeof(int32_t));
  rayGeom = dCreateTriMesh(nullptr, rayData, &TriangleFilter, nullptr, nullptr);
  dGeomSetData(rayGeom, world);
}

bool TerrainMesh::MarkCandidates(const TerrainTriangles& t) {
  if (!geom || !t.candidates || t.candidateCount <= 0) return false;
  if (++currentStamp == 0) {
    std::fill(stamp.begin(), stamp.end(), 0);
    currentStamp = 1;
  }
  bool any = false;
  const auto count = uint32_t(sourceTriangleCount);
  for (int32_t i = 0; i < t.candidateCount; ++i) {
    const auto source = uint32_t(t.candidates[i]);  // a negative index wraps past the count
    if (source >= count) continue;
    stamp[source] = currentStamp;
    any = true;
  }
  return any;
}

// ---------------------------------------------------------------- bodies

void BodyData::ApplyMass() {
  dMass m;
  dMassSetZero(&m);
  if (kind == Kind::Particle) {
    const double i = mass * kParticleInertia;
    dMassSetParameters(&m, mass, 0, 0, 0, i, i, i, 0, 0, 0);
  } else {
    dMassSetParameters(&m, mass, 0, 0, 0, inertia.x, inertia.y, inertia.z, 0, 0, 0);
  }
  dBodySetMass(body, &m);
}

void BodyData::ApplyActive() {
  const bool on = Simulated();
  if (on) {
    dBodyEnable(body);
  } else {
    dBodyDisable(body);
    // Contacts made earlier in this step go too: a body taken out inside a
    // callback pushes nothing any more.
    while (dBodyGetNumJoints(body) > 0) dJointAttach(dBodyGetJoint(body, 0), nullptr, nullptr);
  }
  for (auto& g : geometries) {
    if (g->geom) on ? dGeomEnable(g->geom) : dGeomDisable(g->geom);
  }
  if (!on) {
    for (auto& s : sensors) s->hit = false;
    if (probe) dGeomDisable(probe);
  }
}

void BodyData::ComputeBounds() {
  boundsDirty = false;
  hasBounds = false;
  auto grow = [this](V lo, V hi) {
    if (!hasBounds) {
      boundsMin = lo;
      boundsMax = hi;
      hasBounds = true;
      return;
    }
    boundsMin = {std::min(boundsMin.x, lo.x), std::min(boundsMin.y, lo.y), std::min(boundsMin.z, lo.z)};
    boundsMax = {std::max(boundsMax.x, hi.x), std::max(boundsMax.y, hi.y), std::max(boundsMax.z, hi.z)};
  };
  for (auto& g : geometries) {
    V half;
    if (g->shape == GeometryData::Shape::Box) {
      half = FromVec(g->edges) * 0.5;
    } else if (g->shape == GeometryData::Shape::Cylinder) {
      const double r = g->diameter * 0.5;
      half = {r, g->height * 0.5, r};
    } else {
      continue;
    }
    const Transform& t = g->local;
    V extent;
    for (int column = 0; column < 3; ++column) {
      const double h = column == 0 ? half.x : column == 1 ? half.y : half.z;
      extent.x += std::fabs(t.rot[column].x) * h;
      extent.y += std::fabs(t.rot[column].y) * h;
      extent.z += std::fabs(t.rot[column].z) * h;
    }
    const V centre = FromVec(t.pos);
    grow(centre - extent, centre + extent);
  }
  for (auto& s : sensors) {
    if (s->length <= 0.0) continue;
    const V a = s->start, b = s->start + s->direction * s->length;
    grow({std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
         {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)});
  }
}

void BodyData::WorldBounds(V& lo, V& hi) {
  if (boundsDirty) ComputeBounds();
  const V p = FromOde(dBodyGetPosition(body));
  if (!hasBounds) {
    lo = hi = p;
    return;
  }
  const dReal* r = dBodyGetRotation(body);
  const V centre = p + Rotate(r, (boundsMin + boundsMax) * 0.5);
  const V half = (boundsMax - boundsMin) * 0.5;
  const V extent{std::fabs(r[0]) * half.x + std::fabs(r[1]) * half.y + std::fabs(r[2]) * half.z,
                 std::fabs(r[4]) * half.x + std::fabs(r[5]) * half.y + std::fabs(r[6]) * half.z,
                 std::fabs(r[8]) * half.x + std::fabs(r[9]) * half.y + std::fabs(r[10]) * half.z};
  lo = centre - extent;
  hi = centre + extent;
}

// ---------------------------------------------------------------- world

World::World(Simulator& s, const SizeInfo& info, const Vec3& g) : simulator(s), sizes(info) {
  UseOde();
  world = dWorldCreate();
  dWorldSetGravity(world, g.x, g.y, g.z);
  dWorldSetQuickStepNumIterations(world, 20);
  dWorldSetERP(world, 0.2);
  dWorldSetCFM(world, 1e-5);
  dWorldSetContactSurfaceLayer(world, kContactSurfaceLayer);
  dWorldSetContactMaxCorrectingVel(world, 10.0);
  dWorldSetAutoDisableFlag(world, 0);
  space = dHashSpaceCreate(nullptr);
  dHashSpaceSetLevels(space, -2, 8);
  contacts = dJointGroupCreate(0);
  for (auto& row : table) row.fill(kResponseImpulse);
}

World::~World() {
  for (auto& body : bodies) Destroy(body.get());
  bodies.clear();
  mesh.Clear();
  dJointGroupDestroy(contacts);
  dSpaceDestroy(space);
  dWorldDestroy(world);
}

BodyData* World::Create(BodyData::Kind kind) {
  const char* what = kind == BodyData::Kind::Rigid      ? "rigid bodies"
                     : kind == BodyData::Kind::Particle ? "rigid particles"
                                                        : "animated bodies";
  int32_t& count = kind == BodyData::Kind::Rigid      ? rigidCount
                   : kind == BodyData::Kind::Particle ? particleCount
                                                      : animatedCount;
  const int32_t capacity = kind == BodyData::Kind::Rigid      ? sizes.rigidBodiesCount
                           : kind == BodyData::Kind::Particle ? sizes.rigidParticleCount
                                                              : sizes.animatedBodiesCount;
  if (count >= capacity) {
    Log("no more %s: the simulator holds %d", what, int(std::max(capacity, 0)));
    return nullptr;
  }
  ++count;
  bodies.push_back(std::make_unique<BodyData>(*this, kind, nextSerial++));
  BodyData& b = *bodies.back();
  b.body = dBodyCreate(world);
  dBodySetData(b.body, &b);
  if (kind == BodyData::Kind::Animated) {
    dBodySetKinematic(b.body);
  } else {
    b.ApplyMass();
  }
  return &b;
}

void World::Free(BodyData* body) {
  if (stepping) {
    // Taken out of the step now; its memory lives until the step ends, as
    // the step may still hold it.
    if (!body->freed) {
      body->freed = true;
      body->ApplyActive();
      pendingFree.push_back(body);
    }
    return;
  }
  Destroy(body);
  auto it = std::find_if(bodies.begin(), bodies.end(), [body](const auto& b) { return b.get() == body; });
  if (it != bodies.end()) bodies.erase(it);
}

void World::Destroy(BodyData* body) {
  for (auto& g : body->geometries) {
    if (g->geom) dGeomDestroy(g->geom);
  }
  for (auto& s : body->sensors) dGeomDestroy(s->ray);
  if (body->probe) dGeomDestroy(body->probe);
  geometryCount -= int32_t(body->geometries.size());
  sensorCount -= int32_t(body->sensors.size());
  controllerCount -= int32_t(body->controllers.size());
  switch (body->kind) {
    case BodyData::Kind::Rigid: --rigidCount; break;
    case BodyData::Kind::Particle: --particleCount; break;
    case BodyData::Kind::Animated: --animatedCount; break;
  }
  dBodyDestroy(body->body);
  body->body = nullptr;
}

void World::AddContact(const dContactGeom& c, dBodyID b1, dBodyID b2, int32_t material1, int32_t material2) {
  const Material& m1 = materials[size_t(material1)];
  const Material& m2 = materials[size_t(material2)];
  dContact contact{};
  contact.geom = c;
  contact.surface.mode = dContactApprox1;
  contact.surface.mu = std::sqrt(m1.friction * m2.friction);
  const double bounce = (m1.restitution + m2.restitution) * 0.5;
  if (bounce > 0.0) {
    contact.surface.mode |= dContactBounce;
    contact.surface.bounce = bounce;
    contact.surface.bounce_vel = 0.1;
  }
  dJointID joint = dJointCreateContact(world, contacts, &contact);
  dJointAttach(joint, b1, b2);
}

void World::Report(BodyData* a, BodyData* b, int32_t materialA, int32_t materialB, const dContactGeom& c,
                   bool swapped) {
  // ODE's contact position lies on the second geometry's surface and its
  // normal points from the second towards the first.
  const V pos = FromOde(c.pos), n = FromOde(c.normal);
  const V onFirst = pos - n * c.depth;
  PendingReport r;
  r.a = a;
  r.b = b;
  r.materialA = materialA;
  r.materialB = materialB;
  r.normal = swapped ? -n : n;
  r.pointA = swapped ? pos : onFirst;
  r.pointB = swapped ? onFirst : pos;
  r.depth = c.depth;
  const int64_t sa = a->serial, sb = b ? b->serial : -1;
  r.first = b ? std::min(sa, sb) : sa;
  r.second = b ? std::max(sa, sb) : -1;
  reports.push_back(r);
}

void World::PlaceSensors(BodyData& body) {
  if (!body.probe) return;
  const dReal* r = dBodyGetRotation(body.body);
  const V p = FromOde(dBodyGetPosition(body.body));
  V lo, hi;
  bool any = false;
  for (auto& s : body.sensors) {
    s->hit = false;
    if (s->length <= 0.0) continue;
    const V start = p + Rotate(r, s->start), direction = Rotate(r, s->direction);
    dGeomRaySet(s->ray, start.x, start.y, start.z, direction.x, direction.y, direction.z);
    dGeomRaySetLength(s->ray, s->length);
    const V end = start + direction * s->length;
    const V a{std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z)};
    const V b{std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z)};
    lo = any ? V{std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)} : a;
    hi = any ? V{std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)} : b;
    any = true;
  }
  if (!any) {
    dGeomDisable(body.probe);
    return;
  }
  // A box may not be flat: a thousandth of a unit keeps it solid.
  const V centre = (lo + hi) * 0.5, size = hi - lo;
  dGeomBoxSetLengths(body.probe, std::max(size.x, 1e-3), std::max(size.y, 1e-3), std::max(size.z, 1e-3));
  dGeomSetPosition(body.probe, centre.x, centre.y, centre.z);
  dGeomEnable(body.probe);
}

void World::TakeSensorHit(SensorData& sensor, const dContactGeom& c, BodyData* body, int32_t material) {
  if (sensor.hit && c.depth >= sensor.distance) return;
  dVector3 start, direction;
  dGeomRayGet(sensor.ray, start, direction);
  V n = FromOde(c.normal);
  if (Dot(n, FromOde(direction)) > 0.0) n = -n;
  const double length = Length(n);
  sensor.hit = true;
  sensor.distance = c.depth;
  sensor.normal = length > 0.0 ? n * (1.0 / length) : V{};
  sensor.point = FromOde(c.pos);
  sensor.hitBody = body;
  sensor.hitMaterial = material;
}

void World::CollideTerrain(BodyData& body) {
  V lo, hi;
  body.WorldBounds(lo, hi);
  TerrainTriangles found;
  terrainCallback(ToVec(lo), ToVec(hi), &body.rigid, found, terrainContext);
  if (!body.Simulated()) return;
  if (found.candidateCount <= 0) return;
  if (!mesh.Matches(found)) mesh.Build(found, this);
  if (!mesh.MarkCandidates(found)) return;

  const int32_t response = Response(body.collisionId, kTerrainCollisionId);
  if (response != kResponseNone) {
    for (auto& g : body.geometries) {
      if (!g->geom) continue;
      const int n = dCollide(g->geom, mesh.geom, kMaxTerrainContacts, contactBuffer.data(), sizeof(dContactGeom));
      int deepest = -1;
      for (int i = 0; i < n; ++i) {
        const dContactGeom& c = contactBuffer[size_t(i)];
        const int32_t material = mesh.MaterialOf(c.side2);
        if (response & kResponseImpulse) AddContact(c, body.body, nullptr, g->material, material);
        if (deepest < 0 || c.depth > contactBuffer[size_t(deepest)].depth) deepest = i;
      }
      if ((response & kResponseReport) && deepest >= 0) {
        const dContactGeom& c = contactBuffer[size_t(deepest)];
        Report(&body, nullptr, g->material, mesh.MaterialOf(c.side2), c, false);
      }
    }
  }
  for (auto& s : body.sensors) {
    if (s->length <= 0.0) continue;
    // ODE picks the nearest triangle before the candidate filter sees it:
    // when that one is no candidate, every hit is asked for instead, so a
    // candidate behind it still counts.
    dGeomRaySetClosestHit(s->ray, 1);
    int n = dCollide(s->ray, mesh.rayGeom, 1, contactBuffer.data(), sizeof(dContactGeom));
    if (n == 0) {
      dGeomRaySetClosestHit(s->ray, 0);
      n = dCollide(s->ray, mesh.rayGeom, kMaxTerrainContacts, contactBuffer.data(), sizeof(dContactGeom));
    }
    for (int i = 0; i < n; ++i) {
      const dContactGeom& c = contactBuffer[size_t(i)];
      TakeSensorHit(*s, c, nullptr, mesh.MaterialOf(c.side2));
    }
  }
}

void World::NearCallback(void* data, dGeomID g1, dGeomID g2) {
  auto* world = static_cast<World*>(data);
  auto* t1 = static_cast<GeomTag*>(dGeomGetData(g1));
  auto* t2 = static_cast<GeomTag*>(dGeomGetData(g2));
  const bool probe1 = t1->kind == GeomTag::Kind::Probe, probe2 = t2->kind == GeomTag::Kind::Probe;
  if (probe1 && !probe2) {
    world->CollideSensors(*static_cast<BodyData*>(t1->data), *static_cast<GeometryData*>(t2->data));
  } else if (probe2 && !probe1) {
    world->CollideSensors(*static_cast<BodyData*>(t2->data), *static_cast<GeometryData*>(t1->data));
  } else if (!probe1 && !probe2) {
    world->CollideBodies(*static_cast<GeometryData*>(t1->data), *static_cast<GeometryData*>(t2->data));
  }
}

void World::CollideSensors(BodyData& body, GeometryData& g) {
  if (&body == &g.body || !body.Simulated() || !g.body.Simulated()) return;
  for (auto& s : body.sensors) {
    if (s->length <= 0.0) continue;
    dContactGeom c;
    if (dCollide(s->ray, g.geom, 1, &c, sizeof(dContactGeom)) > 0) TakeSensorHit(*s, c, &g.body, g.material);
  }
}

void World::CollideBodies(GeometryData& g1, GeometryData& g2) {
  BodyData& b1 = g1.body;
  BodyData& b2 = g2.body;
  if (&b1 == &b2 || !b1.Simulated() || !b2.Simulated() || (!b1.IsRigid() && !b2.IsRigid())) return;
  const int32_t response = Response(b1.collisionId, b2.collisionId);
  if (response == kResponseNone) return;
  std::array<dContactGeom, kMaxBodyContacts> found;
  const int n = dCollide(g1.geom, g2.geom, kMaxBodyContacts, found.data(), sizeof(dContactGeom));
  int deepest = -1;
  for (int i = 0; i < n; ++i) {
    if (response & kResponseImpulse) AddContact(found[size_t(i)], b1.body, b2.body, g1.material, g2.material);
    if (deepest < 0 || found[size_t(i)].depth > found[size_t(deepest)].depth) deepest = i;
  }
  if ((response & kResponseReport) && deepest >= 0) {
    // The higher material is A; equal materials go in creation order.
    const bool swapped = g2.material > g1.material || (g2.material == g1.material && b2.serial < b1.serial);
    if (swapped) {
      Report(&b2, &b1, g2.material, g1.material, found[size_t(deepest)], true);
    } else {
      Report(&b1, &b2, g1.material, g2.material, found[size_t(deepest)], false);
    }
  }
}

void World::DeliverReports() {
  // One report per pair: its deepest contact, pairs in creation order.
  std::stable_sort(reports.begin(), reports.end(), [](const PendingReport& x, const PendingReport& y) {
    return x.first != y.first ? x.first < y.first : x.second < y.second;
  });
  for (size_t i = 0; i < reports.size();) {
    size_t best = i, end = i + 1;
    while (end < reports.size() && reports[end].first == reports[i].first &&
           reports[end].second == reports[i].second) {
      if (reports[end].depth > reports[best].depth) best = end;
      ++end;
    }
    const PendingReport& r = reports[best];
    i = end;
    if (!collisionCallback || !r.a->Simulated() || (r.b && !r.b->Simulated())) continue;
    auto velocityAt = [](BodyData* body, V point) -> V {
      if (!body) return {};
      dVector3 v;
      dBodyGetPointVel(body->body, point.x, point.y, point.z, v);
      return FromOde(v);
    };
    CollisionInfo info;
    info.bodyA = &r.a->handle();
    info.bodyB = r.b ? &r.b->handle() : nullptr;
    info.materialIdA = r.materialA;
    info.materialIdB = r.materialB;
    info.contactPointA = ToVec(r.pointA);
    info.contactPointB = ToVec(r.pointB);
    info.relativeVelocity = ToVec(velocityAt(r.a, r.pointA) - velocityAt(r.b, r.pointB));
    info.normal = ToVec(r.normal);
    info.depth = float(r.depth);
    collisionCallback(info, collisionContext);
  }
  reports.clear();
}

void World::RunControllers() {
  // Indexes, not iterators: a callback may create bodies.
  for (size_t i = 0; i < bodies.size(); ++i) {
    BodyData& body = *bodies[i];
    if (!body.IsRigid()) continue;
    for (size_t k = 0; k < body.controllers.size(); ++k) {
      ControllerData& c = *body.controllers[k];
      c.force = c.torque = V{};
      if (!body.Simulated()) continue;
      if (c.stepsUntilDue > 0) {
        --c.stepsUntilDue;
        continue;
      }
      c.stepsUntilDue = c.period - 1;
      if (c.callback) c.callback->ControllerStep(&c.handle, float(kStep));
    }
  }
}

void World::ApplyForces() {
  for (auto& b : bodies) {
    BodyData& body = *b;
    if (!body.IsRigid() || !body.Simulated()) continue;
    V force = body.force, torque = body.forceTorque + body.torque;
    for (auto& c : body.controllers) {
      force = force + c->force;
      torque = torque + c->torque;
    }
    dBodyAddForce(body.body, force.x, force.y, force.z);
    if (body.kind == BodyData::Kind::Rigid) dBodyAddTorque(body.body, torque.x, torque.y, torque.z);
  }
}

void World::PrepareAnimated() {
  // An animated body stands where the previous step left it and moves to
  // where its owner put it during this step, so contacts see its velocity.
  for (auto& b : bodies) {
    BodyData& body = *b;
    if (body.IsRigid()) continue;
    V velocity, spin;
    const V move = body.target - body.stepStart;
    dQuaternion inverse{body.stepStartRot[0], -body.stepStartRot[1], -body.stepStartRot[2], -body.stepStartRot[3]};
    dQuaternion turn;
    dQMultiply0(turn, body.targetRot, inverse);
    if (turn[0] < 0.0) {
      for (double& e : turn) e = -e;
    }
    const double sinHalf = std::sqrt(turn[1] * turn[1] + turn[2] * turn[2] + turn[3] * turn[3]);
    const double angle = 2.0 * std::atan2(sinHalf, turn[0]);
    const bool jump = !body.stepped || Length(move) > kJumpDistance || angle > kJumpAngle;
    if (!jump) {
      velocity = move * (1.0 / kStep);
      if (sinHalf > 1e-12) spin = V{turn[1], turn[2], turn[3]} * (angle / sinHalf / kStep);
      dBodySetPosition(body.body, body.stepStart.x, body.stepStart.y, body.stepStart.z);
      dBodySetQuaternion(body.body, body.stepStartRot);
    } else {
      dBodySetPosition(body.body, body.target.x, body.target.y, body.target.z);
      dBodySetQuaternion(body.body, body.targetRot);
    }
    dBodySetLinearVel(body.body, velocity.x, velocity.y, velocity.z);
    dBodySetAngularVel(body.body, spin.x, spin.y, spin.z);
  }
}

void World::FinishStep() {
  for (auto& b : bodies) {
    BodyData& body = *b;
    if (!body.IsRigid()) {
      dBodySetPosition(body.body, body.target.x, body.target.y, body.target.z);
      dBodySetQuaternion(body.body, body.targetRot);
      dBodySetLinearVel(body.body, 0, 0, 0);
      dBodySetAngularVel(body.body, 0, 0, 0);
      body.stepStart = body.target;
      body.stepped = true;
      std::copy(std::begin(body.targetRot), std::end(body.targetRot), std::begin(body.stepStartRot));
      continue;
    }
    if (!body.Simulated()) continue;
    if (body.kind == BodyData::Kind::Particle) {
      dBodySetQuaternion(body.body, body.savedRot);
      dBodySetAngularVel(body.body, 0, 0, 0);
    }
    const bool finite = Finite(FromOde(dBodyGetPosition(body.body))) &&
                        Finite(FromOde(dBodyGetLinearVel(body.body))) &&
                        Finite(FromOde(dBodyGetAngularVel(body.body))) &&
                        std::isfinite(dBodyGetQuaternion(body.body)[0]);
    if (!finite) {
      if (!body.reportedBadState) {
        Log("a rigid body's motion stopped being finite; it is put back and stopped");
        body.reportedBadState = true;
      }
      dBodySetPosition(body.body, body.savedPos[0], body.savedPos[1], body.savedPos[2]);
      dBodySetQuaternion(body.body, body.savedRot);
      dBodySetLinearVel(body.body, 0, 0, 0);
      dBodySetAngularVel(body.body, 0, 0, 0);
    }
  }
}

void World::Step() {
  stepping = true;
  PrepareAnimated();
  for (size_t i = 0; i < bodies.size(); ++i) {
    BodyData& body = *bodies[i];
    if (!body.IsRigid() || !body.Simulated()) continue;
    PlaceSensors(body);
    if (terrainCallback) CollideTerrain(body);
  }
  dSpaceCollide(space, this, &World::NearCallback);
  DeliverReports();
  RunControllers();
  ApplyForces();
  for (auto& b : bodies) {
    BodyData& body = *b;
    if (!body.IsRigid() || !body.Simulated()) continue;
    const dReal* p = dBodyGetPosition(body.body);
    std::copy(p, p + 3, body.savedPos);
    const dReal* q = dBodyGetQuaternion(body.body);
    std::copy(q, q + 4, body.savedRot);
  }
  // ODE's solver shuffles its constraints with its own random numbers; the
  // same seed every step keeps two runs alike.
  dRandSetSeed(0);
  dWorldQuickStep(world, kStep);
  dJointGroupEmpty(contacts);
  FinishStep();
  ++steps;
  stepping = false;
  for (BodyData* body : pendingFree) Free(body);
  pendingFree.clear();
}

}  // namespace detail

// ---------------------------------------------------------------- Geometry

namespace {

void PlaceGeom(GeometryData& g) {
  if (!g.geom) return;
  dMatrix3 r;
  ToOdeRotation(g.local, r);
  if (g.shape == GeometryData::Shape::Cylinder) {
    // ODE's cylinders run along their z axis, the kit's along y: the offset
    // takes z to y (a quarter turn about x).
    dMatrix3 turned;
    for (int row = 0; row < 3; ++row) {
      turned[row * 4 + 0] = r[row * 4 + 0];
      turned[row * 4 + 1] = -r[row * 4 + 2];
      turned[row * 4 + 2] = r[row * 4 + 1];
      turned[row * 4 + 3] = 0.0;
    }
    std::copy(std::begin(turned), std::end(turned), std::begin(r));
  }
  dGeomSetOffsetPosition(g.geom, g.local.pos.x, g.local.pos.y, g.local.pos.z);
  dGeomSetOffsetRotation(g.geom, r);
}

void MakeGeom(GeometryData& g, dGeomID geom) {
  if (g.geom) dGeomDestroy(g.geom);
  g.geom = geom;
  BodyData& body = g.body;
  dGeomSetData(geom, &g.tag);
  const bool rigid = body.IsRigid();
  dGeomSetCategoryBits(geom, rigid ? kRigidCategory : kAnimatedCategory);
  dGeomSetCollideBits(geom, rigid ? (kRigidCategory | kAnimatedCategory | kSensorCategory)
                                  : (kRigidCategory | kSensorCategory));
  dGeomSetBody(geom, body.body);
  PlaceGeom(g);
  if (!body.Simulated()) dGeomDisable(geom);
  body.boundsDirty = true;
}

}  // namespace

void Geometry::SetBoxSize(const Vec3& edges) {
  if (!Finite(edges) || !(edges.x > 0.0f && edges.y > 0.0f && edges.z > 0.0f)) {
    Log("a box needs edges above 0 (%g, %g, %g)", double(edges.x), double(edges.y), double(edges.z));
    return;
  }
  d_.edges = {edges.x, edges.y, edges.z, 0.0f};
  if (d_.shape == GeometryData::Shape::Box) {
    dGeomBoxSetLengths(d_.geom, edges.x, edges.y, edges.z);
    d_.body.boundsDirty = true;
    return;
  }
  d_.shape = GeometryData::Shape::Box;
  MakeGeom(d_, dCreateBox(d_.body.world.space, edges.x, edges.y, edges.z));
}

void Geometry::SetCylinder(float diameter, float height) {
  if (!Finite(diameter) || !Finite(height) || !(diameter > 0.0f) || !(height > 0.0f)) {
    Log("a cylinder needs a diameter and height above 0 (%g, %g)", double(diameter), double(height));
    return;
  }
  d_.diameter = diameter;
  d_.height = height;
  if (d_.shape == GeometryData::Shape::Cylinder) {
    dGeomCylinderSetParams(d_.geom, diameter * 0.5, height);
    d_.body.boundsDirty = true;
    return;
  }
  d_.shape = GeometryData::Shape::Cylinder;
  MakeGeom(d_, dCreateCylinder(d_.body.world.space, diameter * 0.5, height));
}

void Geometry::SetTransform(const Transform& transform) {
  Transform clean;
  if (!Orthonormalise(transform, clean)) {
    Log("a geometry's transform is degenerate or not finite; it keeps its place");
    return;
  }
  d_.local = clean;
  PlaceGeom(d_);
  d_.body.boundsDirty = true;
}

Transform Geometry::GetTransform() const { return d_.local; }

void Geometry::SetMaterialIndex(int32_t index) {
  if (index < 0 || index > kMaxMaterial) {
    Log("material index %d is outside 0..%d", int(index), int(kMaxMaterial));
    return;
  }
  d_.material = index;
}

int32_t Geometry::GetMaterialIndex() const { return d_.material; }

Body* Geometry::GetBody() const { return &d_.body.handle(); }

// ---------------------------------------------------------------- Sensor

void Sensor::SetLineSensor(const Vec3& pos, const Vec3& lineVector) {
  const V line = FromVec(lineVector);
  const double length = Length(line);
  if (!Finite(pos) || !Finite(line) || !(length > 0.0)) {
    Log("a line sensor needs a finite start and a line of some length");
    return;
  }
  d_.start = FromVec(pos);
  d_.direction = line * (1.0 / length);
  d_.length = length;
  d_.body.boundsDirty = true;
}

Vec3 Sensor::GetLinePos() const { return ToVec(d_.start); }
Vec3 Sensor::GetLineUnitVector() const { return ToVec(d_.direction); }
float Sensor::GetDetectDepth() const { return d_.hit ? float(d_.length - d_.distance) : 0.0f; }
Vec3 Sensor::GetDetectNormal() const { return d_.hit ? ToVec(d_.normal) : Vec3{}; }
Vec3 Sensor::GetDetectContactPoint() const { return d_.hit ? ToVec(d_.point) : Vec3{}; }
Body* Sensor::GetDetectBody() const { return d_.hit && d_.hitBody ? &d_.hitBody->handle() : nullptr; }
int32_t Sensor::GetDetectMaterial() const { return d_.hit ? d_.hitMaterial : -1; }

// ---------------------------------------------------------------- Controller

RigidBody* Controller::GetRigidBody() const { return &d_.body.rigid; }

void Controller::SetControllerForce(const Vec3& force) {
  if (!Finite(force)) {
    Log("a controller force is not finite");
    return;
  }
  d_.force = FromVec(force);
}

void Controller::SetControllerTorque(const Vec3& torque) {
  if (!Finite(torque)) {
    Log("a controller torque is not finite");
    return;
  }
  d_.torque = FromVec(torque);
}

Vec3 Controller::GetControllerForce() const { return ToVec(d_.force); }
Vec3 Controller::GetControllerTorque() const { return ToVec(d_.torque); }

// ---------------------------------------------------------------- Body

Geometry* Body::AddGeometry() {
  World& world = d_.world;
  if (world.geometryCount >= world.sizes.geometriesCount) {
    Log("no more geometries: the simulator holds %d", int(std::max(world.sizes.geometriesCount, 0)));
    return nullptr;
  }
  ++world.geometryCount;
  d_.geometries.push_back(std::make_unique<GeometryData>(d_));
  return &d_.geometries.back()->handle;
}

void Body::UpdateBoundingInfo() { d_.ComputeBounds(); }

void Body::SetUserData(void* value) { d_.user = value; }
void* Body::GetUserData() const { return d_.user; }

void Body::SetPos(const Vec3& position) {
  if (!Finite(position)) {
    Log("a body position is not finite");
    return;
  }
  if (!d_.IsRigid()) d_.target = FromVec(position);
  dBodySetPosition(d_.body, position.x, position.y, position.z);
}

Vec3 Body::GetPos() const { return ToVec(d_.Pos()); }

void Body::SetRotation(const Quat& rotation) {
  dQuaternion q;
  if (!ToOdeQuat(rotation, q)) {
    Log("a body rotation is zero or not finite");
    return;
  }
  if (!d_.IsRigid()) std::copy(std::begin(q), std::end(q), std::begin(d_.targetRot));
  dBodySetQuaternion(d_.body, q);
}

Quat Body::GetRotation() const {
  return d_.IsRigid() ? FromOdeQuat(dBodyGetQuaternion(d_.body)) : FromOdeQuat(d_.targetRot);
}

Transform Body::GetTransform() const {
  Transform t;
  if (d_.IsRigid()) {
    const dReal* r = dBodyGetRotation(d_.body);
    for (int column = 0; column < 3; ++column) {
      t.rot[column] = {float(r[column]), float(r[4 + column]), float(r[8 + column]), 0.0f};
    }
  } else {
    t = MakeTransform(GetRotation(), {});
  }
  t.pos = GetPos();
  return t;
}

void Body::Active(bool active) {
  if (d_.freed) return;
  d_.active = active;
  d_.ApplyActive();
}

bool Body::IsActive() const { return d_.active && !d_.freed; }

void Body::SetCollisionID(int32_t id) {
  if (id < 0 || id > kMaxCollisionId) {
    Log("collision id %d is outside 0..%d", int(id), int(kMaxCollisionId));
    return;
  }
  d_.collisionId = id;
}

int32_t Body::GetCollisionID() const { return d_.collisionId; }

RigidBody* Body::AsRigidBody() { return d_.IsRigid() ? &d_.rigid : nullptr; }
AnimatedBody* Body::AsAnimatedBody() { return d_.IsRigid() ? nullptr : &d_.animated; }
Simulator* Body::GetSimulator() const { return &d_.world.simulator; }

// ---------------------------------------------------------------- RigidBody

namespace {

// The world inertia's inverse applied to a world vector: R I⁻¹ Rᵀ v.
V ApplyInverseInertia(const BodyData& b, V v) {
  const dReal* r = dBodyGetRotation(b.body);
  const V local = RotateBack(r, v);
  return Rotate(r, {local.x / b.inertia.x, local.y / b.inertia.y, local.z / b.inertia.z});
}

}  // namespace

void RigidBody::SetMass(float mass) {
  if (!Finite(mass) || !(mass > 0.0f)) {
    Log("a rigid body's mass must be above 0 and finite (%g); it keeps %g", double(mass), d_.mass);
    return;
  }
  d_.mass = mass;
  d_.ApplyMass();
}

float RigidBody::GetMass() const { return float(d_.mass); }

void RigidBody::SetInertiaTensor(const Vec3& diagonal) {
  if (!Finite(diagonal) || !(diagonal.x > 0.0f && diagonal.y > 0.0f && diagonal.z > 0.0f)) {
    Log("an inertia tensor needs entries above 0 (%g, %g, %g)", double(diagonal.x), double(diagonal.y),
        double(diagonal.z));
    return;
  }
  d_.inertia = FromVec(diagonal);
  d_.ApplyMass();
}

Vec3 RigidBody::GetInertiaTensor() const { return ToVec(d_.inertia); }

Vec3 RigidBody::GetVelocity() const { return ToVec(FromOde(dBodyGetLinearVel(d_.body))); }

void RigidBody::SetVelocity(const Vec3& velocity) {
  if (!Finite(velocity)) {
    Log("a body velocity is not finite");
    return;
  }
  dBodySetLinearVel(d_.body, velocity.x, velocity.y, velocity.z);
}

Vec3 RigidBody::GetVelocityAtPoint(const Vec3& point) const {
  const V v = FromOde(dBodyGetLinearVel(d_.body)), w = FromOde(dBodyGetAngularVel(d_.body));
  return ToVec(v + Cross(w, FromVec(point)));
}

Vec3 RigidBody::GetAngularVelocity() const { return ToVec(FromOde(dBodyGetAngularVel(d_.body))); }

Vec3 RigidBody::GetAngularMomentum() const {
  const dReal* r = dBodyGetRotation(d_.body);
  const V local = RotateBack(r, FromOde(dBodyGetAngularVel(d_.body)));
  return ToVec(Rotate(r, {local.x * d_.inertia.x, local.y * d_.inertia.y, local.z * d_.inertia.z}));
}

void RigidBody::SetAngularMomentum(const Vec3& momentum) {
  if (!Finite(momentum)) {
    Log("an angular momentum is not finite");
    return;
  }
  if (d_.kind == BodyData::Kind::Particle) return;
  const V w = ApplyInverseInertia(d_, FromVec(momentum));
  dBodySetAngularVel(d_.body, w.x, w.y, w.z);
}

void RigidBody::SetForce(const Vec3& force, const Vec3& point) {
  if (!Finite(force) || !Finite(point)) {
    Log("a force or its point is not finite");
    return;
  }
  d_.force = FromVec(force);
  d_.forceTorque = Cross(FromVec(point) - d_.Pos(), d_.force);
}

void RigidBody::SetForce(const Vec3& force) {
  if (!Finite(force)) {
    Log("a force is not finite");
    return;
  }
  d_.force = FromVec(force);
  d_.forceTorque = V{};
}

void RigidBody::SetTorque(const Vec3& torque) {
  if (!Finite(torque)) {
    Log("a torque is not finite");
    return;
  }
  d_.torque = FromVec(torque);
}

void RigidBody::ApplyImpulse(const Vec3& impulse, const Vec3& point) {
  if (!Finite(impulse) || !Finite(point)) {
    Log("an impulse or its point is not finite");
    return;
  }
  const V j = FromVec(impulse);
  const V v = FromOde(dBodyGetLinearVel(d_.body)) + j * (1.0 / d_.mass);
  dBodySetLinearVel(d_.body, v.x, v.y, v.z);
  if (d_.kind == BodyData::Kind::Particle) return;
  const V w = FromOde(dBodyGetAngularVel(d_.body)) + ApplyInverseInertia(d_, Cross(FromVec(point) - d_.Pos(), j));
  dBodySetAngularVel(d_.body, w.x, w.y, w.z);
}

void RigidBody::ApplyImpulse(const Vec3& impulse) { ApplyImpulse(impulse, GetPos()); }

Sensor* RigidBody::AddSensor() {
  World& world = d_.world;
  if (world.sensorCount >= world.sizes.sensorsCount) {
    Log("no more sensors: the simulator holds %d", int(std::max(world.sizes.sensorsCount, 0)));
    return nullptr;
  }
  ++world.sensorCount;
  d_.sensors.push_back(std::make_unique<SensorData>(d_));
  SensorData& s = *d_.sensors.back();
  s.ray = dCreateRay(nullptr, 1.0);
  dGeomRaySetFirstContact(s.ray, 0);
  dGeomRaySetBackfaceCull(s.ray, 1);
  if (!d_.probe) {
    d_.probe = dCreateBox(world.space, 1.0, 1.0, 1.0);
    dGeomSetData(d_.probe, &d_.probeTag);
    dGeomSetCategoryBits(d_.probe, kSensorCategory);
    dGeomSetCollideBits(d_.probe, kRigidCategory | kAnimatedCategory);
    // Placed and switched on by the step, once a sensor has a line.
    dGeomDisable(d_.probe);
  }
  return &s.handle;
}

Controller* RigidBody::AddController(ControllerCallback* callback, int32_t period) {
  World& world = d_.world;
  if (world.controllerCount >= world.sizes.controllersCount) {
    Log("no more controllers: the simulator holds %d", int(std::max(world.sizes.controllersCount, 0)));
    return nullptr;
  }
  ++world.controllerCount;
  d_.controllers.push_back(std::make_unique<ControllerData>(d_, callback, period));
  return &d_.controllers.back()->handle;
}

bool RigidBody::IsParticle() const { return d_.kind == BodyData::Kind::Particle; }

// ---------------------------------------------------------------- Simulator

namespace {

int32_t ClampCount(int32_t n) { return std::max(n, 0); }

}  // namespace

Simulator::Simulator(const SizeInfo& sizes, const Vec3& gravity)
    : world_(std::make_unique<World>(*this, sizes, Finite(gravity) ? gravity : Vec3{})), table_(*world_) {
  SizeInfo& s = world_->sizes;
  for (int32_t* n : {&s.rigidBodiesCount, &s.animatedBodiesCount, &s.rigidParticleCount, &s.controllersCount,
                     &s.overlappedPairsCount, &s.geometriesCount, &s.constraintsCount, &s.constraintSetsCount,
                     &s.constraintBufferSize, &s.sensorsCount, &s.terrainNodesStartCount}) {
    *n = ClampCount(*n);
  }
  if (!Finite(gravity)) Log("gravity is not finite; there is none");
}

Simulator::~Simulator() = default;

void Simulator::SetGravity(const Vec3& gravity) {
  if (!Finite(gravity)) {
    Log("gravity is not finite");
    return;
  }
  dWorldSetGravity(world_->world, gravity.x, gravity.y, gravity.z);
}

Vec3 Simulator::GetGravity() const {
  dVector3 g;
  dWorldGetGravity(world_->world, g);
  return ToVec(FromOde(g));
}

bool Simulator::SetMaterial(int32_t index, float friction, float restitution) {
  if (index < 0 || index > kMaxMaterial || !Finite(friction) || !Finite(restitution) || friction < 0.0f ||
      restitution < 0.0f) {
    Log("material %d (friction %g, restitution %g) is refused", int(index), double(friction), double(restitution));
    return false;
  }
  world_->materials[size_t(index)] = {friction, restitution};
  return true;
}

bool Simulator::GetMaterial(int32_t index, float& friction, float& restitution) const {
  if (index < 0 || index > kMaxMaterial) return false;
  friction = float(world_->materials[size_t(index)].friction);
  restitution = float(world_->materials[size_t(index)].restitution);
  return true;
}

void Simulator::CollisionTable::Set(int32_t id1, int32_t id2, int32_t response) {
  if (id1 < kTerrainCollisionId || id1 > kMaxCollisionId || id2 < kTerrainCollisionId || id2 > kMaxCollisionId ||
      response < kResponseNone || response > kResponseImpulseAndReport) {
    Log("collision table entry (%d, %d) = %d is refused", int(id1), int(id2), int(response));
    return;
  }
  world_.table[size_t(id1 + 1)][size_t(id2 + 1)] = int8_t(response);
  world_.table[size_t(id2 + 1)][size_t(id1 + 1)] = int8_t(response);
}

int32_t Simulator::CollisionTable::Get(int32_t id1, int32_t id2) const {
  if (id1 < kTerrainCollisionId || id1 > kMaxCollisionId || id2 < kTerrainCollisionId || id2 > kMaxCollisionId) {
    return kResponseNone;
  }
  return world_.Response(id1, id2);
}

Simulator::CollisionTable& Simulator::GetCollisionTable() { return table_; }

void Simulator::SetCollisionCallback(CollisionCallback callback, void* context) {
  world_->collisionCallback = callback;
  world_->collisionContext = context;
}

void Simulator::SetTerrainTriangleQueryCallback(TerrainTriangleQueryCallback callback, void* context) {
  world_->terrainCallback = callback;
  world_->terrainContext = context;
}

RigidBody* Simulator::CreateRigidBody() {
  BodyData* b = world_->Create(BodyData::Kind::Rigid);
  return b ? &b->rigid : nullptr;
}

RigidBody* Simulator::CreateRigidParticle() {
  BodyData* b = world_->Create(BodyData::Kind::Particle);
  return b ? &b->rigid : nullptr;
}

AnimatedBody* Simulator::CreateAnimatedBody() {
  BodyData* b = world_->Create(BodyData::Kind::Animated);
  return b ? &b->animated : nullptr;
}

namespace {

BodyData* Owned(World& world, Body* body) {
  if (!body) return nullptr;
  for (auto& b : world.bodies) {
    if (&b->handle() == body) return b.get();
  }
  Log("a body of another simulator, or one already freed, is not freed");
  return nullptr;
}

}  // namespace

void Simulator::FreeRigidBody(RigidBody* body) {
  if (BodyData* b = Owned(*world_, body)) world_->Free(b);
}

void Simulator::FreeAnimatedBody(AnimatedBody* body) {
  if (BodyData* b = Owned(*world_, body)) world_->Free(b);
}

int Simulator::Advance(float seconds) {
  World& w = *world_;
  if (w.stepping) {
    Log("Advance inside a step is ignored");
    return 0;
  }
  if (!Finite(seconds) || seconds < 0.0f) {
    Log("Advance(%g) is ignored", double(seconds));
    return 0;
  }
  w.remainder += seconds;
  int steps = 0;
  while (w.remainder + kStepTolerance >= kStep && steps < kMaxStepsPerAdvance) {
    w.Step();
    w.remainder -= kStep;
    ++steps;
  }
  if (w.remainder >= kStep) w.remainder = std::fmod(w.remainder, kStep);
  if (w.remainder < 0.0) w.remainder = 0.0;
  return steps;
}

int64_t Simulator::GetStepCount() const { return world_->steps; }

}  // namespace phys
