// The launcher's frame seen from a race camera, for tests of what the race
// draws: a renderer on an offscreen device of 64 x 64 pixels, the arc
// shot's effect "light_nofog.fx" with the demo's fallbacks, and a race level
// whose camera looks along +y at (5, 0, 0) from (5, -10, 0), z up.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/PProgram.h"
#include "platform/gfx/D3DX9Math.h"
#include "racing/world/PCamera.h"
#include "racing/world/PLevel.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/support/TempFolder.h"

namespace racingtest {

class RaceFrameTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    rendertest::ResetForDrawing(kSize);
    SetProgram(EProgram::Launcher);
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
    rendertest::Aim(*view, gfx::D3DXVECTOR3(5, -10, 0), gfx::D3DXVECTOR3(5, 0, 0), gfx::D3DXVECTOR3(0, 0, 1),
                    1.2f, 1.0f, 100.0f);
    renderer_.render->AddToLayer(10, view);
  }
  void TearDown() override {
    level_.reset();
    ReleaseRaceSingletons();
    renderer_.Stop();
    SetProgram(EProgram::Game);
  }

  // The colour (no alpha) of the last frame where the world point shows.
  gfx::D3DCOLOR Pixel(const gfx::D3DXVECTOR3& world) {
    gfx::D3DXVECTOR3 screen;
    renderer_.render->WorldToScreen(&screen, &world);
    return renderer_.Pixel(static_cast<int>(screen.x), static_cast<int>(screen.y)) & 0xFFFFFF;
  }

  testsupport::TempFolder folder_;
  rendertest::RunningRenderer renderer_;
  std::unique_ptr<CPLevel> level_;
};

}  // namespace racingtest
