// The particles manager over an offscreen renderer: the particles file, Emit
// by kind name, the frame pass that queues kinds into the renderer's frame
// block, Clear, its place in the kernel's pass, and particles drawn.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PParticlesManager.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

using gfx::D3DCOLOR;
using gfx::D3DXVECTOR3;
using rendertest::CopyDemoFiles;
using rendertest::ResetForDrawing;
using rendertest::RunningRenderer;
using rendertest::SolidTga;
using rendertest::SourceData;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Colours are ARGB words with alpha in the top byte; the same values go into the solid textures
// written in SetUp and come back from Pixel, whose alpha is forced to 0xFF.
constexpr D3DCOLOR kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// Takes its arguments as position, size, lifetime, fade, velocity, growth, not in field order; the
// defaults make a particle that fades, stands still and keeps its size, so most calls give only
// the first three.
SPParticleEmission Emission(D3DXVECTOR3 position, float size, float lifetime, float fade = 1.0f,
                            D3DXVECTOR3 velocity = {0, 0, 0}, float growth = 0.0f) {
  SPParticleEmission e;
  e.position = position;
  e.velocity = velocity;
  e.size = size;
  e.growth = growth;
  e.lifetime = lifetime;
  e.fade = fade;
  return e;
}

// Each test gets a kSize-square offscreen renderer over a temporary data folder with the demo
// effects and textures plus three solid 4x4 ones, and a manager that is created but not started,
// so a test writes particles.dat before calling Start.
class ParticlesManager : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    ResetForDrawing(kSize);
    CopyDemoFiles(folder_, {"simple.fx", "error.fx", "interface.fx", "particles.fx"},
                  {"error.tga", "star.tga", "spark.tga", "smoke.tga"});
    folder_.Write("Data/Textures/white.tga", SolidTga(4, 4, kWhite));
    folder_.Write("Data/Textures/red.tga", SolidTga(4, 4, kRed));
    folder_.Write("Data/Textures/green.tga", SolidTga(4, 4, kGreen));
    // An ASSERT that fails in SetUp keeps the test body from running, so no test body starts
    // without a running renderer.
    ASSERT_TRUE(renderer_.Start());
    particles_ = new CPParticlesManager();
  }

  void TearDown() override {
    // The manager's reference is dropped while the renderer is still running, before it stops.
    particles_ = nullptr;
    renderer_.Stop();
  }

  // Runs the collector, which reclaims objects whose last smart pointer is gone; tests call it
  // before checking that a global has been cleared.
  static void Collect() { RunningRenderer::Collect(); }

  void WriteParticles(const std::string& text) {
    folder_.Write("Data/particles.dat", text);
    // The path cache is cleared after each write so the next Start resolves Data/particles.dat
    // afresh; the reread test writes the file a second time and starts again.
    win::ClearPathCache();
  }

  // Start with what it logged.
  bool Start(std::string* log = nullptr) {
    // Only the manager's Start runs while stderr is captured, so the text returned holds just its
    // own reports; with no log pointer the text is dropped.
    testing::internal::CaptureStderr();
    const bool started = particles_->Start();
    const std::string logged = testing::internal::GetCapturedStderr();
    if (log) *log = logged;
    return started;
  }

  static std::string TextureOf(const CPParticlesObject* object) {
    // Stage 0 is the single texture a kind's material holds; a material without one gives the
    // empty string.
    CPTexture* texture = object->GetMaterial()->GetTextureBlock()->GetTexture(0);
    return texture ? texture->GetName() : "";
  }

  // One pass as the kernel runs it: the particles, then the renderer.
  void Frame(float dt) {
    // The delta is published before Update because the particles move and age by it, so a velocity
    // of 2 at 0.125 moves 0.25; the counter advances only after the renderer, so both run on the
    // same frame number.
    g_FrameDelta = dt;
    particles_->Update();
    render_->Update();
    ++g_FrameCounter;
  }

  std::vector<size_t> ActiveSizes() const {
    std::vector<size_t> sizes;
    // Sizes come in the order of GetActiveObjects, which lists each kind once, by first emission.
    for (const auto& object : particles_->GetActiveObjects()) sizes.push_back(object->GetParticles().size());
    return sizes;
  }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    gfx::UINT w = 0, h = 0;
    EXPECT_EQ(render_->GetDevice()->ReadBackBuffer(&pixels, &w, &h), gfx::D3D_OK);
    // The back buffer is row-major with kSize pixels to a row, so (16, 16) reads index 16 × 64 +
    // 16 = 1040; at throws if the read-back is smaller, and the alpha byte is forced to 0xFF so
    // only the colour is compared.
    return pixels.at(static_cast<size_t>(y * kSize + x)) | 0xFF000000;
  }

  testsupport::TempFolder folder_;
  RunningRenderer renderer_;
  // These references alias the renderer's own members, so setting render_ to null drops the
  // renderer's pointer itself; they are declared after renderer_ so it is built before they bind.
  CPSmartPtr<CPRender>& render_ = renderer_.render;
  std::unique_ptr<CPMaterialManager>& materials_ = renderer_.materials;
  CPSmartPtr<CPParticlesManager> particles_;
};

TEST_F(ParticlesManager, IsTheLevelKindOfTaskReachableThroughItsGlobal) {
  // Creating the manager makes it the global; the kind table's bucket count is checked as it
  // stands.
  EXPECT_EQ(g_pParticles, particles_.Get());
  EXPECT_EQ(particles_->GetDescription(), "CPParticlesManager");
  EXPECT_EQ(particles_->GetTaskType(), 1);
  EXPECT_EQ(particles_->GetPriority(), CPTask::kDefaultPriority);
  EXPECT_EQ(particles_->GetKinds().BucketCount(), 193u);
  // The global reads null once the fixture's last reference is dropped and the collector has run.
  particles_ = nullptr;
  Collect();
  EXPECT_EQ(g_pParticles, nullptr);
}

TEST_F(ParticlesManager, ReadsOneKindPerLineWithItsTextureAndEffectOnLayer12) {
  // The text covers the reader's rules: a line starting with // is skipped, words after the effect
  // are ignored, quotes let a name hold a blank, and the CR of a CRLF ending does not reach the
  // effect name, which still reads particles.fx.
  WriteParticles(
      "// kinds\n"
      "rocket spark.tga particles.fx\n"
      "rocket2 star.tga particles.fx and words that are ignored\n"
      "\"gib 1\" smoke.tga particles.fx\r\n");
  std::string log;
  ASSERT_TRUE(Start(&log));
  EXPECT_THAT(log, IsEmpty());
  EXPECT_TRUE(particles_->IsRunning());
  EXPECT_EQ(particles_->GetKinds().Size(), 3u);

  const struct {
    const char* kind;
    const char* texture;
  } expected[] = {{"rocket", "spark.tga"}, {"rocket2", "star.tga"}, {"gib 1", "smoke.tga"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.kind);
    CPParticlesObject* object = particles_->GetKind(e.kind);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->GetMaterial());
    // Each kind gets a material on layer 12 with exactly one texture stage.
    EXPECT_EQ(object->GetMaterial()->GetLayer(), 12);
    EXPECT_EQ(object->GetMaterial()->GetEffect()->GetName(), "particles.fx");
    EXPECT_NE(object->GetMaterial()->GetEffect()->GetD3DXEffect(), nullptr);
    EXPECT_EQ(object->GetMaterial()->GetTextureBlock()->GetCount(), 1);
    EXPECT_EQ(TextureOf(object), e.texture);
    // A freshly read kind holds no particles until something emits it.
    EXPECT_FALSE(object->HasParticles());
  }
  // Kinds of the same texture and effect share one material.
  WriteParticles("a spark.tga particles.fx\nb spark.tga particles.fx\n");
  // Assigning a new manager releases the fixture's reference to the first one; the new one reads
  // the rewritten file on Start.
  particles_ = new CPParticlesManager();
  ASSERT_TRUE(Start());
  // Two kinds naming the same texture and effect share one material but remain separate objects,
  // each with its own particles.
  EXPECT_EQ(particles_->GetKind("a")->GetMaterial(), particles_->GetKind("b")->GetMaterial());
  EXPECT_NE(particles_->GetKind("a"), particles_->GetKind("b"));
}

TEST_F(ParticlesManager, TheDemoFileDefinesTheKindsTheGameEmits) {
  // The file comes from the program's own data, so the kinds the game emits by name must stay
  // defined there with an effect that loads.
  WriteParticles(SourceData("particles.dat"));
  std::string log;
  ASSERT_TRUE(Start(&log));
  EXPECT_THAT(log, IsEmpty());
  for (const char* kind : {"gib1", "rocket", "rocket2"}) {
    SCOPED_TRACE(kind);
    CPParticlesObject* object = particles_->GetKind(kind);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetMaterial()->GetEffect()->GetName(), "particles.fx");
    EXPECT_NE(object->GetMaterial()->GetEffect()->GetD3DXEffect(), nullptr);
    EXPECT_NE(TextureOf(object), "error.tga");
  }
}

TEST_F(ParticlesManager, IncompleteLinesAreReportedAndTakeTheDefaultTextureAndEffect) {
  WriteParticles(
      "lonely\n"
      "noeffect red.tga\n"
      "two  red.tga particles.fx\n"
      "fine red.tga particles.fx\n");
  std::string log;
  ASSERT_TRUE(Start(&log));
  // Each incomplete line is reported with its whole text in quotes, and reading goes on to the
  // next line.
  EXPECT_THAT(log, HasSubstr("\"lonely\""));
  EXPECT_THAT(log, HasSubstr("\"noeffect red.tga\""));
  // Two blanks make an empty texture field; the texture lands third.
  EXPECT_THAT(log, HasSubstr("\"two  red.tga particles.fx\""));
  // A complete line is not reported.
  EXPECT_THAT(log, ::testing::Not(HasSubstr("\"fine")));
  // All four lines make kinds, the incomplete ones included.
  EXPECT_EQ(particles_->GetKinds().Size(), 4u);

  for (const char* kind : {"lonely", "noeffect", "two"}) {
    SCOPED_TRACE(kind);
    CPParticlesObject* object = particles_->GetKind(kind);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->GetMaterial());
    EXPECT_EQ(object->GetMaterial()->GetLayer(), 12);
    // The caches' stand-ins: an effect that draws, a texture with a picture.
    EXPECT_NE(object->GetMaterial()->GetEffect()->GetD3DXEffect(), nullptr);
    EXPECT_NE(object->GetMaterial()->GetTextureBlock()->GetTexture(0), nullptr);
  }
  // A line without an effect keeps the texture it names; only the effect is defaulted.
  EXPECT_EQ(TextureOf(particles_->GetKind("noeffect")), "red.tga");

  // Such a kind still takes particles.
  particles_->Emit("lonely", Emission({0, 0, 0}, 1, 1));
  EXPECT_EQ(particles_->GetActiveObjects().size(), 1u);
}

TEST_F(ParticlesManager, AMissingFileIsReportedTheTaskRefusedAndEveryEmitIgnored) {
  std::string log;
  // A missing file makes Start fail and the log name the backslashed path; the manager then has no
  // kinds, so Emit finds nothing and lists nothing.
  EXPECT_FALSE(Start(&log));
  EXPECT_THAT(log, HasSubstr("Data\\particles.dat"));
  EXPECT_FALSE(particles_->IsRunning());
  EXPECT_EQ(particles_->GetKinds().Size(), 0u);
  particles_->Emit("rocket", Emission({0, 0, 0}, 1, 1));
  EXPECT_THAT(particles_->GetActiveObjects(), IsEmpty());

  CPKernel kernel;
  testing::internal::CaptureStderr();
  // AddTask fails as Start does and the manager is never listed; the report on stderr is captured
  // and dropped so it stays out of the test output.
  EXPECT_FALSE(kernel.AddTask(particles_));
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(kernel.GetActiveTasks(), IsEmpty());
}

TEST_F(ParticlesManager, AnEmptyFileGivesNoKindsButTheTaskRuns) {
  // Unlike a missing file, an empty one reads without error: Start succeeds with no kinds.
  WriteParticles("");
  EXPECT_TRUE(Start());
  EXPECT_EQ(particles_->GetKinds().Size(), 0u);
}

TEST_F(ParticlesManager, EmitCopiesTheEmissionAndIgnoresUnknownKindsSilently) {
  WriteParticles("spark spark.tga particles.fx\n");
  ASSERT_TRUE(Start());

  // Unknown names, a name differing only in case and the empty name are all ignored without a
  // report.
  testing::internal::CaptureStderr();
  particles_->Emit("nothing", Emission({0, 0, 0}, 1, 1));
  particles_->Emit("Spark", Emission({0, 0, 0}, 1, 1));  // names are case-sensitive
  particles_->Emit("", Emission({0, 0, 0}, 1, 1));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty());
  EXPECT_THAT(particles_->GetActiveObjects(), IsEmpty());

  // Every field gets a distinct value, so a swap between position and velocity or between size and
  // growth would show.
  particles_->Emit("spark", Emission({1, 2, 3}, 0.5f, 2.0f, 1.0f, {4, 5, 6}, -0.25f));
  ASSERT_EQ(particles_->GetActiveObjects().size(), 1u);
  const SPParticle& p = particles_->GetKind("spark")->GetParticles()[0];
  EXPECT_EQ(p.position, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(p.velocity, D3DXVECTOR3(4, 5, 6));
  EXPECT_EQ(p.size, 0.5f);
  EXPECT_EQ(p.growth, -0.25f);
  EXPECT_EQ(p.lifetime, 2.0f);
  // The age starts at 0 whatever the emission, and the float fade of 1.0 becomes the integer flag
  // 1.
  EXPECT_EQ(p.age, 0.0f);
  EXPECT_EQ(p.fade, 1);
}

TEST_F(ParticlesManager, OnlyAFadeOfExactlyZeroKeepsAParticleOpaque) {
  WriteParticles("spark spark.tga particles.fx\n");
  ASSERT_TRUE(Start());
  // -0.0 compares equal to 0.0, so it keeps a particle opaque too; a tiny positive, a negative and
  // NaN, which equals nothing, all set the flag.
  const float fades[] = {0.0f, -0.0f, 1.0f, 1e-30f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
  for (float fade : fades) particles_->Emit("spark", Emission({0, 0, 0}, 1, 1, fade));
  std::vector<int> flags;
  for (const SPParticle& p : particles_->GetKind("spark")->GetParticles()) flags.push_back(p.fade);
  EXPECT_THAT(flags, ::testing::ElementsAre(0, 0, 1, 1, 1, 1));

  // An opaque particle stays opaque white until it is removed.
  particles_->Clear();
  particles_->Emit("spark", Emission({0, 0, 0}, 1, 0.5f, 0.0f));
  // Ages 0.125 .. 0.625: an age equal to the lifetime is not past it.
  for (int frame = 0; frame < 5; ++frame) {
    Frame(0.125f);
    ASSERT_TRUE(particles_->GetKind("spark")->HasParticles()) << frame;
    EXPECT_EQ(CPParticlesObject::ColorOf(particles_->GetKind("spark")->GetParticles()[0]), 0xFFFFFFFFu);
  }
  // The sixth update starts from age 0.625, past the lifetime of 0.5, so the particle is removed
  // before it is aged again.
  Frame(0.125f);
  EXPECT_FALSE(particles_->GetKind("spark")->HasParticles());
}

TEST_F(ParticlesManager, AHundredEmissionsListTheKindOnceInTheOrderOfFirstUse) {
  WriteParticles("a spark.tga particles.fx\nb smoke.tga particles.fx\n");
  ASSERT_TRUE(Start());
  // Kind b is emitted first and a a hundred times after; the second emission of b must neither
  // list it again nor move it.
  particles_->Emit("b", Emission({0, 0, 0}, 1, 1));
  for (int i = 0; i < 100; ++i) particles_->Emit("a", Emission({0, 0, 0}, 1, 1));
  particles_->Emit("b", Emission({0, 0, 0}, 1, 1));
  ASSERT_EQ(particles_->GetActiveObjects().size(), 2u);
  EXPECT_EQ(particles_->GetActiveObjects()[0], particles_->GetKind("b"));
  EXPECT_EQ(particles_->GetActiveObjects()[1], particles_->GetKind("a"));
  // In list order, b holds its two particles and a its hundred.
  EXPECT_EQ(ActiveSizes(), (std::vector<size_t>{2, 100}));
}

TEST_F(ParticlesManager, ClearRemovesEveryParticleAndTheNextEmitListsTheKindAgain) {
  WriteParticles("a spark.tga particles.fx\nb smoke.tga particles.fx\n");
  ASSERT_TRUE(Start());
  particles_->Emit("a", Emission({0, 0, 0}, 1, 5));
  particles_->Emit("b", Emission({0, 0, 0}, 1, 5));
  Frame(0.1f);
  // Clear is called after a full pass, so the kinds have already been queued and aged once.
  particles_->Clear();
  EXPECT_THAT(particles_->GetActiveObjects(), IsEmpty());
  EXPECT_FALSE(particles_->GetKind("a")->HasParticles());
  EXPECT_FALSE(particles_->GetKind("b")->HasParticles());
  // The next pass queues nothing.
  particles_->Update();
  EXPECT_EQ(render_->GetRenderBlock()->GetFrameBlockCount(), 0u);
  particles_->Clear();  // twice is harmless

  // Clear emptied the list, so the next Emit lists the kind again as a first use.
  particles_->Emit("b", Emission({0, 0, 0}, 1, 5));
  ASSERT_EQ(particles_->GetActiveObjects().size(), 1u);
  EXPECT_EQ(particles_->GetActiveObjects()[0], particles_->GetKind("b"));
}

TEST_F(ParticlesManager, EachPassQueuesTheKindsWithParticlesAndDropsTheEmptyOnes) {
  // The two kinds use different textures, so each has a material and frame block of its own.
  WriteParticles("short red.tga particles.fx\nlong green.tga particles.fx\n");
  ASSERT_TRUE(Start());
  CPParticlesObject* shortKind = particles_->GetKind("short");
  CPParticlesObject* longKind = particles_->GetKind("long");
  CPRenderBlock* block = render_->GetRenderBlock().Get();

  // Lifetime 0.3 at frames of 0.125: drawn with ages 0.125, 0.25, 0.375,
  // then gone in the fourth update.
  particles_->Emit("short", Emission({0, 0, 0}, 1, 0.3f));
  particles_->Emit("long", Emission({0, 0, 0}, 1, 10));
  particles_->Emit("long", Emission({0, 0, 0}, 1, 10));
  for (int frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    g_FrameDelta = 0.125f;
    particles_->Update();
    EXPECT_FLOAT_EQ(shortKind->GetParticles()[0].age, 0.125f * static_cast<float>(frame));
    ASSERT_NE(block->GetFrameBlock(shortKind->GetMaterial().Get()), nullptr);
    // Each particle adds six indices, the two triangles of its square: one short particle gives 6,
    // the two long ones 12.
    EXPECT_EQ(block->GetFrameBlock(shortKind->GetMaterial().Get())->indexCount, 6);
    EXPECT_EQ(block->GetFrameBlock(longKind->GetMaterial().Get())->indexCount, 12);
    // Queued as the object alone.
    EXPECT_EQ(block->GetFrameBlock(longKind->GetMaterial().Get())->GetParts().size(), 1u);
    render_->Update();
    ++g_FrameCounter;
  }
  g_FrameDelta = 0.125f;
  particles_->Update();
  EXPECT_FALSE(shortKind->HasParticles());
  // The emptied kind writes no vertices, queues no frame block and leaves the active list, while
  // long, with lifetime 10, stays.
  EXPECT_EQ(shortKind->GetVertexCount(), 0);
  EXPECT_EQ(block->GetFrameBlock(shortKind->GetMaterial().Get()), nullptr);
  ASSERT_EQ(particles_->GetActiveObjects().size(), 1u);
  EXPECT_EQ(particles_->GetActiveObjects()[0], longKind);
}

TEST_F(ParticlesManager, WithoutARendererParticlesStillMoveAndExpire) {
  WriteParticles("a spark.tga particles.fx\n");
  ASSERT_TRUE(Start());
  // Stopping the renderer, clearing render_, which is renderer_'s own pointer, and then collecting
  // leaves no renderer behind the global.
  render_->Stop();
  render_ = nullptr;
  Collect();
  ASSERT_EQ(g_pRender, nullptr);
  particles_->Emit("a", Emission({0, 0, 0}, 1, 0.1f, 1.0f, {2, 0, 0}));
  // Velocity 2 over 0.125 moves x to 0.25 and ages the particle to 0.125; the second update starts
  // past the lifetime of 0.1, removes it and drops the kind from the list.
  g_FrameDelta = 0.125f;
  particles_->Update();
  EXPECT_FLOAT_EQ(particles_->GetKind("a")->GetParticles()[0].position.x, 0.25f);
  particles_->Update();
  EXPECT_THAT(particles_->GetActiveObjects(), IsEmpty());
}

TEST_F(ParticlesManager, AKindReadAgainTakesTheNewLineWhileTheOldObjectFliesOutItsParticles) {
  WriteParticles("k red.tga particles.fx\n");
  ASSERT_TRUE(Start());
  // Holding the first object in a smart pointer keeps it alive after the kind table lets it go.
  CPSmartPtr<CPParticlesObject> first = particles_->GetKind("k");
  particles_->Emit("k", Emission({0, 0, 0}, 1, 0.2f));

  // The file read again (a second Start is refused as a task, but reads).
  WriteParticles("k green.tga particles.fx\nk white.tga particles.fx\n");
  // Where a name repeats, the later line wins, so k ends up with white.tga and the table still
  // holds one kind.
  EXPECT_FALSE(Start());
  CPParticlesObject* second = particles_->GetKind("k");
  ASSERT_NE(second, first.Get());
  EXPECT_EQ(TextureOf(second), "white.tga");
  EXPECT_EQ(particles_->GetKinds().Size(), 1u);

  particles_->Emit("k", Emission({0, 0, 0}, 1, 10));
  // The old object stays listed while its particle lives, next to the new one, so two objects are
  // active for one name.
  EXPECT_EQ(particles_->GetActiveObjects().size(), 2u);
  EXPECT_EQ(first->GetParticles().size(), 1u);
  EXPECT_EQ(second->GetParticles().size(), 1u);

  // The first object's particle is still moved and queued, then expires.
  CPRenderBlock* block = render_->GetRenderBlock().Get();
  g_FrameDelta = 0.125f;
  particles_->Update();
  EXPECT_NE(block->GetFrameBlock(first->GetMaterial().Get()), nullptr);
  // No renderer frame runs between these updates, so the block is emptied by hand before the next
  // ones.
  block->Clear();
  // Lifetime 0.2: the first update aged the particle to 0.125, this one takes it to 0.25, and the
  // next starts past 0.2 and removes it.
  particles_->Update();
  particles_->Update();
  EXPECT_FALSE(first->HasParticles());
  ASSERT_EQ(particles_->GetActiveObjects().size(), 1u);
  EXPECT_EQ(particles_->GetActiveObjects()[0], second);
}

// The renderer's frame as a task at its place in the pass (the renderer of
// the fixture is started already).
class FrameTask : public CPTask {
 public:
  int GetSize() const override { return 24; }
  std::string GetDescription() const override { return "FrameTask"; }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  // Runs the global renderer's frame, so it draws whatever the particles queued earlier in the
  // same pass.
  void Update() override { g_pRender->Update(); }
};

// A task that emits at the weapons system's place in the pass.
class EmitterTask : public CPTask {
 public:
  int GetSize() const override { return 24; }
  std::string GetDescription() const override { return "EmitterTask"; }
  int32_t GetTaskType() const override { return TASK_LEVEL; }
  void Update() override {
    // Emits one opaque white particle of size 8 at the centre of the view when the flag is set,
    // then clears the flag so later passes emit nothing.
    if (emit) g_pParticles->Emit("white", Emission({32, 32, 0.5f}, 8, 10, 0.0f));
    emit = false;
  }
  bool emit = false;
};

class ParticlesDrawn : public ParticlesManager {
 protected:
  void SetUp() override {
    ParticlesManager::SetUp();
    WriteParticles(
        "white white.tga particles.fx\n"
        "red red.tga particles.fx\n"
        "glow star.tga particles.fx\n");
    ASSERT_TRUE(Start());
    // The particles' layer sees the world in screen pixels, y down.
    CPSmartPtr<CPBaseCamera> camera = new CPBaseCamera();
    gfx::D3DXMATRIX pixels;
    // Left 0, right kSize, bottom kSize, top 0: x runs right and y down in pixels, and z 0.5 lies
    // inside the 0 to 1 depth range.
    gfx::D3DXMatrixOrthoOffCenterLH(&pixels, 0, kSize, kSize, 0, 0, 1);
    camera->SetViewMatrix(pixels);
    render_->AddToLayer(CPParticlesManager::kMaterialLayer, camera);
    // The renderer draws its frame block from its second frame on.
    Frame(0.0f);
  }
};

TEST_F(ParticlesDrawn, SquaresShowTheirTexturesAddedAndFadedByAge) {
  // The white square's half-width is its size, 8, so it spans 8 to 24; red fades over lifetime 1;
  // the two glows share a centre, one shrinking by 16 per second.
  particles_->Emit("white", Emission({16, 16, 0.5f}, 8, 10, 0.0f));
  particles_->Emit("red", Emission({48, 16, 0.5f}, 8, 1.0f, 1.0f));
  particles_->Emit("glow", Emission({32, 48, 0.5f}, 4, 10, 0.0f, {0, 0, 0}, -16.0f));
  particles_->Emit("glow", Emission({32, 48, 0.5f}, 4, 10, 0.0f, {0, 0, 0}, 0.0f));
  Frame(0.25f);
  Frame(0.25f);  // the red one is half its life old: alpha 128

  // One draw call per kind holding particles, three here, and 4 particles × 6 indices = 24.
  EXPECT_EQ(render_->GetDrawCalls(), 3);
  EXPECT_EQ(render_->GetIndicesDrawn(), 24);
  // The white square covers 8 .. 24 in both directions.
  EXPECT_EQ(Pixel(16, 16), kWhite);
  EXPECT_EQ(Pixel(9, 9), kWhite);
  EXPECT_EQ(Pixel(23, 23), kWhite);
  EXPECT_EQ(Pixel(6, 16), 0xFF000000u);
  EXPECT_EQ(Pixel(26, 16), 0xFF000000u);
  // The fading red one at half strength.
  const D3DCOLOR red = Pixel(48, 16);
  // The red texture is added at alpha 128, so its red channel lands near 128 and green and blue
  // stay 0.
  EXPECT_NEAR(static_cast<int>((red >> 16) & 0xFF), 128, 2);
  EXPECT_EQ(red & 0xFFFF, 0u);
  // The glow that shrank through 0 (size 4 - 16 x 0.5 = -4) is drawn
  // turned over, not culled, and adds onto the one of size 4 under it:
  // their centre is brighter than the texture's own (250, 255, 255) at
  // alpha 233.
  const D3DCOLOR centre = Pixel(32, 48);
  EXPECT_EQ(centre, kWhite);
  // (32, 38) lies outside the glows, which span 44 to 52 in y, so it stays black.
  EXPECT_EQ(Pixel(32, 38), 0xFF000000u);

  // Drawn a last time past its lifetime, transparent; then gone. Cleared,
  // everything is.
  Frame(0.75f);
  EXPECT_EQ(particles_->GetKind("red")->GetParticles().size(), 1u);
  EXPECT_EQ(Pixel(48, 16), 0xFF000000u);
  EXPECT_EQ(Pixel(16, 16), kWhite);
  // This update starts past the lifetime and removes the red particle; white, aged 1.5 of 10,
  // keeps drawing until Clear.
  Frame(0.25f);
  EXPECT_EQ(particles_->GetKind("red")->GetParticles().size(), 0u);
  EXPECT_EQ(Pixel(48, 16), 0xFF000000u);
  particles_->Clear();
  Frame(0.25f);
  // After Clear nothing is queued, so the renderer makes no draw calls and the buffer stays black.
  EXPECT_EQ(render_->GetDrawCalls(), 0);
  EXPECT_EQ(Pixel(16, 16), 0xFF000000u);
}

TEST_F(ParticlesDrawn, AParticleEmittedInAPassIsAgedOnceAndDrawnInThatPass) {
  CPKernel kernel;
  CPSmartPtr<EmitterTask> emitter = new EmitterTask();
  // Priorities order the kernel's list: the emitter first, the manager at its own priority, the
  // renderer's frame last, as the front and back checks confirm.
  emitter->SetPriority(150);
  CPSmartPtr<FrameTask> frame = new FrameTask();
  frame->SetPriority(CPRender::kPriority);
  // The kernel starts what it lists: a fresh manager, as the game adds it.
  particles_ = new CPParticlesManager();
  particles_->SetPriority(CPParticlesManager::kPriority);
  ASSERT_TRUE(kernel.AddTask(frame));
  ASSERT_TRUE(kernel.AddTask(particles_));
  ASSERT_TRUE(kernel.AddTask(emitter));
  EXPECT_EQ(kernel.GetActiveTasks().front(), emitter);
  EXPECT_EQ(kernel.GetActiveTasks().back(), frame);

  // In one pass the emitter adds a particle, the manager ages it by 0.0625 and queues it, and the
  // renderer draws it; the size-8 square spans 24 to 40, so (20, 32) stays black.
  g_FrameDelta = 0.0625f;
  emitter->emit = true;
  ASSERT_TRUE(kernel.RunPass());
  // The emitter reaches the manager through g_pParticles, and the particle found on particles_
  // shows the global names this fresh manager.
  ASSERT_EQ(particles_->GetKind("white")->GetParticles().size(), 1u);
  EXPECT_EQ(particles_->GetKind("white")->GetParticles()[0].age, 0.0625f);
  EXPECT_EQ(Pixel(32, 32), kWhite);
  EXPECT_EQ(Pixel(20, 32), 0xFF000000u);

  kernel.KillAllTasks();
  kernel.RunPass();
}

}  // namespace
