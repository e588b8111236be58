// The step of the physics layer over ODE: bodies are ODE bodies (animated
// ones kinematic), geometries are ODE boxes and cylinders in one hash space,
// sensors are ODE rays, and the level's triangles are ODE triangle meshes
// whose triangle filter lets each body meet only the candidates its terrain
// query named. The step order is documented in Physics.h.
#include <ode/ode.h>

#include <cstdarg>
#include <cstdio>

#include "platform/physics/PhysicsWorld.h"

namespace phys::detail {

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
  OdeLibrary() { dInitODE2(0); }
  ~OdeLibrary() { dCloseODE(); }
};

}  // namespace

void UseOde() {
  static OdeLibrary library;
  dAllocateODEDataForThread(dAllocateMaskAll);
}

// ---------------------------------------------------------------- terrain mesh

namespace {
int TriangleFilter(dGeomID mesh, dGeomID, int triangle) {
  const TerrainMesh& m = static_cast<const World*>(dGeomGetData(mesh))->mesh;
  return m.stamp[size_t(m.sourceOf[size_t(m.MeshTriangle(triangle))])] == m.currentStamp;
}
}  // namespace

void TerrainMesh::Clear() {
  for (dGeomID* g : {&geom, &rayGeom}) {
    if (*g) dGeomDestroy(*g);
    *g = nullptr;
  }
  for (dTriMeshDataID* d : {&data, &rayData}) {
    if (*d) dGeomTriMeshDataDestroy(*d);
    *d = nullptr;
  }
}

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

V BodyData::Pos() const {
  return kind == Kind::Animated ? target : FromOde(dBodyGetPosition(body));
}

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

  std::array<dContactGeom, kMaxTerrainContacts> touching;
  const int32_t response = Response(body.collisionId, kTerrainCollisionId);
  if (response != kResponseNone) {
    for (auto& g : body.geometries) {
      if (!g->geom) continue;
      const int n = dCollide(g->geom, mesh.geom, kMaxTerrainContacts, touching.data(), sizeof(dContactGeom));
      int deepest = -1;
      for (int i = 0; i < n; ++i) {
        const dContactGeom& c = touching[size_t(i)];
        const int32_t material = mesh.MaterialOf(c.side2);
        if (response & kResponseImpulse) AddContact(c, body.body, nullptr, g->material, material);
        if (deepest < 0 || c.depth > touching[size_t(deepest)].depth) deepest = i;
      }
      if ((response & kResponseReport) && deepest >= 0) {
        const dContactGeom& c = touching[size_t(deepest)];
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
    int n = dCollide(s->ray, mesh.rayGeom, 1, touching.data(), sizeof(dContactGeom));
    if (n == 0) {
      dGeomRaySetClosestHit(s->ray, 0);
      n = dCollide(s->ray, mesh.rayGeom, kMaxTerrainContacts, touching.data(), sizeof(dContactGeom));
    }
    for (int i = 0; i < n; ++i) {
      const dContactGeom& c = touching[size_t(i)];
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
    dQuaternion inverse{body.stepStartRot[0], -body.stepStartRot[1], -body.stepStartRot[2],
                        -body.stepStartRot[3]};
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
    const bool finite =
        Finite(FromOde(dBodyGetPosition(body.body))) && Finite(FromOde(dBodyGetLinearVel(body.body))) &&
        Finite(FromOde(dBodyGetAngularVel(body.body))) && std::isfinite(dBodyGetQuaternion(body.body)[0]);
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

}  // namespace phys::detail
