// The collision world's simulator side: its materials and table, the level
// triangles handed to a moving body, the sparks and their cap, and the
// collision reports of a car against the level and against another car.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/sound/NAudio.h"
#include "engine/sound/NSound.h"
#include "racing/world/PLevel.h"
#include "tests/engine/sound/SoundTestSupport.h"
#include "tests/racing/physics/PhysicsTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace physicstest;

class CollisionWorld : public PhysicsTest {
 protected:
  void TearDown() override {
    level.reset();
    ReleaseRaceSingletons();
    PhysicsTest::TearDown();
    audio.reset();
  }

  // A one-second "slam" the sound system knows by name.
  void Slam() {
    folder.Write("Data/Sounds/tone.wav", soundtest::ToneWave(441, soundtest::kRate));
    folder.Write("Data/Sounds/Sounds.dat", "slam;tone.wav;2d\n");
    audio = std::make_unique<CNAudio>();
    ASSERT_EQ(audio->Init(nullptr), snd::DS_OK);
    ASSERT_TRUE(audio->GetSound("slam"));
  }
  bool SlamPlays() { return audio->GetSound("slam")->IsPlaying(); }

  size_t Sparks() const { return particles->GetEmitter("iskra")->GetParticles().size(); }

  // A report of the racer's body (A) against the level or another body.
  static phys::CollisionInfo Report(const CPSmartPtr<CPPlayer>& a, const CPSmartPtr<CPPlayer>& b,
                                    const D3DXVECTOR3& relative) {
    phys::CollisionInfo report;
    report.bodyA = BodyOf(a);
    report.materialIdA = 1;
    report.bodyB = b ? BodyOf(b) : nullptr;
    report.materialIdB = b ? 1 : 0;
    report.contactPointA = phys::Vec3{0, -2, 1, 0};
    report.contactPointB = phys::Vec3{0, -2.1f, 1, 0};
    report.relativeVelocity = phys::Vec3{relative.x, relative.y, relative.z, 0};
    return report;
  }

  testsupport::TempFolder folder;
  std::unique_ptr<CNAudio> audio;
  std::unique_ptr<CPLevel> level;
};

TEST_F(CollisionWorld, CreateSetsTheMaterialsTheTableAndGravity) {
  cfg::friction = 0.7f;
  cfg::restitution = 0.1f;
  FlatWorld();
  phys::Simulator* simulator = world->GetSimulator();
  ASSERT_NE(simulator, nullptr);
  EXPECT_EQ(simulator->GetGravity().z, -9.8f);
  for (int32_t material : {0, 1}) {
    float friction = 0, restitution = 0;
    ASSERT_TRUE(simulator->GetMaterial(material, friction, restitution));
    EXPECT_EQ(friction, 0.7f);
    EXPECT_EQ(restitution, 0.1f);
  }
  EXPECT_EQ(simulator->GetCollisionTable().Get(0, phys::kTerrainCollisionId), phys::kResponseImpulseAndReport);
  EXPECT_EQ(simulator->GetCollisionTable().Get(0, 0), phys::kResponseImpulseAndReport);
  EXPECT_EQ(GetPhysicWorld(), world.Get());
}

TEST_F(CollisionWorld, TheTaskAdvancesTheSimulatorByTheFrameTime) {
  FlatWorld();
  g_FrameDelta = 3 * kStep;
  world->Update();
  EXPECT_EQ(world->GetSimulator()->GetStepCount(), 3);
  // Without a simulator the update does nothing.
  CPSmartPtr<CPPhysicWorld> empty = new CPPhysicWorld();
  empty->Update();
}

// After each step the objects of active rigid bodies stand where their
// bodies are, turned as they are (the world matrix's rows are the body's
// axes), with their children following; an animated body follows its object
// and a retired body leads nothing.
TEST_F(CollisionWorld, TheTaskMovesTheObjectsOfActiveRigidBodiesOnly) {
  FlatWorld();
  auto make = [&](const char* name, const D3DXVECTOR3& at, float mass) {
    CPSmartPtr<CPGameObject> object = new CPGameObject(name);
    object->SetPosition(at);
    object->UpdateTransform();
    object->physicData = new CPPhysicData(object.Get());
    object->physicData->SetMassParams(1, 1, 1, mass);
    object->physicData->AddBox(D3DXVECTOR3(0, 0, 0), D3DXQUATERNION(0, 0, 0, 1), 1, 1, 1, mass);
    world->RegisterObject(object.Get());
    world->AddObject(object.Get(), true, CPPhysicWorld::kLevelMaterial);
    object->physicData->CreateBody();
    return object;
  };
  CPSmartPtr<CPGameObject> falling = make("falling", D3DXVECTOR3(3, 4, 10), 1.0f);
  CPSmartPtr<CPGameObject> child = new CPGameObject("child");
  child->SetPosition(D3DXVECTOR3(0, 2, 0));
  falling->AddChild(child);
  CPSmartPtr<CPGameObject> animated = make("animated", D3DXVECTOR3(-10, 0, 5), -1.0f);
  CPSmartPtr<CPGameObject> retired = make("retired", D3DXVECTOR3(10, 0, 5), 1.0f);
  world->RetireBody(retired->physicData.Get());
  phys::RigidBody* body = CPKitBody::RigidBodyOf(falling->physicData.Get());
  ASSERT_NE(body, nullptr);
  body->SetAngularMomentum(phys::Vec3{0.05f, 0.02f, 0.1f, 0});

  RunFrames(30);
  const phys::Transform t = body->GetTransform();
  const D3DXVECTOR3 at = falling->GetPosition();
  EXPECT_EQ(at, D3DXVECTOR3(t.pos.x, t.pos.y, t.pos.z));
  EXPECT_LT(at.z, 9.0f);
  EXPECT_NEAR(at.x, 3.0f, 1e-3f);
  const float(*m)[4] = falling->worldMatrix.m;
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    EXPECT_NEAR(m[axis][0], t.rot[axis].x, 1e-5f);
    EXPECT_NEAR(m[axis][1], t.rot[axis].y, 1e-5f);
    EXPECT_NEAR(m[axis][2], t.rot[axis].z, 1e-5f);
  }
  EXPECT_LT(m[2][2], 0.9999f);  // it has turned
  EXPECT_NEAR(m[3][0], at.x, 1e-5f);
  EXPECT_NEAR(m[3][2], at.z, 1e-5f);
  EXPECT_FALSE(falling->IsDirty());
  // The child, 2 along the body's y axis.
  EXPECT_NEAR(child->worldMatrix.m[3][0], at.x + 2 * t.rot[1].x, 1e-4f);
  EXPECT_NEAR(child->worldMatrix.m[3][1], at.y + 2 * t.rot[1].y, 1e-4f);
  EXPECT_NEAR(child->worldMatrix.m[3][2], at.z + 2 * t.rot[1].z, 1e-4f);

  EXPECT_EQ(animated->GetPosition(), D3DXVECTOR3(-10, 0, 5));
  EXPECT_EQ(retired->GetPosition(), D3DXVECTOR3(10, 0, 5));

  // The object placed by hand takes its body along, and the next step goes
  // on from there.
  falling->SetPosition(D3DXVECTOR3(0, 0, 20));
  RunFrames(1);
  EXPECT_GT(falling->GetPosition().z, 19.9f);
  EXPECT_LT(falling->GetPosition().z, 20.0f);
}

// A world over tiny triangles: `perCell` of them inside each listed cell.
class TerrainQuery : public PhysicsTest {
 protected:
  void Build(const std::vector<std::pair<int, int>>& cells, int perCell) {
    world = new CPPhysicWorld();
    road = new CPGameObject("road_phys1");
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(road.Get());
    SPVertex corner{};  // the grid starts at the origin
    mesh->modelVertices.push_back(corner);
    for (const auto& [x, y] : cells) {
      const auto first = static_cast<uint16_t>(mesh->modelVertices.size());
      for (const D3DXVECTOR3& p : {D3DXVECTOR3(1, 1, 0), D3DXVECTOR3(2, 1, 0), D3DXVECTOR3(1, 2, 0)}) {
        SPVertex v{};
        v.x = 4.0f * static_cast<float>(x) + p.x, v.y = 4.0f * static_cast<float>(y) + p.y;
        mesh->modelVertices.push_back(v);
      }
      for (int i = 0; i < perCell; ++i)
        mesh->indices.insert(mesh->indices.end(), {first, static_cast<uint16_t>(first + 1),
                                                   static_cast<uint16_t>(first + 2)});
    }
    world->BuildGrid(mesh);
    world->Create();
    probe = new CPGameObject("probe");
    probe->physicData = new CPPhysicData(probe.Get());
    probe->physicData->SetMassParams(1, 1, 1, 1);
    world->AddObject(probe.Get(), true, 0);
  }

  // What the query hands back for bounds inside one cell.
  phys::TerrainTriangles Query(float x0, float y0, float x1, float y1) {
    phys::TerrainTriangles out;
    world->QueryTerrainTriangles(phys::Vec3{x0, y0, 0, 0}, phys::Vec3{x1, y1, 1, 0},
                                 CPKitBody::RigidBodyOf(probe->physicData.Get()), out);
    return out;
  }

  // The cells' lists joined in the order given.
  std::vector<int32_t> Joined(const std::vector<std::pair<int, int>>& order) const {
    std::vector<int32_t> all;
    for (const auto& [x, y] : order) {
      const SPGridCell& cell = world->GetCell(x, y);
      all.insert(all.end(), cell.triangles.begin(), cell.triangles.end());
    }
    return all;
  }

  CPSmartPtr<CPGameObject> probe;
};

TEST_F(TerrainQuery, ABodyInOneCellGetsTheThreeByThreeCellsAroundIt) {
  std::vector<std::pair<int, int>> all;
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 6; ++y) all.emplace_back(x, y);
  Build(all, 1);
  const phys::TerrainTriangles out = Query(9.0f, 9.5f, 10.0f, 10.5f);  // cell (2, 2)
  const std::vector<int32_t> expected =
      Joined({{2, 2}, {1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 3}, {3, 1}, {3, 2}, {3, 3}});
  ASSERT_EQ(out.candidateCount, 9);
  EXPECT_EQ(std::vector<int32_t>(out.candidates, out.candidates + out.candidateCount), expected);
  EXPECT_EQ(probe->physicData->GetContactCount(), 9);
  EXPECT_EQ(out.candidates, probe->physicData->GetContactTriangles());
  EXPECT_EQ(out.triangles, world->GetTriangles());
  EXPECT_EQ(out.triangleCount, world->GetTriangleCount());
  EXPECT_EQ(out.vertices, world->GetVertices());
  EXPECT_EQ(out.vertexCount, world->GetVertexCount());

  // At the grid's corner the cells outside are clamped onto the edge.
  const phys::TerrainTriangles corner = Query(1.0f, 1.0f, 2.0f, 2.0f);
  EXPECT_EQ(std::vector<int32_t>(corner.candidates, corner.candidates + corner.candidateCount),
            Joined({{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
}

TEST_F(TerrainQuery, TheListStopsBeforeTheCellThatWouldReachAThousand) {
  // 600 in cell (2, 2), 600 in (3, 2): the second would make 1200.
  Build({{2, 2}, {3, 2}, {1, 1}}, 1);
  Build({{2, 2}, {3, 2}}, 600);
  const phys::TerrainTriangles out = Query(9.0f, 9.0f, 10.0f, 10.0f);
  EXPECT_EQ(out.candidateCount, 600);
  EXPECT_EQ(probe->physicData->GetContactCount(), 600);
  // 499 each: all of them fit.
  Build({{2, 2}, {3, 2}}, 499);
  EXPECT_EQ(Query(9.0f, 9.0f, 10.0f, 10.0f).candidateCount, 998);
}

TEST_F(CollisionWorld, SparksStopAtFortyAliveAndComeBackAsTheyEnd) {
  Spawner();
  const D3DXVECTOR3 spray(0, 3, 2);
  CPPhysicWorld::SpawnSparks(D3DXVECTOR3(1, 2, 3), spray, 25);
  EXPECT_EQ(Sparks(), 25u);
  EXPECT_EQ(EffectCount(), 25);
  CPPhysicWorld::SpawnSparks(D3DXVECTOR3(1, 2, 3), spray, 25);
  EXPECT_EQ(Sparks(), 40u);
  CPPhysicWorld::SpawnSparks(D3DXVECTOR3(1, 2, 3), spray, 25);
  EXPECT_EQ(Sparks(), 40u);
  EXPECT_EQ(EffectCount(), 40);
  for (const SPEmitterParticle& p : particles->GetEmitter("iskra")->GetParticles()) {
    EXPECT_EQ(p.position, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(p.velocity.z, 2.0f);  // the spread is horizontal
    const float horizontal = std::hypot(p.velocity.x - spray.x, p.velocity.y - spray.y);
    EXPECT_LE(horizontal, 6.0f * std::sin(44.0f * 3.14159265f / 180.0f) + 1e-4f);
    EXPECT_GE(p.acceleration.z, -9.8f);
    EXPECT_LE(p.acceleration.z, 2.0f - 9.8f + 1e-5f);
  }
  // Once their life is over the count is free again.
  g_TotalTime += kEffectLife;
  EXPECT_EQ(EffectCount(), 0);
  CPPhysicWorld::SpawnSparks(D3DXVECTOR3(1, 2, 3), spray, 5);
  EXPECT_EQ(EffectCount(), 5);
  // Sparks of an emitter that does not exist are nothing alive.
  ResetEffectCount();
  particles = nullptr;
  CollectGarbage();
  CPPhysicWorld::SpawnSparks(D3DXVECTOR3(1, 2, 3), spray, 25);
  EXPECT_EQ(EffectCount(), 0);
}

TEST_F(CollisionWorld, ACarMeetingTheLevelSlowlyMakesNoSparksButTheViewedCarSlams) {
  FlatWorld();
  Spawner();
  Slam();
  level = std::make_unique<CPLevel>();
  CPSmartPtr<CPPlayer> viewed = Racer("", D3DXVECTOR3(0, 0, 5));
  CPSmartPtr<CPPlayer> other = Racer("", D3DXVECTOR3(10, 0, 5));
  AddCar(viewed);
  AddCar(other);
  level->viewedRacer = viewed.Get();

  // Speed 9: 25 x 9 x 0.008 x 0.5 truncates to 0.
  world->OnCollision(Report(other, nullptr, D3DXVECTOR3(9, 0, 0)));
  EXPECT_EQ(Sparks(), 0u);
  EXPECT_FALSE(SlamPlays());
  world->OnCollision(Report(viewed, nullptr, D3DXVECTOR3(9, 0, 0)));
  EXPECT_EQ(Sparks(), 0u);
  EXPECT_TRUE(SlamPlays());

  // Speed 50: 5 sparks.
  world->OnCollision(Report(other, nullptr, D3DXVECTOR3(0, 50, 0)));
  EXPECT_EQ(Sparks(), 5u);
  // Reports of other material pairs are ignored.
  phys::CollisionInfo level0 = Report(other, nullptr, D3DXVECTOR3(0, 50, 0));
  level0.materialIdA = 0;
  world->OnCollision(level0);
  EXPECT_EQ(Sparks(), 5u);
}

TEST_F(CollisionWorld, CarsMeetingMakeSparksFromTheFasterCarAtMostEveryThirtyEightMilliseconds) {
  FlatWorld();
  Spawner();
  CPSmartPtr<CPPlayer> a = Racer("", D3DXVECTOR3(0, 0, 5));
  CPSmartPtr<CPPlayer> b = Racer("", D3DXVECTOR3(0, -4, 5));
  AddCar(a);
  AddCar(b);
  BodyOf(a)->SetVelocity(phys::Vec3{0, 0, -10, 0});  // n = (0, 0, -1): spray z 0
  BodyOf(b)->SetVelocity(phys::Vec3{0, 0, 3, 0});
  g_FrameDelta = 0.02f;
  cfg::psystems = 10;

  struct Frame {
    bool newFrame;
    size_t sparks;  // in all, after the report
  };
  // The timer grows once per frame: 0.02, 0.04 (psystems sparks, back to
  // 0), the same frame again (0), 0.02, 0.04 (sparks).
  const Frame frames[] = {{true, 0}, {true, 10}, {false, 10}, {true, 10}, {true, 20}};
  for (const Frame& f : frames) {
    if (f.newFrame) ++g_FrameCounter;
    world->OnCollision(Report(a, b, D3DXVECTOR3(0, 0, -13)));
    EXPECT_EQ(Sparks(), f.sparks);
  }
  for (const SPEmitterParticle& p : particles->GetEmitter("iskra")->GetParticles()) {
    EXPECT_EQ(p.velocity.z, 0.0f);
    EXPECT_EQ(p.position, D3DXVECTOR3(0, -2, 1));  // at A's contact point
  }
  // B faster: its direction (0, 0, 1) gives the spray's z 4.
  ResetEffectCount();
  particles->Clear();
  BodyOf(b)->SetVelocity(phys::Vec3{0, 0, 30, 0});
  ++g_FrameCounter;
  ++g_FrameCounter;
  world->OnCollision(Report(a, b, D3DXVECTOR3(0, 0, -40)));
  ++g_FrameCounter;
  world->OnCollision(Report(a, b, D3DXVECTOR3(0, 0, -40)));
  ASSERT_EQ(Sparks(), 10u);
  EXPECT_EQ(particles->GetEmitter("iskra")->GetParticles()[0].velocity.z, 4.0f);
}

TEST_F(CollisionWorld, SetCarControlHandsTheControlsToTheCar) {
  FlatWorld();
  CPSmartPtr<CPPlayer> racer = Racer("", D3DXVECTOR3(0, 0, 5));
  CPCar* car = AddCar(racer);
  world->SetCarControl(CPSmartPtr<CPGameObject>(racer.Get()), 0.5f, 0.3f);
  EXPECT_EQ(car->drive, 50.0f);
  EXPECT_EQ(car->steering, 0.3f);
  // Objects without a car are ignored.
  world->SetCarControl(new CPGameObject("plain"), 1.0f, 1.0f);
  world->SetCarControl(nullptr, 1.0f, 1.0f);
}

TEST(QuaternionFromRotationXZ, TurnsAboutXThenAboutZ) {
  const float half = 3.14159265f / 2;
  struct Case {
    float ax, az;
    D3DXVECTOR3 from, to;
  };
  for (const Case& c : {Case{half, 0, D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1)},
                        Case{0, half, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0)},
                        Case{half, half, D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1)},
                        Case{half, half, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0)}}) {
    const D3DXQUATERNION q = QuaternionFromRotationXZ(c.ax, c.az);
    gfx::D3DXMATRIX m;
    gfx::D3DXMatrixRotationQuaternion(&m, &q);
    D3DXVECTOR3 out;
    gfx::D3DXVec3TransformCoord(&out, &c.from, &m);
    EXPECT_NEAR(out.x, c.to.x, 1e-5f);
    EXPECT_NEAR(out.y, c.to.y, 1e-5f);
    EXPECT_NEAR(out.z, c.to.z, 1e-5f);
  }
}

}  // namespace
