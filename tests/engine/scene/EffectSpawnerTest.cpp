// The launcher's effect spawner (the particles manager in its launcher
// form), its particle systems and emitters, the emitters file and the flames
// game objects start.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PParticleSystem.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PRenderObject.h"
#include "platform/win/Random.h"
#include "tests/support/TempFolder.h"

namespace {

using gfx::D3DXVECTOR3;
using Object = CPSmartPtr<CPGameObject>;

// An emitter that keeps what it was handed.
class RecordingEmitter : public CPParticleEmitter {
 public:
  explicit RecordingEmitter(const std::string& name) : CPParticleEmitter(name, nullptr, SPEmitterLook{}) {}
  // Logs each emission's position, velocity, the names along its follow-up chain and, when there
  // is one, the first follow-up's position. It then hands the emission to the base emitter, so
  // particles and activity still come about. The vectors grow in emission order, so tests index
  // them by count or read back().
  void AddEmission(const SPEmission& e) override {
    positions.push_back(e.position);
    velocities.push_back(e.velocity);
    std::vector<std::string> chain;
    for (const SPEffectDesc* d = e.next.get(); d; d = d->next.get()) chain.push_back(d->name);
    chains.push_back(chain);
    if (e.next) followPositions.push_back(e.next->position);
    CPParticleEmitter::AddEmission(e);
  }
  // Counts calls before delegating, so a test can tell that the manager reached this emitter even
  // when it held no particles.
  void Clear() override {
    ++clears;
    CPParticleEmitter::Clear();
  }
  std::vector<D3DXVECTOR3> positions, velocities, followPositions;
  std::vector<std::vector<std::string>> chains;
  int clears = 0;
};

class Spawner : public ::testing::Test {
 protected:
  // Each test starts in the launcher program with no frame time and random seed 1, so spreads and
  // jitter draw the same values on every run. The manager is made after the program switch.
  void SetUp() override {
    SetProgram(EProgram::Launcher);
    g_FrameDelta = 0.0f;
    win::srand(1);
    manager_ = new CPParticlesManager();
  }
  // The manager reference is dropped before collecting so the manager can be freed in these
  // passes. The frame time is zeroed and the program set back to the game for the tests that
  // follow.
  void TearDown() override {
    manager_ = nullptr;
    g_FrameDelta = 0.0f;
    for (int i = 0; i < 6; ++i) CollectGarbage();
    SetProgram(EProgram::Game);
  }
  // The local smart pointer dies on return, so the raw pointer handed back stays usable only while
  // the manager keeps the emitter registered.
  RecordingEmitter* Recorder(const std::string& name) {
    CPSmartPtr<RecordingEmitter> e = new RecordingEmitter(name);
    manager_->AddEmitter(e.Get());
    return e.Get();
  }
  // Every kind gets speed 10, so the expected velocities in these tests are the unit direction
  // times 10.
  static SPParticleKind Kind(const std::string& emitter, D3DXVECTOR3 direction, int32_t spread,
                             D3DXVECTOR3 jitter = {0, 0, 0}) {
    SPParticleKind k;
    k.emitter = emitter;
    k.direction = direction;
    k.speed = 10.0f;
    k.spread = spread;
    k.jitter = jitter;
    return k;
  }
  static Object Make(const std::string& name, int32_t kind = RENDER_PART_NONE) {
    Object o = new CPGameObject(name);
    o->kind = kind;
    return o;
  }

  CPSmartPtr<CPParticlesManager> manager_;
};

using ParticleSystem = Spawner;
using EffectSpawner = Spawner;
using FlameStart = Spawner;

TEST_F(ParticleSystem, EmitsStrictlyAboveTheIntervalReappliesTheMaterialAtHalfLifeAndStops) {
  RecordingEmitter* sparks = Recorder("sparks");
  manager_->AddKind("spark", Kind("sparks", {0, 0, 2}, 0));
  // The owner is its own root: a mesh whose flame material shows re-application.
  Object owner = Make("owner", RENDER_PART_MESH);
  CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(owner.Get());
  owner->renderPart = mesh.Get();
  owner->flameMaterial = new CPMaterial(0, nullptr, nullptr);

  // The unknown name finds no kind and is dropped, leaving only spark.
  CPSmartPtr<CPParticleSystem> system = new CPParticleSystem(owner.Get(), {"spark", "unknown"});
  ASSERT_EQ(system->GetKinds().size(), 1u);
  EXPECT_FLOAT_EQ(manager_->FindKind("spark")->direction.z, 1.0f);  // normalised in the table
  system->SetInterval(0.5f);
  system->SetLife(2.0f);
  ASSERT_TRUE(system->Start());
  // With frames of 0.25 the accumulator reads 0.25, 0.5 and 0.75 after updates 1 to 3. 0.5 equals
  // the interval and does not emit; 0.75 does and keeps 0.25. So emissions land on updates 3, 5, 7
  // and 9.
  g_FrameDelta = 0.25f;
  std::vector<int> emittedIn, materialIn;
  int stoppedIn = 0;
  for (int update = 1; update <= 9; ++update) {
    const size_t before = sparks->positions.size();
    system->Update();
    if (sparks->positions.size() != before) emittedIn.push_back(update);
    // Records only the first update in which the mesh has a material, so later re-applications add
    // no entries.
    if (mesh->GetMaterial() && materialIn.empty()) materialIn.push_back(update);
    if (!system->IsRunning() && stoppedIn == 0) stoppedIn = update;
  }
  EXPECT_EQ(emittedIn, (std::vector<int>{3, 5, 7, 9}));
  EXPECT_EQ(materialIn, (std::vector<int>{3}));
  // The age is 2.0 after update 8, which still runs under a life of 2. The age of 2.25 after
  // update 9 stops the system, yet that update has already emitted.
  EXPECT_EQ(stoppedIn, 9);
  EXPECT_FLOAT_EQ(system->GetAge(), 2.25f);  // grows by exactly the frame time overall
}

TEST_F(ParticleSystem, ALongFrameEmitsSeveralTimesAndKeepsTheRest) {
  RecordingEmitter* sparks = Recorder("sparks");
  manager_->AddKind("spark", Kind("sparks", {0, 0, 1}, 0));
  // A system may run without an owner. After three emissions only a 0.25 remainder of the 1.75
  // frame is kept, while the age takes the whole frame.
  CPSmartPtr<CPParticleSystem> system = new CPParticleSystem(nullptr, {"spark"});
  ASSERT_TRUE(system->Start());
  g_FrameDelta = 1.75f;
  system->Update();
  EXPECT_EQ(sparks->positions.size(), 3u);
  EXPECT_FLOAT_EQ(system->GetAccumulator(), 0.25f);
  EXPECT_FLOAT_EQ(system->GetAge(), 1.75f);
}

TEST_F(ParticleSystem, AnUpdateEmitsAtMostItsBoundAndDropsTheRest) {
  RecordingEmitter* sparks = Recorder("sparks");
  manager_->AddKind("spark", Kind("sparks", {0, 0, 1}, 0));
  constexpr size_t kBound = CPParticleSystem::kMaxEmissionsPerUpdate;
  struct Case {
    float interval;
    float frame;
    size_t emissions;
  };
  // The first stays within the bound (a frame of 65/128 pays 32 intervals
  // of 1/64 in each update and carries the rest); the second owes 500 emissions; the rest
  // could never pay off what they owe (the accumulator does not shrink by an
  // interval that small, or at all), and an update of them still returns.
  for (const Case& c : {Case{1.0f / 64, 0.5078125f, 32}, Case{0.0001f, 0.05f, kBound},
                        Case{1e-9f, 0.05f, kBound}, Case{0.0f, 0.05f, kBound}, Case{-0.5f, 0.05f, kBound}}) {
    SCOPED_TRACE(c.interval);
    // Each case gets its own system, but all share the one recorder, so emissions are counted as
    // the growth of its log.
    CPSmartPtr<CPParticleSystem> system = new CPParticleSystem(nullptr, {"spark"});
    system->SetInterval(c.interval);
    ASSERT_TRUE(system->Start());
    g_FrameDelta = c.frame;
    // In the first case the second update starts from 1/128 + 65/128 = 33/64. It pays 32 intervals
    // and stops at exactly 1/64, since an amount equal to the interval does not emit.
    for (int update = 1; update <= 2; ++update) {
      const size_t before = sparks->positions.size();
      system->Update();
      ASSERT_EQ(sparks->positions.size() - before, c.emissions) << "update " << update;
      // What is left is at most an interval under way (none without one).
      EXPECT_LE(system->GetAccumulator(), std::max(c.interval, 0.0f));
      EXPECT_GE(system->GetAccumulator(), 0.0f);
      // The age still grows by exactly the frame time.
      EXPECT_NEAR(system->GetAge(), c.frame * static_cast<float>(update), 1e-5f);
    }
  }
}

TEST_F(ParticleSystem, VelocitiesFollowTheSpreadAndTheOwnersTurn) {
  RecordingEmitter* sparks = Recorder("sparks");
  Object owner = Make("owner");
  owner->SetPosition(D3DXVECTOR3(100, 0, 0));
  // A half angle of 0.7853982 (45 degrees) turns the owner 90 degrees about z. A direction along x
  // comes out along y, and one along z is unchanged.
  owner->SetRotation(gfx::D3DXQUATERNION(0, 0, std::sin(0.7853982f), std::cos(0.7853982f)));  // 90 deg about z
  owner->UpdateTransform();
  const struct {
    int32_t spread;
    D3DXVECTOR3 direction;
    D3DXVECTOR3 expected;  // exact along the direction, turned by the owner, for spreads 0, 1, -1
  } cases[] = {{0, {1, 0, 0}, {0, 10, 0}}, {1, {0, 0, 3}, {0, 0, 10}}, {-1, {0, 0, -1}, {0, 0, -10}}};
  for (const auto& c : cases) {
    // Adding under the same name again replaces the table entry, and each system is made after its
    // case's kind is set.
    manager_->AddKind("k", Kind("sparks", c.direction, c.spread));
    CPSmartPtr<CPParticleSystem> system = new CPParticleSystem(owner.Get(), {"k"});
    system->EmitAll();
    const D3DXVECTOR3 v = sparks->velocities.back();
    EXPECT_NEAR(v.x, c.expected.x, 1e-4) << c.spread;
    EXPECT_NEAR(v.y, c.expected.y, 1e-4) << c.spread;
    EXPECT_NEAR(v.z, c.expected.z, 1e-4) << c.spread;
    // Emissions start at the owner's position, x = 100.
    EXPECT_NEAR(sparks->positions.back().x, 100.0f, 1e-4);
  }
  // A wide cone stays within its half angle of the direction.
  manager_->AddKind("cone", Kind("sparks", {0, 0, 1}, 60));
  CPSmartPtr<CPParticleSystem> cone = new CPParticleSystem(nullptr, {"cone"});
  for (int i = 0; i < 50; ++i) cone->EmitAll();
  // A spread of 60 is a cone of 30 degrees either side of the direction. With speed 10, each z
  // component must be at least 10 cos 30 ≈ 8.66, less a little slack. The 50 draws come from the
  // fixed seed.
  for (size_t i = sparks->velocities.size() - 50; i < sparks->velocities.size(); ++i)
    EXPECT_GE(sparks->velocities[i].z, 10.0f * std::cos(30.0f * 0.017453292f) - 1e-3f);
}

TEST_F(ParticleSystem, TwoKindsMakeOneChainAndOnlyTheHeadIsPlaced) {
  RecordingEmitter* sparks = Recorder("sparks");
  RecordingEmitter* smoke = Recorder("smoke");
  manager_->AddKind("a", Kind("sparks", {0, 0, 1}, 0, {1, 1, 1}));
  manager_->AddKind("b", Kind("smoke", {0, 0, 1}, 0, {1, 1, 1}));
  Object owner = Make("owner");
  owner->SetPosition(D3DXVECTOR3(50, 60, 70));
  owner->UpdateTransform();
  CPSmartPtr<CPParticleSystem> system = new CPParticleSystem(owner.Get(), {"a", "b"});
  system->EmitAll();
  // Only the head kind reaches its own emitter as an emission; the second kind rides along as its
  // follow-up.
  ASSERT_EQ(sparks->chains.size(), 1u);
  EXPECT_EQ(sparks->chains[0], (std::vector<std::string>{"smoke"}));
  // Jitter of 1 on each axis lets the head sit up to 1 from the owner's (50, 60, 70), while the
  // follow-up keeps only its own jittered offset.
  EXPECT_NEAR(sparks->positions[0].x, 50.0f, 1.0f);
  EXPECT_NEAR(sparks->followPositions[0].x, 0.0f, 1.0f);  // a bare offset
  // The follow-up starts its particle at the head's place plus its offset.
  ASSERT_EQ(smoke->GetParticles().size(), 1u);
  // z 70 is the head's place, and the tolerance of 2 covers the jitter of both the head and the
  // follow-up.
  EXPECT_NEAR(smoke->GetParticles()[0].position.z, 70.0f, 2.0f);
  EXPECT_TRUE(smoke->IsActive());
  EXPECT_EQ(manager_->GetActiveEmitters().size(), 2u);

  // A clone has the same kinds even when the table has changed since.
  manager_->AddKind("a", Kind("smoke", {1, 0, 0}, 0));
  CPSmartPtr<CPTask> copy;
  system->Clone(&copy);
  auto* cloned = static_cast<CPParticleSystem*>(copy.Get());
  ASSERT_EQ(cloned->GetKinds().size(), 2u);
  EXPECT_EQ(cloned->GetKinds()[0].emitter, "sparks");
  EXPECT_EQ(cloned->GetTaskType(), 1);
}

TEST_F(EffectSpawner, AnUnknownEmitterDrawsOneRandomAndKeepsNothing) {
  SPEffectDesc desc;
  desc.name = "nobody";
  desc.next = std::make_unique<SPEffectDesc>();
  desc.next->name = "also nobody";
  CPSmartPtr<CPObject> attached = new CPGameObject("attached");
  desc.attached = attached;
  // Drawing once from seed 7 and then reseeding lets the next draw after Emit be compared. A
  // different value shows that Emit consumed the random sequence even though no emitter matched.
  win::srand(7);
  const int first = win::rand();
  win::srand(7);
  manager_->Emit(desc);
  // The descriptor's own reference is released so the count below counts only the local pointer. A
  // count of 1 means nothing from the emission held on to the object.
  desc.attached = nullptr;
  EXPECT_NE(win::rand(), first);  // one draw was spent
  EXPECT_TRUE(manager_->GetActiveEmitters().empty());
  EXPECT_EQ(attached->GetRefCount(), 1);  // the emission gave its reference back
}

TEST_F(EffectSpawner, ChainsAreCopiedWithoutValuesOrObjects) {
  SPEffectDesc source;
  SPEffectDesc* at = &source;
  for (int i = 0; i < 3; ++i) {
    at->name = "link" + std::to_string(i);
    at->position = D3DXVECTOR3(float(i), 1, 2);
    at->velocity = D3DXVECTOR3(3, float(i), 4);
    at->acceleration = D3DXVECTOR3(5, 6, float(i));
    at->param1 = i, at->param2 = i + 10, at->param3 = i + 20;
    at->flag1 = true, at->flag2 = i % 2 == 1;
    at->value = 99;
    at->attached = new CPGameObject("x");
    // Only the first two links get a successor, so the chain has three links and a null tail.
    if (i < 2) at->next = std::make_unique<SPEffectDesc>();
    at = at->next.get();
  }
  SPEffectDesc copy;
  // The copy must repeat names, vectors, params and flags link by link. Yet value comes back as 0
  // and attached as empty, even though each source link set them.
  copy.CopyChain(source);
  const SPEffectDesc* a = &source;
  const SPEffectDesc* b = &copy;
  int n = 0;
  for (; a && b; a = a->next.get(), b = b->next.get(), ++n) {
    EXPECT_EQ(b->name, a->name);
    EXPECT_EQ(b->position, a->position);
    EXPECT_EQ(b->velocity, a->velocity);
    EXPECT_EQ(b->acceleration, a->acceleration);
    EXPECT_EQ(b->param1, a->param1);
    EXPECT_EQ(b->param2, a->param2);
    EXPECT_EQ(b->param3, a->param3);
    EXPECT_EQ(b->flag1, a->flag1);
    EXPECT_EQ(b->flag2, a->flag2);
    EXPECT_EQ(b->value, 0);
    EXPECT_FALSE(b->attached);
  }
  EXPECT_EQ(n, 3);
  // Both walks end together, so the copy is neither shorter nor longer than the source.
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
}

TEST_F(EffectSpawner, ClearReachesEveryEmitterAndEmptiesTheActiveList) {
  RecordingEmitter* one = Recorder("one");
  RecordingEmitter* two = Recorder("two");
  // Clear is passed to every registered emitter, active or not.
  manager_->Clear();  // with nothing active
  EXPECT_EQ(one->clears, 1);
  EXPECT_EQ(two->clears, 1);
  SPEffectDesc desc;
  desc.name = "one";
  manager_->Emit(desc);
  EXPECT_TRUE(one->IsActive());
  EXPECT_EQ(one->GetParticles().size(), 1u);
  // Clearing after an emission both empties the emitter's particles and takes it off the active
  // list.
  manager_->Clear();
  EXPECT_EQ(one->clears, 2);
  EXPECT_FALSE(one->IsActive());
  EXPECT_FALSE(one->HasParticles());
  EXPECT_TRUE(manager_->GetActiveEmitters().empty());
}

TEST_F(EffectSpawner, EmittersMoveTheirParticlesAndLeaveTheListWhenEmpty) {
  SPEmitterLook look;
  look.size = 2.0f;
  look.growth = 1.0f;
  look.lifetime = 1.0f;
  look.fade = true;
  manager_->AddEmitter(new CPParticleEmitter("puff", nullptr, look));
  SPEffectDesc desc;
  desc.name = "puff";
  desc.position = D3DXVECTOR3(1, 2, 3);
  desc.velocity = D3DXVECTOR3(0, 0, 4);
  desc.acceleration = D3DXVECTOR3(0, 0, -8);
  manager_->Emit(desc);
  CPParticleEmitter* puff = manager_->GetEmitter("puff");
  g_FrameDelta = 0.5f;
  // One update of 0.5 drops the velocity to 4 - 8·0.5 = 0 before the position moves, so z stays at
  // 3. The size grows by 1·0.5 to 2.5. With fading, half the lifetime gone leaves alpha 127 in the
  // top byte of the colour.
  manager_->Update();
  ASSERT_EQ(puff->GetParticles().size(), 1u);
  const SPEmitterParticle& p = puff->GetParticles()[0];
  EXPECT_FLOAT_EQ(p.position.z, 3.0f);  // velocity 4 - 8 * 0.5 = 0
  EXPECT_FLOAT_EQ(p.size, 2.5f);
  EXPECT_EQ(puff->ColorOf(p) >> 24, 127u);
  // Four corners around the centre, facing the default view (along +y).
  SPVertex v[4];
  uint16_t idx[6];
  ASSERT_EQ(puff->GetVertexCount(), 4);
  // Vertices are numbered from the given base of 100, so the six indices of the quad run from 100
  // to 103.
  puff->WriteVertices(v, idx, 100);
  float cx = 0, cz = 0;
  // All four corners lie in the plane y = 2 of the particle, and their mean is its centre, (1, 3)
  // in x and z.
  for (const SPVertex& c : v) {
    cx += c.x / 4;
    cz += c.z / 4;
    EXPECT_FLOAT_EQ(c.y, 2.0f);
  }
  EXPECT_NEAR(cx, 1.0f, 1e-4);
  EXPECT_NEAR(cz, 3.0f, 1e-4);
  EXPECT_EQ(idx[0], 100);
  EXPECT_EQ(idx[5], 103);
  // Two more updates bring the age to 1.5, past the lifetime of 1. The particle goes, and with it
  // the emitter leaves the active list.
  manager_->Update();
  manager_->Update();
  EXPECT_FALSE(puff->HasParticles());
  EXPECT_FALSE(puff->IsActive());
  EXPECT_TRUE(manager_->GetActiveEmitters().empty());
}

TEST_F(EffectSpawner, ReadsTheEmittersFileAndReportsBadLines) {
  const std::string text =
      "emitter iskra spark.tga particles.fx 0.5 0.1 1.0 1\n"
      "emitter broken spark.tga particles.fx big 0 1 0\n"
      "kind sparks iskra 0 0 1 5 0 0 -9.8 40 0.1 0.1 0.1\n"
      "kind full iskra 0 0 1 5 0 0 0 0 0 0 0 1 2 3 1\n"
      "kind short iskra 0 0 1\n"
      "flame 0.25 -1 sparks full\n"
      "flame 0 -1 sparks\n"
      "wobble 1 2 3\n";
  // Lines are read by their first word. Four lines leave nothing behind: the emitter with a
  // non-number field, the four-field kind, the second flame line and the unknown wobble line. The
  // other lines each add their entry.
  manager_->LoadEmitters(text.data(), text.size());
  EXPECT_EQ(manager_->GetEmitterCount(), 1u);
  ASSERT_NE(manager_->GetEmitter("iskra"), nullptr);
  EXPECT_FLOAT_EQ(manager_->GetEmitter("iskra")->GetLook().lifetime, 1.0f);
  ASSERT_NE(manager_->FindKind("sparks"), nullptr);
  EXPECT_EQ(manager_->FindKind("sparks")->spread, 40);
  ASSERT_NE(manager_->FindKind("full"), nullptr);
  // The longer kind line carries the extra params and flag, here param3 = 3 and flag1 set.
  EXPECT_EQ(manager_->FindKind("full")->param3, 3);
  EXPECT_TRUE(manager_->FindKind("full")->flag1);
  EXPECT_EQ(manager_->FindKind("short"), nullptr);
  EXPECT_EQ(manager_->GetFlameCount(), 1u);
  CPSmartPtr<CPParticleSystemBase> flame = manager_->CloneFlame(0);
  ASSERT_TRUE(flame);
  EXPECT_EQ(static_cast<CPParticleSystem*>(flame.Get())->GetKinds().size(), 2u);
  // A flame line's first number becomes the prototype's interval, and the names after it become
  // its kinds.
  EXPECT_FLOAT_EQ(static_cast<CPParticleSystem*>(flame.Get())->GetInterval(), 0.25f);
  // Indexes past the end or below zero give an empty pointer rather than a prototype.
  EXPECT_FALSE(manager_->CloneFlame(1));
  EXPECT_FALSE(manager_->CloneFlame(-1));
}

TEST_F(EffectSpawner, TheDemoFileNamesTheRacingEmitters) {
  testsupport::TempFolder folder;
  // The repository's data file is read whole and written into the temporary folder, where Start is
  // expected to find it under Data.
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/Launcher/Data/emitters.dat", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ASSERT_FALSE(bytes.str().empty());
  folder.Write("Data/emitters.dat", bytes.str());
  ASSERT_TRUE(manager_->Start());
  // Each of these names must resolve to an emitter after Start.
  for (const char* name : {"iskra", "iskra3blue", "gilze", "smoke3car", "wall", "pil_", "firethrower"})
    EXPECT_NE(manager_->GetEmitter(name), nullptr) << name;
  EXPECT_GE(manager_->GetFlameCount(), 1u);
  CPSmartPtr<CPParticleSystemBase> flame = manager_->CloneFlame(0);
  ASSERT_TRUE(flame);
  EXPECT_EQ(static_cast<CPParticleSystem*>(flame.Get())->GetKinds().size(), 2u);
}

TEST_F(FlameStart, APendingFlameAddsARunningFlameChild) {
  // A kernel exists for the length of the test so the flame's task can be started; its tasks are
  // killed before it goes out of scope.
  CPKernel kernel;
  Recorder("fire");
  manager_->AddKind("fire", Kind("fire", {0, 0, 1}, 20));
  CPSmartPtr<CPParticleSystem> prototype = new CPParticleSystem(nullptr, {"fire"});
  prototype->SetInterval(0.1f);
  manager_->AddFlame(prototype);
  // Adding a flame prototype makes this manager the global flame source.
  EXPECT_EQ(g_pFlameSource, manager_.Get());

  Object car = Make("car");
  car->flameType = 0;
  // Type 0 picks the first prototype. The started child is named flame and draws particles, and
  // its system runs at priority 200 with the child as owner. The object's flameType then resets to
  // -1.
  car->StartFlame(false);
  ASSERT_EQ(car->children.size(), 1u);
  const Object flame = car->children[0];
  EXPECT_EQ(flame->name, "flame");
  EXPECT_EQ(flame->kind, RENDER_PART_PARTICLES);
  auto* system = dynamic_cast<CPParticleSystem*>(flame->GetParticleSystem());
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->IsRunning());
  EXPECT_EQ(system->GetPriority(), 200);
  EXPECT_EQ(system->GetOwner(), flame.Get());
  EXPECT_EQ(car->flameType, -1);

  // A type outside the prototypes starts no flame.
  Object other = Make("other");
  // Type 5 has no prototype, yet the type is still reset.
  other->flameType = 5;
  other->StartFlame(false);
  EXPECT_TRUE(other->children.empty());
  EXPECT_EQ(other->flameType, -1);
  kernel.KillAllTasks();
}

}  // namespace
