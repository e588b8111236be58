// The launcher's particle emitters filed into a frame block under their
// material, four corners and six indices per particle, and drawn by the
// launcher's frame.
#include <gtest/gtest.h>

#include "engine/render/PIVBlock.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PParticleEmitter.h"
#include "engine/scene/PParticlesManager.h"
#include "engine/scene/PSprite.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace {

class EmitterFrameBlock : public rendertest::ResourceTest {};

TEST_F(EmitterFrameBlock, AnEmitterIsFiledUnderItsMaterialAndOneWithoutIsSkipped) {
  CPSmartPtr<CPRenderBlock> block = new CPRenderBlock();
  ASSERT_TRUE(block->IsLauncherForm());
  CPSmartPtr<CPMaterial> material = new CPMaterial(12, nullptr, nullptr);
  CPSmartPtr<CPParticleEmitter> sparks = new CPParticleEmitter("sparks", material, SPEmitterLook{});
  SPEmission emission;
  sparks->AddEmission(emission);
  sparks->AddEmission(emission);
  block->AddRenderPart(sparks.Get());
  block->AddRenderPart(new CPParticleEmitter("bare", nullptr, SPEmitterLook{}));
  CPIVBlock* filed = block->GetFrameBlock(material.Get());
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(filed->GetRenderParts().size(), 1u);
  EXPECT_EQ(filed->vertexCount, 8);
  EXPECT_EQ(filed->indexCount, 12);
  EXPECT_EQ(block->GetFrameBlockCount(), 1u);
  block = nullptr;
  material = nullptr;
  sparks = nullptr;
}

}  // namespace

namespace {

using namespace gfx;

// A burst of the effect spawner drawn by the launcher's frame: the emitter
// files its particles into the frame block, the frame draws them where they
// are, and they are gone once their life is over.
class EffectSpawnerFrame : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    rendertest::ResetForDrawing(kSize);
    SetProgram(EProgram::Launcher);
    rendertest::CopyDemoFiles(folder_, {"simple.fx", "error.fx", "particles.fx"}, {"error.tga"});
    folder_.Write("Data/Textures/white.tga", rendertest::SolidTga(4, 4, 0xFFFFFFFF));
    ASSERT_TRUE(renderer_.Start());
    manager_ = new CPParticlesManager();
    const std::string emitters = "emitter burst white.tga particles.fx 0.5 0 1.0 0\n";
    manager_->LoadEmitters(emitters.data(), emitters.size());
    ASSERT_NE(manager_->GetEmitter("burst"), nullptr);
    camera_ = new CPPerspectiveCamera();
    rendertest::Aim(*camera_, D3DXVECTOR3(0, -10, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 0.5f, 1.0f, 100.0f);
    renderer_.render->AddToLayer(10, camera_);
    g_pCurrentCamera = camera_.Get();
  }
  void TearDown() override {
    g_pCurrentCamera = nullptr;
    camera_ = nullptr;
    manager_ = nullptr;
    renderer_.Stop();
    SetProgram(EProgram::Game);
  }

  // The spawner's pass, then the renderer's.
  void Frame(float seconds) {
    g_FrameDelta = seconds;
    manager_->Update();
    renderer_.render->Update();
    ++g_FrameCounter;
  }
  D3DCOLOR Pixel(const D3DXVECTOR3& world) {
    D3DXVECTOR3 screen;
    renderer_.render->WorldToScreen(&screen, &world);
    return Pixel(static_cast<int>(screen.x), static_cast<int>(screen.y));
  }
  D3DCOLOR Pixel(int x, int y) { return renderer_.Pixel(x, y) & 0xFFFFFF; }

  testsupport::TempFolder folder_;
  rendertest::RunningRenderer renderer_;
  CPSmartPtr<CPParticlesManager> manager_;
  CPSmartPtr<CPPerspectiveCamera> camera_;
};

TEST_F(EffectSpawnerFrame, ABurstIsSeenAtItsPlaceAndIsGoneAfterItsLife) {
  const D3DXVECTOR3 at(1.2f, 0, 0.8f);
  SPEffectDesc desc;
  desc.name = "burst";
  desc.position = at;
  for (int i = 0; i < 3; ++i) manager_->Emit(desc);
  Frame(0.1f);
  EXPECT_EQ(Pixel(at), 0xFFFFFFu);
  // Left of the middle and low: nothing there.
  EXPECT_EQ(Pixel(D3DXVECTOR3(-1.2f, 0, -0.8f)), 0u);
  EXPECT_EQ(Pixel(2, 2), 0u);
  Frame(0.5f);
  EXPECT_EQ(Pixel(at), 0xFFFFFFu);
  // Past the emitter's life of one second.
  Frame(0.5f);
  EXPECT_EQ(Pixel(at), 0u);
  EXPECT_TRUE(manager_->GetActiveEmitters().empty());
}

}  // namespace
