// The step of the physics layer over ODE: bodies are ODE bodies (animated
// ones kinematic), geometries are ODE boxes and cylinders in one hash space,
// and the level's triangles are one ODE triangle mesh whose triangle filter
// lets each body meet only the candidates its terrain query named. Sensors
// are ODE rays against the other bodies, and lines of our own against the
// body's candidates near them: each candidate is met once, from either side,
// and nothing else of the level is looked at. The step order is documented
// in Physics.h.
#include <ode/ode.h>

#include <cstdarg>
#include <cstdio>
#include <limits>

#include "platform/physics/PhysicsWorld.h"

namespace phys::detail {

// Writes one line to stderr: the prefix, the formatted message, then a newline, so callers pass
// messages without a trailing newline.
void Log(const char* format, ...) {
  std::fputs("Physics: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

namespace {

// ODE is set up once per process and closed at its end, after every
// simulator is gone; LeakSanitizer then sees its per-thread data freed.
struct OdeLibrary {
  // dInitODE2 runs once, when the static in UseOde is first built, and dCloseODE runs when that
  // static is destroyed at process exit.
  OdeLibrary() { dInitODE2(0); }
  ~OdeLibrary() { dCloseODE(); }
};

}  // namespace

void UseOde() {
  // A function-local static, so the library is set up on the first call only, whichever thread
  // makes it.
  static OdeLibrary library;
  // Runs on every call, unlike the line above, so each thread that calls UseOde gets ODE's
  // per-thread data even when the library was set up by another thread.
  dAllocateODEDataForThread(dAllocateMaskAll);
}

// ---------------------------------------------------------------- terrain mesh

namespace {

// ODE passes the triangle's index in the built mesh; sourceOf maps it to the level's index, whose
// stamp equals currentStamp only if MarkCandidates marked it for the body now being collided. The
// mesh's user data is the World, set in Build.
int TriangleFilter(dGeomID mesh, dGeomID, int triangle) {
  const TerrainMesh& m = static_cast<const World*>(dGeomGetData(mesh))->mesh;
  return m.stamp[size_t(m.sourceOf[size_t(triangle)])] == m.currentStamp;
}

// A little room around a box of lines, for the rounding of their ends and of
// the float bounds they are compared with.
V Grow(V v, double sign) {
  // Pushes each coordinate outwards by 1e-4 plus a millionth of its size: with sign +1, x = 100
  // becomes 100.0002 and x = 0 becomes 0.0001; with sign -1 the same amounts are taken off.
  return {v.x + sign * (1e-4 + 1e-6 * std::fabs(v.x)), v.y + sign * (1e-4 + 1e-6 * std::fabs(v.y)),
          v.z + sign * (1e-4 + 1e-6 * std::fabs(v.z))};
}

// Closed intervals on all three axes. An empty Bounds (min +inf, max -inf) fails the first
// comparison, so a triangle left out of the mesh never overlaps.
bool Overlaps(const TerrainMesh::Bounds& b, V lo, V hi) {
  return b.min[0] <= hi.x && b.max[0] >= lo.x && b.min[1] <= hi.y && b.max[1] >= lo.y && b.min[2] <= hi.z &&
         b.max[2] >= lo.z;
}

}  // namespace

// Sensors meet the terrain the way ODE's rays meet a triangle mesh (OPCODE,
// in floats), so that the step gives what it gave when they were ODE rays:
// the line is taken through the mesh's identity placement, and a triangle is
// met only from its front.
void World::TakeAsMeshRay(SensorData& s) {
  // The start and the unit direction are narrowed to floats and then taken through an identity
  // rotation with float products, plus a negative zero, so each component, the sign of a zero
  // included, comes out as float arithmetic through that placement gives it.
  const float origin[3] = {float(s.worldStart.x), float(s.worldStart.y), float(s.worldStart.z)};
  const float line[3] = {float(s.worldDirection.x), float(s.worldDirection.y), float(s.worldDirection.z)};
  const float one = 1.0f, zero = 0.0f, back = -zero;
  for (int axis = 0; axis < 3; ++axis) {
    const float r[3] = {axis == 0 ? one : zero, axis == 1 ? one : zero, axis == 2 ? one : zero};
    s.lineDirection[axis] = r[0] * line[0] + r[1] * line[1] + r[2] * line[2];
    s.lineStart[axis] = origin[0] * r[0] + origin[1] * r[1] + origin[2] * r[2] + back;
  }
  s.lineLength = float(s.length);
}

bool World::MeshRayMeetsFront(const SensorData& s, const float* v0, const float* v1, const float* v2,
                              float& distance) {
  // Only front faces count. det = edge1·(dir×edge2) is positive only when the line runs against
  // the winding's normal edge1×edge2, so a back face or a near edge-on one is dropped. u, v and
  // along are scaled by det. Example: corners (0,0,0), (1,0,0), (0,1,0), start (0.2,0.2,1),
  // direction (0,0,-1), length 2 give det 1, u 0.2, v 0.2, along 1, so distance 1 and a hit.
  constexpr float kEpsilon = 0.000001f;
  auto sub = [](const float* a, const float* b, float* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
  };
  auto cross = [](const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  float edge1[3], edge2[3], across[3], fromFirst[3], up[3];
  sub(v1, v0, edge1);
  sub(v2, v0, edge2);
  cross(s.lineDirection, edge2, across);
  const float det = dot(edge1, across);
  if (det < kEpsilon) return false;
  sub(s.lineStart, v0, fromFirst);
  const float u = dot(fromFirst, across);
  // signbit also rejects a negative zero, not only values below zero.
  if (std::signbit(u) || u > det) return false;
  cross(fromFirst, edge1, up);
  const float v = dot(s.lineDirection, up);
  if (std::signbit(v) || u + v > det) return false;
  const float along = dot(edge2, up);
  if (std::signbit(along)) return false;
  distance = along * (1.0f / det);
  // A hit exactly at the line's length is not taken; with a unit direction, distance is measured
  // in world units.
  return distance < s.lineLength;
}

void TerrainMesh::Clear() {
  // The mesh geometry goes before the data it was built on; both pointers are nulled, so a second
  // Clear (Build, then the destructor) does nothing.
  if (geom) dGeomDestroy(geom);
  geom = nullptr;
  if (data) dGeomTriMeshDataDestroy(data);
  data = nullptr;
}

// Records the identity of the level's arrays (pointers and counts) for Matches, so the mesh is
// rebuilt only when those change, not when their contents change.
void TerrainMesh::Build(const TerrainTriangles& t, void* world) {
  Clear();
  sourceTriangles = t.triangles;
  sourceTriangleCount = t.triangleCount;
  sourceVertices = t.vertices;
  sourceVertexCount = t.vertexCount;
  vertices.clear();
  indices.clear();
  materials.clear();
  sourceOf.clear();
  // A negative triangle count sizes the per-level-triangle arrays to zero.
  const size_t count = size_t(std::max(t.triangleCount, 0));
  stamp.assign(count, 0);
  currentStamp = 0;
  constexpr float kEmpty = std::numeric_limits<float>::infinity();
  bounds.assign(count, Bounds{{kEmpty, kEmpty, kEmpty}, {-kEmpty, -kEmpty, -kEmpty}});
  corners.assign(count, Corners{});
  // With no usable input the mesh keeps no geometry, and MarkCandidates then returns false for
  // every body.
  if (!t.triangles || !t.vertices || t.triangleCount <= 0 || t.vertexCount <= 0) return;

  // Every vertex is copied, used or not, so the mesh's indices can be the level's own vertex
  // indices.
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
      // A corner index outside the vertex array or a non-finite corner makes the whole triangle
      // unusable.
      if (index < 0 || index >= t.vertexCount || !Finite(t.vertices[index])) {
        usable = false;
        break;
      }
      corner[k] = FromVec(t.vertices[index]);
    }
    const V normal = usable ? Cross(corner[1] - corner[0], corner[2] - corner[0]) : V{};
    // The negated test also drops a triangle whose normal length is NaN.
    if (!usable || !(Length(normal) > 0.0)) {
      ++skipped;
      continue;
    }
    // The mesh triangle's position, one entry per three indices, is its index in sourceOf,
    // materials and ODE's triangle numbers.
    sourceOf.push_back(i);
    // A downward-facing triangle has its second and third corners swapped: corners (0,0,0),
    // (0,1,0), (1,0,0) have normal (0,0,-1) and are stored in order 0, 2, 1, so every mesh
    // triangle faces up.
    const bool facesDown = normal.z < 0.0;
    indices.push_back(tri.indices[0]);
    indices.push_back(facesDown ? tri.indices[2] : tri.indices[1]);
    indices.push_back(facesDown ? tri.indices[1] : tri.indices[2]);
    // A material outside 0..kMaxMaterial becomes 0, so AddContact's indexing stays in range for
    // terrain contacts.
    const int32_t material = tri.materialID >= 0 && tri.materialID <= kMaxMaterial ? tri.materialID : 0;
    materials.push_back(material);

    // Bounds and corners keep the level's own winding: SenseTerrain tries both faces anyway.
    Bounds& b = bounds[size_t(i)];
    Corners& c = corners[size_t(i)];
    for (int k = 0; k < 3; ++k) {
      const Vec3& v = t.vertices[tri.indices[k]];
      const float xyz[3] = {v.x, v.y, v.z};
      for (int axis = 0; axis < 3; ++axis) {
        c.corner[k][axis] = xyz[axis];
        b.min[axis] = std::min(b.min[axis], xyz[axis]);
        b.max[axis] = std::max(b.max[axis], xyz[axis]);
      }
    }
    c.material = material;
  }
  if (skipped > 0) {
    Log("%d of %d level triangles have bad vertex indices or no area and are left out", int(skipped),
        int(t.triangleCount));
  }
  // Every triangle was left out, so no ODE mesh is made.
  if (materials.empty()) return;
  data = dGeomTriMeshDataCreate();
  dGeomTriMeshDataBuildSingle(data, vertices.data(), 3 * sizeof(float), int(t.vertexCount), indices.data(),
                              int(indices.size()), 3 * sizeof(int32_t));
  // The mesh is created in no space: dSpaceCollide never sees it, and only CollideTerrain collides
  // it, one body geometry at a time.
  geom = dCreateTriMesh(nullptr, data, &TriangleFilter, nullptr, nullptr);
  dGeomSetData(geom, world);
  // The triangle filter changes from body to body, so nothing may be cached
  // between collisions.
  dGeomTriMeshEnableTC(geom, dSphereClass, 0);
  dGeomTriMeshEnableTC(geom, dBoxClass, 0);
  dGeomTriMeshEnableTC(geom, dCapsuleClass, 0);
}

bool TerrainMesh::MarkCandidates(const TerrainTriangles& t, bool reach, V reachMin, V reachMax,
                                 std::vector<int32_t>& near) {
  near.clear();
  // No mesh, or a query that named no candidates, means no terrain for this body; near stays
  // cleared.
  if (!geom || !t.candidates || t.candidateCount <= 0) return false;
  // A fresh stamp unmarks every earlier body's candidates without touching the array. On
  // wrap-around to zero all marks are cleared and counting restarts at 1, so a mark left over from
  // the previous cycle cannot match.
  if (++currentStamp == 0) {
    std::fill(stamp.begin(), stamp.end(), 0);
    currentStamp = 1;
  }
  // The reach as floats, like the bounds (its margin covers the rounding);
  // a triangle left out of the mesh has empty bounds and is never near.
  const Bounds box{{float(reachMin.x), float(reachMin.y), float(reachMin.z)},
                   {float(reachMax.x), float(reachMax.y), float(reachMax.z)}};
  // Locals, so that the marks written cannot be taken for the candidates.
  const int32_t* const candidates = t.candidates;
  const int32_t candidateCount = t.candidateCount;
  uint32_t* const marks = stamp.data();
  const uint32_t mark = currentStamp;
  const Bounds* const triangleBounds = bounds.data();
  const auto count = uint32_t(sourceTriangleCount);
  bool any = false;
  for (int32_t i = 0; i < candidateCount; ++i) {
    const auto source = uint32_t(candidates[i]);  // a negative index wraps past the count
    if (source >= count) continue;
    // Set for any candidate within the array, duplicates and those outside the reach included; the
    // result means the filter will pass something.
    any = true;
    // A duplicate candidate is met once, so each triangle enters `near` at most once.
    if (marks[source] == mark) continue;
    marks[source] = mark;
    const Bounds& b = triangleBounds[source];
    if (reach && b.min[0] <= box.max[0] && b.max[0] >= box.min[0] && b.min[1] <= box.max[1] &&
        b.max[1] >= box.min[1] && b.min[2] <= box.max[2] && b.max[2] >= box.min[2]) {
      near.push_back(int32_t(source));
    }
  }
  return any;
}

// ---------------------------------------------------------------- bodies

V BodyData::Pos() const {
  // An animated body's ODE pose may still be its previous step's during a step, so the owner's
  // placement is returned.
  return kind == Kind::Animated ? target : FromOde(dBodyGetPosition(body));
}

void BodyData::ApplyMass() {
  // The centre of mass is the body origin and the products of inertia are zero. A particle of mass
  // 2 gets 2e9 on each axis whatever `inertia` holds.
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
  // Both the body and its geometries follow Simulated, so a freed body also stops colliding in the
  // space.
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
    // A body taken out drops its latest sensor hits and its probe; only PlaceSensors enables the
    // probe again.
    for (auto& s : sensors) s->hit = false;
    if (probe) dGeomDisable(probe);
  }
}

// Builds a body-frame box around all geometries and sensor lines, cached until boundsDirty is set
// again.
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
      // The cylinder's axis is taken along the local y axis: radius on x and z, half the height on
      // y.
      half = {r, g->height * 0.5, r};
    } else {
      continue;
    }
    const Transform& t = g->local;
    V extent;
    // A rotated box's extent on each axis is the sum of |rotation entry| × half size: edges
    // (2,4,6) turned 90° about z give extents (2,1,3).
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
    // A sensor with no length adds nothing to the bounds.
    if (s->length <= 0.0) continue;
    const V a = s->start, b = s->start + s->direction * s->length;
    grow({std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
         {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)});
  }
}

void BodyData::WorldBounds(V& lo, V& hi) {
  // Recomputes only when marked dirty.
  if (boundsDirty) ComputeBounds();
  const V p = FromOde(dBodyGetPosition(body));
  if (!hasBounds) {
    // With nothing to bound, the box is the body's position alone.
    lo = hi = p;
    return;
  }
  const dReal* r = dBodyGetRotation(body);
  const V centre = p + Rotate(r, (boundsMin + boundsMax) * 0.5);
  const V half = (boundsMax - boundsMin) * 0.5;
  // The body-frame box is turned by the body's rotation and enclosed again with absolute entries,
  // so the world box may be larger than the shapes but always holds them.
  const V extent{std::fabs(r[0]) * half.x + std::fabs(r[1]) * half.y + std::fabs(r[2]) * half.z,
                 std::fabs(r[4]) * half.x + std::fabs(r[5]) * half.y + std::fabs(r[6]) * half.z,
                 std::fabs(r[8]) * half.x + std::fabs(r[9]) * half.y + std::fabs(r[10]) * half.z};
  lo = centre - extent;
  hi = centre + extent;
}

// ---------------------------------------------------------------- world

World::World(Simulator& s, const SizeInfo& info, const Vec3& g) : simulator(s), sizes(info) {
  // Must come before any other ODE call on this thread.
  UseOde();
  world = dWorldCreate();
  dWorldSetGravity(world, g.x, g.y, g.z);
  dWorldSetQuickStepNumIterations(world, 20);
  dWorldSetERP(world, 0.2);
  dWorldSetCFM(world, 1e-5);
  dWorldSetContactSurfaceLayer(world, kContactSurfaceLayer);
  dWorldSetContactMaxCorrectingVel(world, 10.0);
  // Bodies never fall asleep on their own; they are switched on and off only through ApplyActive.
  dWorldSetAutoDisableFlag(world, 0);
  space = dHashSpaceCreate(nullptr);
  // Hash cells range over powers of two from 2^-2 to 2^8 units.
  dHashSpaceSetLevels(space, -2, 8);
  contacts = dJointGroupCreate(0);
  // Every pair of collision ids, the terrain included, starts with the impulse response.
  for (auto& row : table) row.fill(kResponseImpulse);
}

World::~World() {
  // Each body's ODE objects go before the space and world they live in.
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
  // A full capacity logs and returns null; nothing is created and the count is unchanged.
  if (count >= capacity) {
    Log("no more %s: the simulator holds %d", what, int(std::max(capacity, 0)));
    return nullptr;
  }
  ++count;
  // Serials grow by one per body and are never reused, so they order bodies by creation in report
  // keys and material ties.
  bodies.push_back(std::make_unique<BodyData>(*this, kind, nextSerial++));
  BodyData& b = *bodies.back();
  b.body = dBodyCreate(world);
  // ODE's body points back at its BodyData.
  dBodySetData(b.body, &b);
  if (kind == BodyData::Kind::Animated) {
    // A kinematic body is moved only by its set velocity and pose; contacts do not push it, so it
    // has no mass.
    dBodySetKinematic(b.body);
  } else {
    b.ApplyMass();
  }
  return &b;
}

// Safe to call more than once inside a step: the freed flag keeps the body from being queued
// twice, and the step frees the queue with stepping cleared, taking the branch below.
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
  // Outside a step the ODE objects go first, then the erase releases the BodyData and its handles.
  Destroy(body);
  auto it = std::find_if(bodies.begin(), bodies.end(), [body](const auto& b) { return b.get() == body; });
  if (it != bodies.end()) bodies.erase(it);
}

// Releases the body's ODE objects and takes its parts off the world's counters; the BodyData
// itself stays in `bodies` for the caller to erase.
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
    case BodyData::Kind::Rigid:
      --rigidCount;
      break;
    case BodyData::Kind::Particle:
      --particleCount;
      break;
    case BodyData::Kind::Animated:
      --animatedCount;
      break;
  }
  dBodyDestroy(body->body);
  body->body = nullptr;
}

void World::AddContact(const dContactGeom& c, dBodyID b1, dBodyID b2, int32_t material1, int32_t material2) {
  // Both materials index the table directly, so they must be within 0..kMaxMaterial.
  const Material& m1 = materials[size_t(material1)];
  const Material& m2 = materials[size_t(material2)];
  dContact contact{};
  contact.geom = c;
  contact.surface.mode = dContactApprox1;
  // Friction is the geometric mean: 0.25 and 1.0 give 0.5; restitution is the plain mean, and
  // bouncing is switched on only when that is above zero.
  contact.surface.mu = std::sqrt(m1.friction * m2.friction);
  const double bounce = (m1.restitution + m2.restitution) * 0.5;
  if (bounce > 0.0) {
    contact.surface.mode |= dContactBounce;
    contact.surface.bounce = bounce;
    contact.surface.bounce_vel = 0.1;
  }
  dJointID joint = dJointCreateContact(world, contacts, &contact);
  // A null second body fixes the contact to the static world, as for the terrain.
  dJointAttach(joint, b1, b2);
}

void World::Report(BodyData* a, BodyData* b, int32_t materialA, int32_t materialB, const dContactGeom& c,
                   bool swapped) {
  // ODE's contact position lies on the second geometry's surface and its
  // normal points from the second towards the first.
  const V pos = FromOde(c.pos), n = FromOde(c.normal);
  // The point on the first geometry lies depth units back along the normal: pos (0,0,0), normal
  // (0,0,1), depth 0.1 give (0,0,-0.1).
  const V onFirst = pos - n * c.depth;
  PendingReport r;
  r.a = a;
  r.b = b;
  r.materialA = materialA;
  r.materialB = materialB;
  // When A is ODE's second geometry the normal is negated and the points exchanged, so the normal
  // still runs from B towards A.
  r.normal = swapped ? -n : n;
  r.pointA = swapped ? pos : onFirst;
  r.pointB = swapped ? onFirst : pos;
  r.depth = c.depth;
  const int64_t sa = a->serial, sb = b ? b->serial : -1;
  // The key puts the lower serial first; a terrain report has second -1, so it sorts before every
  // body pair of the same first body.
  r.first = b ? std::min(sa, sb) : sa;
  r.second = b ? std::max(sa, sb) : -1;
  reports.push_back(r);
}

// Puts each sensor line into the world at the body's pose before the integration and stamps it
// with this step; a sensor not placed this step is skipped by both the terrain and body tests.
void World::PlaceSensors(BodyData& body) {
  body.sensing = false;
  if (!body.probe) return;
  const dReal* r = dBodyGetRotation(body.body);
  const V p = FromOde(dBodyGetPosition(body.body));
  V lo, hi;
  for (auto& s : body.sensors) {
    s->hit = false;
    s->rayPlaced = false;
    if (s->length <= 0.0) continue;
    // The rotated direction keeps its length, so end lies `length` along the line; the unit copy
    // is what ray distances are measured along.
    const V start = p + Rotate(r, s->start), line = Rotate(r, s->direction);
    dVector3 unit{line.x, line.y, line.z, 0.0};
    dNormalize3(unit);
    const V direction = FromOde(unit);
    const V end = start + line * s->length;
    const V a{std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z)};
    const V b{std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z)};
    s->placedStep = steps;
    s->worldStart = start;
    s->worldLine = line;
    s->worldDirection = direction;
    TakeAsMeshRay(*s);
    // Each sensor's reach is grown for float rounding, while the body's union below is taken from
    // the ungrown ends and grown once.
    s->reachMin = Grow(a, -1.0);
    s->reachMax = Grow(b, 1.0);
    lo = body.sensing ? V{std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)} : a;
    hi = body.sensing ? V{std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)} : b;
    body.sensing = true;
  }
  if (!body.sensing) {
    // With no line the probe is disabled, so the space pairs it with nothing.
    dGeomDisable(body.probe);
    return;
  }
  body.reachMin = Grow(lo, -1.0);
  body.reachMax = Grow(hi, 1.0);
  // A box may not be flat: a thousandth of a unit keeps it solid.
  const V centre = (lo + hi) * 0.5, size = hi - lo;
  // Example: one line from (0,0,0) to (0,0,-1) gives a probe of 0.001 by 0.001 by 1.
  dGeomBoxSetLengths(body.probe, std::max(size.x, 1e-3), std::max(size.y, 1e-3), std::max(size.z, 1e-3));
  dGeomSetPosition(body.probe, centre.x, centre.y, centre.z);
  dGeomEnable(body.probe);
}

void World::TakeSensorHit(SensorData& sensor, double distance, V normal, V point, BodyData* body,
                          int32_t material) {
  // Only a nearer hit replaces the kept one; at equal distance the first found stays.
  if (sensor.hit && distance >= sensor.distance) return;
  // The normal faces the line's start.
  if (Dot(normal, sensor.worldDirection) > 0.0) normal = -normal;
  const double length = Length(normal);
  sensor.hit = true;
  sensor.distance = distance;
  // A zero normal is kept as zero instead of being divided by its length.
  sensor.normal = length > 0.0 ? normal * (1.0 / length) : V{};
  sensor.point = point;
  sensor.hitBody = body;
  sensor.hitMaterial = material;
}

// Tests the line against the body's near candidates, each first filtered by this sensor's own
// reach.
void World::SenseTerrain(SensorData& s) {
  float distance = 0.0f;
  for (const int32_t source : nearTriangles) {
    if (!Overlaps(mesh.bounds[size_t(source)], s.reachMin, s.reachMax)) continue;
    const TerrainMesh::Corners& c = mesh.corners[size_t(source)];
    // Either face: the triangle as wound, then turned over.
    for (int turned = 0; turned < 2; ++turned) {
      const float* a = c.corner[0];
      const float* b = c.corner[turned ? 2 : 1];
      const float* d = c.corner[turned ? 1 : 2];
      // Swapping two corners negates det, so at most one of the two windings passes and each
      // triangle gives at most one hit.
      if (!MeshRayMeetsFront(s, a, b, d, distance)) continue;
      // The contact as ODE's ray against a triangle mesh gives it: the
      // face's normal in doubles, and the point along the unit direction.
      const V first{a[0], a[1], a[2]};
      const V u = V{b[0], b[1], b[2]} - first, w = V{d[0], d[1], d[2]} - first;
      // w × u is the back of the winding that was met; negated at the call it becomes the face the
      // line struck.
      const V back = Cross(w, u);
      dVector3 normal{back.x, back.y, back.z, 0.0};
      // A normal too short to normalise drops this hit.
      if (!dSafeNormalize3(normal)) continue;
      const double t = distance;
      const V point{s.worldStart.x + s.worldDirection.x * t, s.worldStart.y + s.worldDirection.y * t,
                    s.worldStart.z + s.worldDirection.z * t};
      TakeSensorHit(s, t, -FromOde(normal), point, nullptr, c.material);
    }
  }
}

// Asks the terrain callback for candidates around the body's world box, builds or reuses the mesh,
// then collides each geometry and senses the near triangles.
void World::CollideTerrain(BodyData& body) {
  V lo, hi;
  body.WorldBounds(lo, hi);
  TerrainTriangles found;
  terrainCallback(ToVec(lo), ToVec(hi), &body.rigid, found, terrainContext);
  // The callback may take the body out, so its state is checked only after the call.
  if (!body.Simulated()) return;
  if (found.candidateCount <= 0) return;
  // Rebuilt only when the callback hands different arrays or counts; the World is passed as the
  // mesh's user data for TriangleFilter.
  if (!mesh.Matches(found)) mesh.Build(found, this);
  if (!mesh.MarkCandidates(found, body.sensing, body.reachMin, body.reachMax, nearTriangles)) return;

  std::array<dContactGeom, kMaxTerrainContacts> touching;
  const int32_t response = Response(body.collisionId, kTerrainCollisionId);
  if (response != kResponseNone) {
    for (auto& g : body.geometries) {
      if (!g->geom) continue;
      const int n = dCollide(g->geom, mesh.geom, kMaxTerrainContacts, touching.data(), sizeof(dContactGeom));
      int deepest = -1;
      for (int i = 0; i < n; ++i) {
        const dContactGeom& c = touching[size_t(i)];
        // side2 is the mesh triangle's index, which MaterialOf maps through the per-mesh-triangle
        // materials.
        const int32_t material = mesh.MaterialOf(c.side2);
        if (response & kResponseImpulse) AddContact(c, body.body, nullptr, g->material, material);
        // Every contact may push, but only the deepest one of each geometry is reported;
        // DeliverReports later keeps one per pair.
        if (deepest < 0 || c.depth > touching[size_t(deepest)].depth) deepest = i;
      }
      if ((response & kResponseReport) && deepest >= 0) {
        const dContactGeom& c = touching[size_t(deepest)];
        Report(&body, nullptr, g->material, mesh.MaterialOf(c.side2), c, false);
      }
    }
  }
  if (nearTriangles.empty()) return;
  for (auto& s : body.sensors) {
    // Sensors not placed this step stay without a terrain hit.
    if (s->placedStep == steps) SenseTerrain(*s);
  }
}

// Called by dSpaceCollide for each pair whose boxes overlap; the tags tell a probe from a
// geometry, and a pair of two probes is ignored.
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
  // A body's own geometries and any body out of the step are not sensed.
  if (&body == &g.body || !body.Simulated() || !g.body.Simulated()) return;
  for (auto& s : body.sensors) {
    if (s->placedStep != steps) continue;
    // The ray is set at most once per step, on the first geometry the probe meets; PlaceSensors
    // clears rayPlaced.
    if (!s->rayPlaced) {
      const V start = s->worldStart, line = s->worldLine;
      dGeomRaySet(s->ray, start.x, start.y, start.z, line.x, line.y, line.z);
      dGeomRaySetLength(s->ray, s->length);
      s->rayPlaced = true;
    }
    dContactGeom c;
    if (dCollide(s->ray, g.geom, 1, &c, sizeof(dContactGeom)) > 0) {
      // For a ray, ODE's contact depth is the distance from the ray's start, so it compares with
      // terrain distances.
      TakeSensorHit(*s, c.depth, FromOde(c.normal), FromOde(c.pos), &g.body, g.material);
    }
  }
}

void World::CollideBodies(GeometryData& g1, GeometryData& g2) {
  BodyData& b1 = g1.body;
  BodyData& b2 = g2.body;
  // Two animated bodies never collide; one animated body against a rigid one does.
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
    // A body taken out by an earlier callback in this loop gets no further reports.
    if (!collisionCallback || !r.a->Simulated() || (r.b && !r.b->Simulated())) continue;
    auto velocityAt = [](BodyData* body, V point) -> V {
      // The terrain has no body, so its point velocity is zero.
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

// Clears every controller's force and torque, then calls each due one. Example: period 3 calls on
// steps 0, 3, 6, as stepsUntilDue is set to 2 and counted down; an inactive body's countdown
// stands still.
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

// Adds the body's own forces and every controller's result to ODE's accumulators just before the
// integration.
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
    // Only full rigid bodies take torque; a particle's rotation is restored after the step anyway.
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
    // The conjugate inverts only a unit quaternion, so stepStartRot must be one.
    dQuaternion inverse{body.stepStartRot[0], -body.stepStartRot[1], -body.stepStartRot[2],
                        -body.stepStartRot[3]};
    dQuaternion turn;
    dQMultiply0(turn, body.targetRot, inverse);
    // Negating a quaternion gives the same rotation; with w not negative the angle stays within
    // 0..π.
    if (turn[0] < 0.0) {
      for (double& e : turn) e = -e;
    }
    const double sinHalf = std::sqrt(turn[1] * turn[1] + turn[2] * turn[2] + turn[3] * turn[3]);
    const double angle = 2.0 * std::atan2(sinHalf, turn[0]);
    // Example: a 90° turn about z gives turn (cos45°, 0, 0, sin45°), sinHalf 0.707, angle π/2,
    // which equals kJumpAngle and so is no jump.
    const bool jump = !body.stepped || Length(move) > kJumpDistance || angle > kJumpAngle;
    if (!jump) {
      velocity = move * (1.0 / kStep);
      // The spin's axis is the turn's unit axis, its rate the angle over one step.
      if (sinHalf > 1e-12) spin = V{turn[1], turn[2], turn[3]} * (angle / sinHalf / kStep);
      dBodySetPosition(body.body, body.stepStart.x, body.stepStart.y, body.stepStart.z);
      dBodySetQuaternion(body.body, body.stepStartRot);
    } else {
      // A jump is placed at once with zero velocity, so contacts see no motion.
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
    // Animated bodies end at the owner's placement whether simulated or not, and that pose starts
    // the next step.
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
    // A body flung beyond the reach would stop the next step's collisions.
    const bool finite =
        InReach(FromOde(dBodyGetPosition(body.body))) && Finite(FromOde(dBodyGetLinearVel(body.body))) &&
        Finite(FromOde(dBodyGetAngularVel(body.body))) && std::isfinite(dBodyGetQuaternion(body.body)[0]);
    if (!finite) {
      if (!body.reportedBadState) {
        Log("a rigid body's motion stopped being finite or left the reach; it is put back and stopped");
        body.reportedBadState = true;
      }
      // The pose saved just before the integration is restored, with the motion stopped; the log
      // appears once per body.
      dBodySetPosition(body.body, body.savedPos[0], body.savedPos[1], body.savedPos[2]);
      dBodySetQuaternion(body.body, body.savedRot);
      dBodySetLinearVel(body.body, 0, 0, 0);
      dBodySetAngularVel(body.body, 0, 0, 0);
    }
  }
}

// Runs one fixed step: animated poses, sensors and terrain per rigid body, body pairs, reports,
// controllers, forces, integration, then clean-up.
void World::Step() {
  stepping = true;
  PrepareAnimated();
  // Indexes, as the terrain callback may create bodies; they are visited too, as the size is read
  // again each pass.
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
    // Saved after controllers and forces, so FinishStep goes back to the pose the integration
    // started from.
    const dReal* p = dBodyGetPosition(body.body);
    std::copy(p, p + 3, body.savedPos);
    const dReal* q = dBodyGetQuaternion(body.body);
    std::copy(q, q + 4, body.savedRot);
  }
  // ODE's solver shuffles its constraints with its own random numbers; the
  // same seed every step keeps two runs alike.
  dRandSetSeed(0);
  dWorldQuickStep(world, kStep);
  // Contacts last one step only.
  dJointGroupEmpty(contacts);
  FinishStep();
  // Counted after FinishStep, so sensors stamped this step match only until here.
  ++steps;
  stepping = false;
  // stepping is false again, so each queued body is now destroyed and erased.
  for (BodyData* body : pendingFree) Free(body);
  pendingFree.clear();
}

}  // namespace phys::detail
