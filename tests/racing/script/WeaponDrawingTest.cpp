// What the weapon script functions draw in the launcher's frame: an arc
// shot stepped by UpdateTrasser shows in that frame only, and DrawLine's
// red debug line.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Render/PRenderBlock.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "racing/racer/PLightningShot.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "tests/Render/RenderTestSupport.h"
#include "tests/racing/script/RacingScriptTestSupport.h"
#include "tests/support/TempFolder.h"

using gfx::D3DXVECTOR3;

namespace {

class WeaponDrawing : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    rendertest::ResetForDrawing(kSize);
    SetProgram(EProgram::Launcher);
    // The arc's own texture is not in the folder: it shows the error
    // texture, which is not black.
    rendertest::CopyDemoFiles(folder_, {"simple.fx", "error.fx"}, {"error.tga"});
    std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/Launcher/Data/Effects/light_nofog.fx");
    std::ostringstream effect;
    effect << in.rdbuf();
    ASSERT_FALSE(effect.str().empty());
    folder_.Write("Data/Effects/light_nofog.fx", effect.str());
    ASSERT_TRUE(renderer_.Start());
    level_ = std::make_unique<CPLevel>();
    level_->camera = new CPCamera();
    CPSmartPtr<CPPerspectiveCamera> view = level_->camera->GetView();
    rendertest::Aim(*view, D3DXVECTOR3(5, -10, 0), D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(0, 0, 1), 1.2f, 1.0f,
                    100.0f);
    renderer_.render->AddToLayer(10, view);
    lua_ = std::make_unique<racingscripttest::RacingState>();
  }
  void TearDown() override {
    lua_.reset();
    level_.reset();
    ReleaseRaceSingletons();
    renderer_.Stop();
    SetProgram(EProgram::Game);
  }

  void Frame() {
    renderer_.render->Update();
    ++g_FrameCounter;
  }
  gfx::D3DCOLOR Pixel(const D3DXVECTOR3& world) {
    D3DXVECTOR3 screen;
    renderer_.render->WorldToScreen(&screen, &world);
    return renderer_.Pixel(static_cast<int>(screen.x), static_cast<int>(screen.y)) & 0xFFFFFF;
  }

  testsupport::TempFolder folder_;
  rendertest::RunningRenderer renderer_;
  std::unique_ptr<CPLevel> level_;
  std::unique_ptr<racingscripttest::RacingState> lua_;
};

TEST_F(WeaponDrawing, AGrowingArcIsDrawnInTheFrameItWasSteppedIn) {
  ASSERT_EQ(lua_->Run("arc = StartLighting('bolt', 0, 0, 0, 1, 0, 0)"), "");
  CPObject* arc = static_cast<CPObject*>(lua_->Handle("arc"));
  ASSERT_NE(arc, nullptr);
  g_FrameDelta = 0.5f;
  EXPECT_EQ(lua_->Recorded("R(UpdateTrasser(arc))"), scripttest::Texts{"1"});  // the head at x = 5
  Frame();
  EXPECT_NE(Pixel(D3DXVECTOR3(2.5f, 0, 0)), 0u);
  EXPECT_EQ(Pixel(D3DXVECTOR3(7.5f, 0, 0)), 0u) << "ahead of the head";
  // Not stepped: not drawn.
  Frame();
  EXPECT_EQ(Pixel(D3DXVECTOR3(2.5f, 0, 0)), 0u);
  arc->Release();
}

TEST_F(WeaponDrawing, DrawLineDrawsARedLineInTheNextFrame) {
  ASSERT_EQ(lua_->Run("DrawLine(0, 0, 0, 10, 0, 0)"), "");
  Frame();
  EXPECT_EQ(Pixel(D3DXVECTOR3(5, 0, 0)), 0xFF0000u);
  EXPECT_EQ(Pixel(D3DXVECTOR3(5, 0, 2)), 0u);
}

}  // namespace
