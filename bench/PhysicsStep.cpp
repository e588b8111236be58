// Six cars (a box on four line sensors, carried and driven by a controller)
// for 600 steps over a 2,000-triangle road that the terrain callback serves
// from a 4-unit grid, through the physics layer; against the same scene in
// hand-written ODE (one triangle mesh, rays, forces by hand). Prints the
// ratio layer / raw at six cars; the goal is 1.3 or less. The scenes are
// built, and step once, outside the timing: building the level's triangle
// trees happens once a level.
//
// Both run again with 24 and 96 cars on a road widened with them (40 units
// of road for every six cars), and the cost per car and step is printed for
// each size: a cost that grows with the number of cars means some part of a
// step walks every object for every object.
//
// The figures are medians of the repetitions, in processor time; on a shared
// machine run it with repetitions and interleaving:
//   bench_PhysicsStep --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/physics/Physics.h"

namespace {

// In the raw scene each step is 1/60 s, so 600 steps simulate ten seconds there.
constexpr int kSteps = 600;
// Six cars to a strip of road 40 units wide.
constexpr int kCarsPerStrip = 6;
// main reads the first entry as the size for the layer/raw ratio and the first and last as
// smallest and largest, so the list must stay ascending; Road turns 6, 24 and 96 cars into 1, 4
// and 16 strips.
constexpr int kSizes[] = {6, 24, 96};
constexpr float kMass = 100.0f;
constexpr float kSpring = 1000.0f;
constexpr float kDamping = 400.0f;
constexpr float kGrip = 200.0f;
// WheelForce applies it as back * -kDrive, with back the car's y axis, so a level car moves
// towards -y and the "travelled" counter, start y minus final y, comes out positive.
constexpr float kDrive = 40.0f;  // per wheel, along the car's -y
// A wheel pushes only while the road is within this length of its mount; with 980 of weight on
// four springs of 1000, a resting wheel's depth is 0.245, so the mount rides about 1.25 above the
// road.
constexpr float kSensorLength = 1.5f;
constexpr float kCell = 4.0f;

struct P {
  double x = 0, y = 0, z = 0;
};
P operator+(P a, P b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P operator-(P a, P b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P operator*(P a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
double Dot(P a, P b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
P Cross(P a, P b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
P FromVec(const phys::Vec3& v) {
  return {v.x, v.y, v.z};
}
phys::Vec3 ToVec(P p) {
  return {float(p.x), float(p.y), float(p.z), 0.0f};
}

// Body-frame sensor mounts, inside the 2 by 4 box's footprint at its middle height; the layer
// reads them through SetLineSensor and the raw scene when placing its rays.
const std::array<P, 4> kMounts = {P{-0.8, -1.5, 0}, P{0.8, -1.5, 0}, P{-0.8, 1.5, 0}, P{0.8, 1.5, 0}};

// A gently waving road of 20 by 50 quads of 2 units for every strip: 2,000
// triangles a strip, and the 4-unit grid of the triangles over each cell.
struct Road {
  std::vector<phys::Vec3> vertices;
  std::vector<phys::Triangle> triangles;
  float originX = -20.0f, originY = -50.0f;
  int width = 0, height = 0;
  // For each 4-unit cell, row by row, the triangles whose xy bounding box touches it; candidates
  // is the scratch list Query hands out, reused on every call.
  std::vector<std::vector<int32_t>> cells;
  std::vector<int32_t> candidates;

  explicit Road(int cars) {
    // Rounds up: 6 cars make one strip, 7 make two, 96 make sixteen.
    const int strips = (cars + kCarsPerStrip - 1) / kCarsPerStrip;
    const int kAcross = 20 * strips, kAlong = 50;
    for (int j = 0; j <= kAlong; ++j) {
      for (int i = 0; i <= kAcross; ++i) {
        const float x = originX + 2.0f * float(i), y = originY + 2.0f * float(j);
        vertices.push_back({x, y, 0.3f * std::sin(x * 0.2f) * std::cos(y * 0.15f), 0.0f});
      }
    }
    // Vertices are stored row by row with i fastest, so vertex (i, j) sits at j * (kAcross + 1) +
    // i.
    auto at = [kAcross](int i, int j) { return j * (kAcross + 1) + i; };
    for (int j = 0; j < kAlong; ++j) {
      for (int i = 0; i < kAcross; ++i) {
        // Each quad is split along its (i, j)-(i+1, j+1) diagonal; both triangles wind
        // counterclockwise seen from above.
        phys::Triangle a, b;
        a.indices[0] = at(i, j);
        a.indices[1] = at(i + 1, j);
        a.indices[2] = at(i + 1, j + 1);
        b.indices[0] = at(i, j);
        b.indices[1] = at(i + 1, j + 1);
        b.indices[2] = at(i, j + 1);
        triangles.push_back(a);
        triangles.push_back(b);
      }
    }
    // The extra cell holds the far edge: with one strip the road is 40 wide, (20 - -20) / 4 = 10,
    // so x = 20 lands in cell 10 of 11; the road's length of 100 gives 26 rows likewise.
    width = int(std::ceil(2.0f * float(kAcross) / kCell)) + 1;
    height = int(std::ceil(100.0f / kCell)) + 1;
    cells.resize(size_t(width * height));
    for (int32_t t = 0; t < int32_t(triangles.size()); ++t) {
      // Sentinels beyond any road coordinate, replaced by the first vertex.
      float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
      for (int32_t index : triangles[size_t(t)].indices) {
        const phys::Vec3& v = vertices[size_t(index)];
        lo[0] = std::min(lo[0], v.x), hi[0] = std::max(hi[0], v.x);
        lo[1] = std::min(lo[1], v.y), hi[1] = std::max(hi[1], v.y);
      }
      // A triangle touching a cell border is listed in both cells, since CellX and CellY put a
      // border coordinate in the higher cell.
      for (int cy = CellY(lo[1]); cy <= CellY(hi[1]); ++cy) {
        for (int cx = CellX(lo[0]); cx <= CellX(hi[0]); ++cx) cells[size_t(cy * width + cx)].push_back(t);
      }
    }
    candidates.reserve(1000);
  }
  // Clamps, so coordinates off the road map to the nearest edge cell instead of indexing out of
  // range.
  int CellX(float x) const { return std::clamp(int((x - originX) / kCell), 0, width - 1); }
  int CellY(float y) const { return std::clamp(int((y - originY) / kCell), 0, height - 1); }

  // Serves the terrain query: collects the triangle lists of every cell under the box, widened by
  // one cell on each side, and points the output at the road's own arrays, which stay valid for as
  // long as the Road lives.
  static void Query(const phys::Vec3& lo, const phys::Vec3& hi, phys::RigidBody*, phys::TerrainTriangles& out,
                    void* context) {
    Road& road = *static_cast<Road*>(context);
    road.candidates.clear();
    // The widened range may step one cell beyond the grid; those cells are skipped below.
    for (int cy = road.CellY(lo.y) - 1; cy <= road.CellY(hi.y) + 1; ++cy) {
      for (int cx = road.CellX(lo.x) - 1; cx <= road.CellX(hi.x) + 1; ++cx) {
        if (cx < 0 || cy < 0 || cx >= road.width || cy >= road.height) continue;
        const auto& cell = road.cells[size_t(cy * road.width + cx)];
        // Stops the current row once the list would reach 1000, so it never grows past the
        // capacity reserved in the constructor; later rows are still tried. A triangle listed in
        // several cells is gathered once per cell.
        if (road.candidates.size() + cell.size() >= 1000) break;
        road.candidates.insert(road.candidates.end(), cell.begin(), cell.end());
      }
    }
    // Pointers into candidates stay valid only until the next Query, which clears it.
    out.candidates = road.candidates.data();
    out.candidateCount = int32_t(road.candidates.size());
    out.triangles = road.triangles.data();
    out.triangleCount = int32_t(road.triangles.size());
    out.vertices = road.vertices.data();
    out.vertexCount = int32_t(road.vertices.size());
  }
};

// Cars stand 6 apart across the road and 10 short of its far end at y = 50, low enough for the
// sensors' 1.5 to reach a road that lies within 0.3 of zero.
P CarStart(int car) {
  return {-15.0 + 6.0 * car, 40.0, 1.4};
}

// The forces of one wheel: spring and damper along the sensor, grip across
// the car and the drive along its -y, as the racing game's car computes them.
struct WheelInput {
  double depth;
  P normal, contact, start, direction;  // world
};
// Velocity at a point q is the body's velocity plus spin × (q - p). The spring pushes along the
// contact normal by depth; the damper resists motion along the sensor at its start, e.g. falling
// at 1 along a downward sensor gives 400 upward; grip resists sideways motion at the contact; push
// drives. Spring, damper and push act at the mount, grip at the contact. Results are added to
// force and torque, which both callers start at zero.
void WheelForce(const WheelInput& w, P p, P velocity, P spin, P side, P back, P& force, P& torque) {
  auto velocityAt = [&](P q) { return velocity + Cross(spin, q - p); };
  const P spring = w.normal * (kSpring * w.depth);
  const P damper = w.direction * (-kDamping * Dot(velocityAt(w.start), w.direction));
  const P grip = side * (-kGrip * Dot(velocityAt(w.contact), side));
  const P push = back * -kDrive;
  force = force + spring + damper + grip + push;
  torque = torque + Cross(w.start - p, spring + damper + push) + Cross(w.contact - p, grip);
}

// ---------------------------------------------------------------- the layer

struct LayerCar : phys::ControllerCallback {
  phys::RigidBody* body = nullptr;
  std::array<phys::Sensor*, 4> sensors{};

  // Treats rot[0], rot[1] and rot[2] as the body's x, y and z axes in world terms and turns the
  // sensor's body-frame line into the world with them, as the raw scene does with ODE's matrix.
  void ControllerStep(phys::Controller* controller, float) override {
    const phys::Transform t = body->GetTransform();
    const P p = FromVec(t.pos), x = FromVec(t.rot[0]), y = FromVec(t.rot[1]), z = FromVec(t.rot[2]);
    const P velocity = FromVec(body->GetVelocity()), spin = FromVec(body->GetAngularVelocity());
    P force, torque;
    for (phys::Sensor* s : sensors) {
      const float depth = s->GetDetectDepth();
      // A sensor with no contact adds no force or torque.
      if (depth <= 0.0f) continue;
      const P start = FromVec(s->GetLinePos()), direction = FromVec(s->GetLineUnitVector());
      WheelInput w{depth, FromVec(s->GetDetectNormal()), FromVec(s->GetDetectContactPoint()),
                   p + x * start.x + y * start.y + z * start.z,
                   x * direction.x + y * direction.y + z * direction.z};
      // The car's x axis is the grip's side and its y axis the drive's back, as in the raw scene.
      WheelForce(w, p, velocity, spin, x, y, force, torque);
    }
    // The four wheels' totals go over in one call each per controller step.
    controller->SetControllerForce(ToVec(force));
    controller->SetControllerTorque(ToVec(torque));
  }
};

// The timed steps, apart for a profiler.
__attribute__((noinline)) void StepLayer(phys::Simulator& simulator) {
  for (int step = 0; step < kSteps; ++step) simulator.Advance(phys::Simulator::kStepSeconds);
}

double RunLayer(benchmark::State& state, int carCount) {
  state.PauseTiming();
  // Road is declared before the simulator, so it is destroyed after it; the simulator's query
  // callback keeps a pointer to it.
  Road road(carCount);
  phys::SizeInfo sizes;
  sizes.rigidBodiesCount = sizes.controllersCount = sizes.geometriesCount = carCount;
  sizes.sensorsCount = 4 * carCount;
  phys::Simulator simulator(sizes, {0, 0, -9.8f, 0});
  simulator.SetTerrainTriangleQueryCallback(&Road::Query, &road);
  // Sized once and never grown, so the addresses handed to AddController stay put.
  std::vector<LayerCar> cars(static_cast<size_t>(carCount));
  for (int i = 0; i < carCount; ++i) {
    LayerCar& car = cars[size_t(i)];
    car.body = simulator.CreateRigidBody();
    phys::Geometry* box = car.body->AddGeometry();
    box->SetBoxSize({2, 4, 1, 0});
    box->SetMaterialIndex(1);
    for (size_t k = 0; k < 4; ++k) {
      car.sensors[k] = car.body->AddSensor();
      car.sensors[k]->SetLineSensor(ToVec(kMounts[k]), {0, 0, -kSensorLength, 0});
    }
    car.body->AddController(&car, 0);
    car.body->SetInertiaTensor(phys::BoxInertiaTensor({2, 4, 1, 0}, kMass));
    car.body->SetMass(kMass);
    car.body->SetPos(ToVec(CarStart(i)));
    car.body->UpdateBoundingInfo();
  }
  simulator.Advance(phys::Simulator::kStepSeconds);
  state.ResumeTiming();
  StepLayer(simulator);
  state.PauseTiming();
  double travelled = 0.0;
  // The mean distance along -y, read with the clock paused, lets the two scenes' driving be
  // compared.
  for (int i = 0; i < carCount; ++i) travelled += CarStart(i).y - cars[size_t(i)].body->GetPos().y;
  state.ResumeTiming();
  return travelled / carCount;
}

// ---------------------------------------------------------------- raw ODE

struct RawScene {
  dWorldID world;
  dSpaceID space;
  dJointGroupID contacts;
  dTriMeshDataID meshData;
  dGeomID mesh;
  std::vector<float> vertices;
  std::vector<int32_t> indices;
  std::vector<dBodyID> bodies;
  std::vector<std::array<dGeomID, 4>> rays;

  // Copies the road into ODE's own world: one static triangle mesh in a hash space, and per car a
  // box body and four rays.
  RawScene(const Road& road, int carCount) : bodies(size_t(carCount)), rays(size_t(carCount)) {
    world = dWorldCreate();
    dWorldSetGravity(world, 0, 0, -9.8);
    dWorldSetQuickStepNumIterations(world, 20);
    dWorldSetERP(world, 0.2);
    dWorldSetCFM(world, 1e-5);
    dWorldSetContactSurfaceLayer(world, 1e-4);
    dWorldSetContactMaxCorrectingVel(world, 10.0);
    // The mesh and the boxes go into the space; the rays are created outside it, so dSpaceCollide
    // never pairs them and Step collides each against the mesh alone.
    space = dHashSpaceCreate(nullptr);
    contacts = dJointGroupCreate(0);
    // Flattened to three floats a vertex and three int32 indices a triangle, hence the strides of
    // 12 bytes; the arrays are members, kept as long as the mesh built on them.
    for (const phys::Vec3& v : road.vertices) vertices.insert(vertices.end(), {v.x, v.y, v.z});
    for (const phys::Triangle& t : road.triangles)
      indices.insert(indices.end(), {t.indices[0], t.indices[1], t.indices[2]});
    meshData = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(meshData, vertices.data(), 12, int(road.vertices.size()), indices.data(),
                                int(indices.size()), 12);
    mesh = dCreateTriMesh(space, meshData, nullptr, nullptr, nullptr);
    for (int i = 0; i < carCount; ++i) {
      dBodyID b = dBodyCreate(world);
      dMass m;
      dMassSetBoxTotal(&m, kMass, 2, 4, 1);
      dBodySetMass(b, &m);
      const P start = CarStart(i);
      dBodySetPosition(b, start.x, start.y, start.z);
      dGeomID box = dCreateBox(space, 2, 4, 1);
      dGeomSetBody(box, b);
      bodies[size_t(i)] = b;
      for (auto& ray : rays[size_t(i)]) {
        // Closest-hit makes a ray report the nearest triangle, the one a wheel stands on.
        ray = dCreateRay(nullptr, kSensorLength);
        dGeomRaySetClosestHit(ray, 1);
      }
    }
  }
  // The rays are destroyed by hand, being in no space; the space, holding the mesh geometry, goes
  // before the mesh data it was built from.
  ~RawScene() {
    for (auto& carRays : rays) {
      for (dGeomID ray : carRays) dGeomDestroy(ray);
    }
    dJointGroupDestroy(contacts);
    dSpaceDestroy(space);
    dGeomTriMeshDataDestroy(meshData);
    dWorldDestroy(world);
  }

  // Collision callback for geometry pairs the space finds close (boxes against the mesh or each
  // other): up to 16 contacts each, with friction 0.5, as joints in the group Step empties after
  // every step.
  static void Near(void* data, dGeomID a, dGeomID b) {
    auto& scene = *static_cast<RawScene*>(data);
    std::array<dContact, 16> found{};
    const int n = dCollide(a, b, 16, &found[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i) {
      found[size_t(i)].surface.mode = dContactApprox1;
      found[size_t(i)].surface.mu = 0.5;
      dJointID j = dJointCreateContact(scene.world, scene.contacts, &found[size_t(i)]);
      dJointAttach(j, dGeomGetBody(a), dGeomGetBody(b));
    }
  }

  // Per step: wheel forces from this step's rays, then contacts, then one 1/60 s quick step; ODE
  // clears forces added with dBodyAddForce after each step, so they are set anew every time.
  void Step() {
    for (size_t i = 0; i < bodies.size(); ++i) {
      dBodyID b = bodies[i];
      const dReal* r = dBodyGetRotation(b);
      const P p{dBodyGetPosition(b)[0], dBodyGetPosition(b)[1], dBodyGetPosition(b)[2]};
      // ODE's rotation is 3 by 4 row-major, so the body's axes are its columns: x is r[0], r[4],
      // r[8].
      const P x{r[0], r[4], r[8]}, y{r[1], r[5], r[9]}, z{r[2], r[6], r[10]};
      const dReal* v = dBodyGetLinearVel(b);
      const dReal* w = dBodyGetAngularVel(b);
      P force, torque;
      for (size_t k = 0; k < 4; ++k) {
        const P start = p + x * kMounts[k].x + y * kMounts[k].y + z * kMounts[k].z;
        const P direction = z * -1.0;
        dGeomID ray = rays[i][k];
        dGeomRaySet(ray, start.x, start.y, start.z, direction.x, direction.y, direction.z);
        dContactGeom c;
        if (dCollide(ray, mesh, 1, &c, sizeof c) <= 0) continue;
        P normal{c.normal[0], c.normal[1], c.normal[2]};
        // The normal is turned to face against the ray, back towards the car, so the spring pushes
        // the car up.
        if (Dot(normal, direction) > 0) normal = normal * -1.0;
        // The ray's depth is the distance from its start to the hit, so the compression is what
        // remains of the ray: a hit 1.4 below the mount gives 0.1, a spring force of 100.
        WheelInput in{kSensorLength - c.depth, normal, {c.pos[0], c.pos[1], c.pos[2]}, start, direction};
        WheelForce(in, p, {v[0], v[1], v[2]}, {w[0], w[1], w[2]}, x, y, force, torque);
      }
      dBodyAddForce(b, force.x, force.y, force.z);
      dBodyAddTorque(b, torque.x, torque.y, torque.z);
    }
    dSpaceCollide(space, this, &RawScene::Near);
    dWorldQuickStep(world, 1.0 / 60.0);
    // Contact joints are made afresh each step and dropped once it is taken.
    dJointGroupEmpty(contacts);
  }
};

__attribute__((noinline)) void StepRaw(RawScene& scene) {
  for (int step = 0; step < kSteps; ++step) scene.Step();
}

double RunRaw(benchmark::State& state, int carCount) {
  state.PauseTiming();
  Road road(carCount);
  RawScene scene(road, carCount);
  scene.Step();
  state.ResumeTiming();
  StepRaw(scene);
  state.PauseTiming();
  double travelled = 0.0;
  for (int i = 0; i < carCount; ++i)
    travelled += CarStart(i).y - dBodyGetPosition(scene.bodies[size_t(i)])[1];
  state.ResumeTiming();
  return travelled / carCount;
}

void BM_PhysicsLayer(benchmark::State& state) {
  double travelled = 0.0;
  // Each iteration builds and runs a new scene; the counter keeps the last iteration's distance.
  for (auto _ : state) travelled = RunLayer(state, int(state.range(0)));
  state.counters["travelled"] = travelled;
}
BENCHMARK(BM_PhysicsLayer)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMillisecond);

void BM_RawOde(benchmark::State& state) {
  // ODE counts its set-ups; this one stays for the life of the program.
  static const bool ready = dInitODE2(0) != 0;
  dAllocateODEDataForThread(dAllocateMaskAll);
  benchmark::DoNotOptimize(ready);
  double travelled = 0.0;
  for (auto _ : state) travelled = RunRaw(state, int(state.range(0)));
  state.counters["travelled"] = travelled;
}
BENCHMARK(BM_RawOde)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMillisecond);

// Keeps each benchmark's processor time per iteration, every repetition of
// it, for the medians (the machine may be shared).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keyed "function/args", e.g. "BM_RawOde/6", the same key main builds from a name and a car
  // count.
  std::map<std::string, std::vector<double>> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Only iteration rows count: the aggregate rows that repetitions add, and failed runs, are
      // left out.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        seconds[run.run_name.function_name + "/" + run.run_name.args].push_back(run.cpu_accumulated_time /
                                                                                double(run.iterations));
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) const {
    const auto found = seconds.find(name);
    // 0 for a benchmark that did not run, which main reads as nothing to print.
    if (found == seconds.end() || found->second.empty()) return 0.0;
    std::vector<double> v = found->second;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // Five repetitions give the third smallest; four give the mean of the second and third.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto seconds = [&reporter](const char* name, int cars) {
    return reporter.Median(std::string(name) + "/" + std::to_string(cars));
  };
  // The ratio compares the smallest size only.
  const double layer = seconds("BM_PhysicsLayer", kSizes[0]), raw = seconds("BM_RawOde", kSizes[0]);
  if (layer > 0.0 && raw > 0.0) {
    std::printf("layer/raw at %d cars: %.2f (goal: 1.3 or less)\n", kSizes[0], layer / raw);
  }
  // The cost of one car for one step at each size, and how far the largest
  // size's lies from the smallest's.
  std::printf("cost per car and step (us):\n%6s %8s %8s\n", "cars", "layer", "raw");
  for (int cars : kSizes) {
    // Converts seconds of a run into microseconds per car and step: at 6 cars a 36 ms run is 36e-3
    // * 1e6 / 3600 = 10 us.
    const double unit = 1e6 / (double(cars) * kSteps);
    std::printf("%6d %8.3f %8.3f\n", cars, seconds("BM_PhysicsLayer", cars) * unit,
                seconds("BM_RawOde", cars) * unit);
  }
  // The last entry is the largest because the list is ascending.
  const int smallest = kSizes[0], largest = kSizes[std::size(kSizes) - 1];
  for (const char* name : {"BM_PhysicsLayer", "BM_RawOde"}) {
    // Per-car time at the largest size over that at the smallest: 1.0 means linear growth; 6 ms a
    // car at 6 cars against 9 ms a car at 96 gives 1.5.
    const double first = seconds(name, smallest) / smallest, last = seconds(name, largest) / largest;
    if (first > 0.0 && last > 0.0) {
      std::printf("%s per car, %d cars against %d: %.2f%s\n", name, largest, smallest, last / first,
                  name == std::string("BM_PhysicsLayer") ? " (goal: 1.5 or less)" : "");
    }
  }
  return 0;
}
