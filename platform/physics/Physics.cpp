// The handles of the physics layer (simulator, bodies, geometries, sensors,
// controllers) over the records of PhysicsWorld.h.
#include <ode/ode.h>

#include "platform/physics/PhysicsWorld.h"

namespace phys {

using namespace detail;

namespace {

// Orthonormal columns, or false when the columns are degenerate or not finite.
bool Orthonormalise(const Transform& in, Transform& out) {
  // Gram–Schmidt on the first two columns. Example: x = (2, 0, 0) and y = (1, 1, 0) become (1, 0,
  // 0) and (0, 1, 0), and z follows as (0, 0, 1). The third input column is only checked for being
  // finite; its direction is discarded.
  V x = FromVec(in.rot[0]), y = FromVec(in.rot[1]);
  if (!Finite(x) || !Finite(y) || !Finite(in.rot[2]) || !Finite(in.pos)) return false;
  const double lx = Length(x);
  // A column shorter than 1e-9 cannot give a direction.
  if (!(lx > 1e-9)) return false;
  x = x * (1.0 / lx);
  y = y - x * Dot(x, y);
  const double ly = Length(y);
  // A y column parallel to x has nothing left after removing x's share, so the frame is refused.
  if (!(ly > 1e-9)) return false;
  y = y * (1.0 / ly);
  // The third column follows from the first two: a mirrored frame is no
  // rotation, and ODE could not take it.
  const V z = Cross(x, y);
  out.rot[0] = ToVec(x);
  out.rot[1] = ToVec(y);
  out.rot[2] = ToVec(z);
  out.pos = {in.pos.x, in.pos.y, in.pos.z, 0.0f};
  return true;
}

}  // namespace

// ---------------------------------------------------------------- Geometry

namespace {

// Writes the local transform as the geom's offset from its body. A geometry with no shape yet has
// no geom and is skipped.
void PlaceGeom(GeometryData& g) {
  if (!g.geom) return;
  dMatrix3 r;
  ToOdeRotation(g.local, r);
  if (g.shape == GeometryData::Shape::Cylinder) {
    // ODE's cylinders run along their z axis, the kit's along y: the offset
    // takes z to y (a quarter turn about x).
    dMatrix3 turned;
    // ODE's rotation is three rows of four with the fourth slot as padding. ODE's z column becomes
    // the geometry's y column, and ODE's y column becomes the negated z column, so the determinant
    // stays +1.
    for (int row = 0; row < 3; ++row) {
      turned[row * 4 + 0] = r[row * 4 + 0];
      turned[row * 4 + 1] = -r[row * 4 + 2];
      turned[row * 4 + 2] = r[row * 4 + 1];
      turned[row * 4 + 3] = 0.0;
    }
    std::copy(std::begin(turned), std::end(turned), std::begin(r));
  }
  // ODE's offset calls need the geom attached to a body, which is why MakeGeom attaches it before
  // calling PlaceGeom.
  dGeomSetOffsetPosition(g.geom, g.local.pos.x, g.local.pos.y, g.local.pos.z);
  dGeomSetOffsetRotation(g.geom, r);
}

void MakeGeom(GeometryData& g, dGeomID geom) {
  // Switching between box and cylinder destroys the old geom here, so each geometry owns at most
  // one geom.
  if (g.geom) dGeomDestroy(g.geom);
  g.geom = geom;
  BodyData& body = g.body;
  // The geom's data points at the geometry's tag, which lets collision handling get back from a
  // geom to its geometry.
  dGeomSetData(geom, &g.tag);
  const bool rigid = body.IsRigid();
  // ODE pairs two geoms when either one's category bits meet the other's collide bits. Animated
  // geoms leave their own category out of their collide bits, so two animated geoms never pair.
  dGeomSetCategoryBits(geom, rigid ? kRigidCategory : kAnimatedCategory);
  dGeomSetCollideBits(geom, rigid ? (kRigidCategory | kAnimatedCategory | kSensorCategory)
                                  : (kRigidCategory | kSensorCategory));
  dGeomSetBody(geom, body.body);
  PlaceGeom(g);
  if (!body.Simulated()) dGeomDisable(geom);
  // The terrain-query bounds are recomputed from the changed geometry.
  body.boundsDirty = true;
}

}  // namespace

void Geometry::SetBoxSize(const Vec3& edges) {
  // The `!(x > 0)` form also refuses NaN; a refused size keeps the old shape and edges.
  if (!Finite(edges) || !(edges.x > 0.0f && edges.y > 0.0f && edges.z > 0.0f)) {
    Log("a box needs edges above 0 (%g, %g, %g)", double(edges.x), double(edges.y), double(edges.z));
    return;
  }
  d_.edges = {edges.x, edges.y, edges.z, 0.0f};
  // The same shape is resized in place; otherwise a new box geom replaces any cylinder.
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
    // ODE takes a radius and a length. Example: diameter 2 and height 3 give radius 1 and length
    // 3.
    dGeomCylinderSetParams(d_.geom, diameter * 0.5, height);
    d_.body.boundsDirty = true;
    return;
  }
  d_.shape = GeometryData::Shape::Cylinder;
  MakeGeom(d_, dCreateCylinder(d_.body.world.space, diameter * 0.5, height));
}

void Geometry::SetTransform(const Transform& transform) {
  Transform clean;
  // Only the cleaned frame is stored, so d_.local always holds orthonormal, right-handed columns
  // and a reachable position.
  if (!Orthonormalise(transform, clean) || !InReach(FromVec(clean.pos))) {
    Log("a geometry's transform is degenerate, not finite or out of reach; it keeps its place");
    return;
  }
  d_.local = clean;
  PlaceGeom(d_);
  d_.body.boundsDirty = true;
}

Transform Geometry::GetTransform() const {
  return d_.local;
}

void Geometry::SetMaterialIndex(int32_t index) {
  // Indices index the 256-entry material range 0..kMaxMaterial.
  if (index < 0 || index > kMaxMaterial) {
    Log("material index %d is outside 0..%d", int(index), int(kMaxMaterial));
    return;
  }
  d_.material = index;
}

int32_t Geometry::GetMaterialIndex() const {
  return d_.material;
}

Body* Geometry::GetBody() const {
  return &d_.body.handle();
}

// ---------------------------------------------------------------- Sensor

void Sensor::SetLineSensor(const Vec3& pos, const Vec3& lineVector) {
  // The line is kept as a start, a unit direction and a length. Example: lineVector (0, 0, −4)
  // gives direction (0, 0, −1) and length 4; a zero vector is refused.
  const V line = FromVec(lineVector);
  const double length = Length(line);
  if (!Finite(pos) || !InReach(FromVec(pos)) || !Finite(line) || !(length > 0.0)) {
    Log("a line sensor needs a start within reach and a finite line of some length");
    return;
  }
  d_.start = FromVec(pos);
  d_.direction = line * (1.0 / length);
  d_.length = length;
  d_.body.boundsDirty = true;
}

Vec3 Sensor::GetLinePos() const {
  return ToVec(d_.start);
}
Vec3 Sensor::GetLineUnitVector() const {
  return ToVec(d_.direction);
}
float Sensor::GetDetectDepth() const {
  // Example: a 4-unit line that hits at distance 1 reads depth 3.
  return d_.hit ? float(d_.length - d_.distance) : 0.0f;
}
Vec3 Sensor::GetDetectNormal() const {
  return d_.hit ? ToVec(d_.normal) : Vec3{};
}
Vec3 Sensor::GetDetectContactPoint() const {
  return d_.hit ? ToVec(d_.point) : Vec3{};
}
Body* Sensor::GetDetectBody() const {
  // A terrain hit has no hitBody, so it reads null like no hit.
  return d_.hit && d_.hitBody ? &d_.hitBody->handle() : nullptr;
}
int32_t Sensor::GetDetectMaterial() const {
  return d_.hit ? d_.hitMaterial : -1;
}

// ---------------------------------------------------------------- Controller

RigidBody* Controller::GetRigidBody() const {
  return &d_.body.rigid;
}

void Controller::SetControllerForce(const Vec3& force) {
  if (!Finite(force)) {
    Log("a controller force is not finite");
    return;
  }
  // Only stored here; the value is applied during the step.
  d_.force = FromVec(force);
}

void Controller::SetControllerTorque(const Vec3& torque) {
  if (!Finite(torque)) {
    Log("a controller torque is not finite");
    return;
  }
  d_.torque = FromVec(torque);
}

Vec3 Controller::GetControllerForce() const {
  return ToVec(d_.force);
}
Vec3 Controller::GetControllerTorque() const {
  return ToVec(d_.torque);
}

void Controller::SetCallback(ControllerCallback* callback) {
  d_.callback = callback;
}

// ---------------------------------------------------------------- Body

Geometry* Body::AddGeometry() {
  World& world = d_.world;
  // The capacity counts geometries across the whole simulator, not per body.
  if (world.geometryCount >= world.sizes.geometriesCount) {
    Log("no more geometries: the simulator holds %d", int(std::max(world.sizes.geometriesCount, 0)));
    return nullptr;
  }
  ++world.geometryCount;
  // Each record sits behind a unique_ptr, so the handle returned stays at its address when the
  // vector grows.
  d_.geometries.push_back(std::make_unique<GeometryData>(d_));
  return &d_.geometries.back()->handle;
}

void Body::UpdateBoundingInfo() {
  d_.ComputeBounds();
}

void Body::SetUserData(void* value) {
  d_.user = value;
}
void* Body::GetUserData() const {
  return d_.user;
}

void Body::SetPos(const Vec3& position) {
  // A refused position leaves both the ODE body and the animated target unchanged.
  if (!InReach(FromVec(position))) {
    Log("a body position is not finite or out of reach (%g, %g, %g)", double(position.x), double(position.y),
        double(position.z));
    return;
  }
  // An animated body also keeps the position as its target.
  if (!d_.IsRigid()) d_.target = FromVec(position);
  dBodySetPosition(d_.body, position.x, position.y, position.z);
}

Vec3 Body::GetPos() const {
  return ToVec(d_.Pos());
}

void Body::SetRotation(const Quat& rotation) {
  dQuaternion q;
  if (!ToOdeQuat(rotation, q)) {
    Log("a body rotation is zero or not finite");
    return;
  }
  // An animated body keeps the normalised quaternion as its target, and GetRotation reads it from
  // there.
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
      // ODE stores rows of four, so column i of the matrix is gathered from r[i], r[4+i] and
      // r[8+i].
      t.rot[column] = {float(r[column]), float(r[4 + column]), float(r[8 + column]), 0.0f};
    }
  } else {
    t = MakeTransform(GetRotation(), {});
  }
  t.pos = GetPos();
  return t;
}

void Body::Active(bool active) {
  // A body already marked freed ignores activity changes, and IsActive reports false for it.
  if (d_.freed) return;
  d_.active = active;
  d_.ApplyActive();
}

bool Body::IsActive() const {
  return d_.active && !d_.freed;
}

void Body::SetCollisionID(int32_t id) {
  // The id is a row and column of the collision table, which holds 0..kMaxCollisionId plus the
  // terrain.
  if (id < 0 || id > kMaxCollisionId) {
    Log("collision id %d is outside 0..%d", int(id), int(kMaxCollisionId));
    return;
  }
  d_.collisionId = id;
}

int32_t Body::GetCollisionID() const {
  return d_.collisionId;
}

RigidBody* Body::AsRigidBody() {
  // Each body hands out only the handle of its own kind; the other cast gives null.
  return d_.IsRigid() ? &d_.rigid : nullptr;
}
AnimatedBody* Body::AsAnimatedBody() {
  return d_.IsRigid() ? nullptr : &d_.animated;
}
Simulator* Body::GetSimulator() const {
  return &d_.world.simulator;
}

// ---------------------------------------------------------------- RigidBody

namespace {

// The world inertia's inverse applied to a world vector: R I⁻¹ Rᵀ v.
V ApplyInverseInertia(const BodyData& b, V v) {
  // The vector goes into the body frame, is divided by the diagonal and is turned back.
  // SetInertiaTensor keeps each entry above 0, so the division is defined. Example: identity
  // rotation, inertia (2, 2, 2) and v = (4, 0, 0) give (2, 0, 0).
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
  // ApplyMass passes the new mass on; a refused value keeps the old one.
  d_.ApplyMass();
}

float RigidBody::GetMass() const {
  return float(d_.mass);
}

void RigidBody::SetInertiaTensor(const Vec3& diagonal) {
  if (!Finite(diagonal) || !(diagonal.x > 0.0f && diagonal.y > 0.0f && diagonal.z > 0.0f)) {
    Log("an inertia tensor needs entries above 0 (%g, %g, %g)", double(diagonal.x), double(diagonal.y),
        double(diagonal.z));
    return;
  }
  d_.inertia = FromVec(diagonal);
  d_.ApplyMass();
}

Vec3 RigidBody::GetInertiaTensor() const {
  return ToVec(d_.inertia);
}

Vec3 RigidBody::GetVelocity() const {
  return ToVec(FromOde(dBodyGetLinearVel(d_.body)));
}

void RigidBody::SetVelocity(const Vec3& velocity) {
  if (!Finite(velocity)) {
    Log("a body velocity is not finite");
    return;
  }
  dBodySetLinearVel(d_.body, velocity.x, velocity.y, velocity.z);
}

Vec3 RigidBody::GetVelocityAtPoint(const Vec3& point) const {
  const V v = FromOde(dBodyGetLinearVel(d_.body)), w = FromOde(dBodyGetAngularVel(d_.body));
  // `point` is relative to the body's position in world axes. Example: w = (0, 0, 1) and point (1,
  // 0, 0) add (0, 1, 0).
  return ToVec(v + Cross(w, FromVec(point)));
}

Vec3 RigidBody::GetAngularVelocity() const {
  return ToVec(FromOde(dBodyGetAngularVel(d_.body)));
}

Vec3 RigidBody::GetAngularMomentum() const {
  const dReal* r = dBodyGetRotation(d_.body);
  const V local = RotateBack(r, FromOde(dBodyGetAngularVel(d_.body)));
  // L = R·I·Rᵀ·ω, the inverse of ApplyInverseInertia.
  return ToVec(Rotate(r, {local.x * d_.inertia.x, local.y * d_.inertia.y, local.z * d_.inertia.z}));
}

void RigidBody::SetAngularMomentum(const Vec3& momentum) {
  if (!Finite(momentum)) {
    Log("an angular momentum is not finite");
    return;
  }
  // A particle's momentum is checked, then ignored, so its angular velocity stays as it was.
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
  // The arm is taken from the position now and is not updated as the body moves. Example: a point
  // 1 unit along +x from the body with force (0, 1, 0) gives torque (0, 0, 1).
  d_.forceTorque = Cross(FromVec(point) - d_.Pos(), d_.force);
}

void RigidBody::SetForce(const Vec3& force) {
  if (!Finite(force)) {
    Log("a force is not finite");
    return;
  }
  d_.force = FromVec(force);
  // Only the force's own torque is cleared; a SetTorque torque is kept.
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
  // SetMass keeps the mass above 0. Example: mass 2 and impulse (4, 0, 0) add 2 to the x velocity.
  const V v = FromOde(dBodyGetLinearVel(d_.body)) + j * (1.0 / d_.mass);
  dBodySetLinearVel(d_.body, v.x, v.y, v.z);
  if (d_.kind == BodyData::Kind::Particle) return;
  const V w =
      FromOde(dBodyGetAngularVel(d_.body)) + ApplyInverseInertia(d_, Cross(FromVec(point) - d_.Pos(), j));
  dBodySetAngularVel(d_.body, w.x, w.y, w.z);
}

void RigidBody::ApplyImpulse(const Vec3& impulse) {
  // At the body's own position the arm is zero, so only the linear velocity changes.
  ApplyImpulse(impulse, GetPos());
}

Sensor* RigidBody::AddSensor() {
  World& world = d_.world;
  if (world.sensorCount >= world.sizes.sensorsCount) {
    Log("no more sensors: the simulator holds %d", int(std::max(world.sizes.sensorsCount, 0)));
    return nullptr;
  }
  ++world.sensorCount;
  d_.sensors.push_back(std::make_unique<SensorData>(d_));
  SensorData& s = *d_.sensors.back();
  // The ray belongs to no space, so broad-phase collision never pairs it. With first-contact off,
  // ODE reports the closest hit along the ray rather than the first one found.
  s.ray = dCreateRay(nullptr, 1.0);
  dGeomRaySetFirstContact(s.ray, 0);
  dGeomRaySetBackfaceCull(s.ray, 1);
  // All sensors of a body share one probe box, made with the first sensor. Its bits let it pair
  // only with rigid and animated geoms.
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
  // Like geometries and sensors, controllers are counted across the simulator.
  if (world.controllerCount >= world.sizes.controllersCount) {
    Log("no more controllers: the simulator holds %d", int(std::max(world.sizes.controllersCount, 0)));
    return nullptr;
  }
  ++world.controllerCount;
  d_.controllers.push_back(std::make_unique<ControllerData>(d_, callback, period));
  return &d_.controllers.back()->handle;
}

bool RigidBody::IsParticle() const {
  return d_.kind == BodyData::Kind::Particle;
}

// ---------------------------------------------------------------- Simulator

namespace {

int32_t ClampCount(int32_t n) {
  return std::max(n, 0);
}

}  // namespace

Simulator::Simulator(const SizeInfo& sizes, const Vec3& gravity)
    : world_(std::make_unique<World>(*this, sizes, Finite(gravity) ? gravity : Vec3{})), table_(*world_) {
  SizeInfo& s = world_->sizes;
  // terrainNodesGrowByCount is not in this list and keeps its value, −1 by default.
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
  // Friction and restitution have no upper bound here, only a floor of 0.
  if (index < 0 || index > kMaxMaterial || !Finite(friction) || !Finite(restitution) || friction < 0.0f ||
      restitution < 0.0f) {
    Log("material %d (friction %g, restitution %g) is refused", int(index), double(friction),
        double(restitution));
    return false;
  }
  world_->materials[size_t(index)] = {friction, restitution};
  return true;
}

bool Simulator::GetMaterial(int32_t index, float& friction, float& restitution) const {
  // On false the output arguments are left untouched.
  if (index < 0 || index > kMaxMaterial) return false;
  friction = float(world_->materials[size_t(index)].friction);
  restitution = float(world_->materials[size_t(index)].restitution);
  return true;
}

void Simulator::CollisionTable::Set(int32_t id1, int32_t id2, int32_t response) {
  if (id1 < kTerrainCollisionId || id1 > kMaxCollisionId || id2 < kTerrainCollisionId ||
      id2 > kMaxCollisionId || response < kResponseNone || response > kResponseImpulseAndReport) {
    Log("collision table entry (%d, %d) = %d is refused", int(id1), int(id2), int(response));
    return;
  }
  // Ids are shifted by one so the terrain (−1) takes row and column 0. Both orders are written to
  // keep the table symmetric. Example: Set(−1, 5, 2) writes table[0][6] and table[6][0].
  world_.table[size_t(id1 + 1)][size_t(id2 + 1)] = int8_t(response);
  world_.table[size_t(id2 + 1)][size_t(id1 + 1)] = int8_t(response);
}

int32_t Simulator::CollisionTable::Get(int32_t id1, int32_t id2) const {
  if (id1 < kTerrainCollisionId || id1 > kMaxCollisionId || id2 < kTerrainCollisionId ||
      id2 > kMaxCollisionId) {
    // Out-of-range ids read as no response, not as the impulse default.
    return kResponseNone;
  }
  return world_.Response(id1, id2);
}

Simulator::CollisionTable& Simulator::GetCollisionTable() {
  return table_;
}

void Simulator::SetCollisionCallback(CollisionCallback callback, void* context) {
  world_->collisionCallback = callback;
  // The context is handed back to the callback unchanged.
  world_->collisionContext = context;
}

void Simulator::SetTerrainTriangleQueryCallback(TerrainTriangleQueryCallback callback, void* context) {
  world_->terrainCallback = callback;
  world_->terrainContext = context;
}

RigidBody* Simulator::CreateRigidBody() {
  BodyData* b = world_->Create(BodyData::Kind::Rigid);
  // At capacity Create gives null, and so does this call.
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

// Only addresses are compared and no handle is dereferenced, so a dangling or foreign pointer is
// refused instead of being freed twice. A null body is ignored without a log line.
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
  // The flag set by a running step refuses re-entry from callbacks.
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
  // The tolerance lets a remainder a hair under one step still count as one. The cap bounds the
  // work of one call.
  while (w.remainder + kStepTolerance >= kStep && steps < kMaxStepsPerAdvance) {
    w.Step();
    w.remainder -= kStep;
    ++steps;
  }
  // Time beyond the cap is dropped, keeping less than a step. Example: with 1/60 s steps, 0.41 s
  // runs 6 steps, leaving 0.31, which fmod cuts to 0.01.
  if (w.remainder >= kStep) w.remainder = std::fmod(w.remainder, kStep);
  // Subtracting a step after the tolerance can leave a slightly negative remainder, which is
  // floored to 0.
  if (w.remainder < 0.0) w.remainder = 0.0;
  return steps;
}

int64_t Simulator::GetStepCount() const {
  return world_->steps;
}

}  // namespace phys
