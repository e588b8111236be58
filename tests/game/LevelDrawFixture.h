// An offscreen renderer of 512 x 512 pixels with the material cache, a data
// folder with the demo effects and textures, and the level's camera: the
// pieces the level's star field and branch tree are drawn with.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PBaseCamera.h"
#include "platform/win/Files.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/support/TempFolder.h"

namespace leveltest {

using gfx::D3DCOLOR;

constexpr D3DCOLOR kBlack = 0xFF000000u;

using rendertest::PatternTga;

// The level's camera at a scroll position.
inline CPSmartPtr<CPPerspectiveCamera> LevelCamera(float scroll) {
  CPSmartPtr<CPPerspectiveCamera> camera = new CPPerspectiveCamera();
  camera->m_fFieldOfView = 1.0995574f;
  camera->m_fNear = 10.0f;
  camera->m_fFar = 500.0f;
  camera->m_vEye = gfx::D3DXVECTOR3(0, scroll, 14.5f);
  camera->m_vTarget = gfx::D3DXVECTOR3(0, scroll, 0);
  camera->m_vUp = gfx::D3DXVECTOR3(0, -1, 0);
  camera->m_bProjectionChanged = true;
  camera->m_bViewChanged = true;
  camera->Update();
  return camera;
}

class LevelDrawTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 512;

  void SetUp() override {
    rendertest::ResetForDrawing(kSize);
    rendertest::CopyDemoFiles(folder_, {"simple.fx", "error.fx", "stars.fx"},
                              {"error.tga", "star_small_.tga"});
    // Unlit, the texture's colour, depth tested and written, both faces.
    folder_.Write("Data/Effects/flat.fx",
                  "texture tex0;\n"
                  "technique Flat { pass P0 {\n"
                  "  Lighting = false; FogEnable = false; ZEnable = true; ZWriteEnable = true;\n"
                  "  CullMode = None; AlphaBlendEnable = false; AlphaTestEnable = false;\n"
                  "  Texture[0] = <tex0>; ColorOp[0] = SelectArg1; ColorArg1[0] = Texture;\n"
                  "  AlphaOp[0] = SelectArg1; AlphaArg1[0] = Texture;\n"
                  "  ColorOp[1] = Disable; AlphaOp[1] = Disable;\n"
                  "  MinFilter[0] = Linear; MagFilter[0] = Linear; MipFilter[0] = None;\n"
                  "} }\n");
    ASSERT_TRUE(renderer_.Start());
  }

  void TearDown() override { renderer_.Stop(); }

  static void Collect() { rendertest::RunningRenderer::Collect(); }

  void WriteData(const std::string& relative, const std::string& bytes) {
    folder_.Write(relative, bytes);
    win::ClearPathCache();
  }

  // A material of the flat effect over a texture of one colour, on layer 10.
  CPSmartPtr<CPMaterial> FlatMaterial(const std::string& texture, D3DCOLOR colour) {
    WriteData("Data/Textures/" + texture, rendertest::SolidTga(4, 4, colour));
    return materials_->GetMaterial(10, "flat.fx", {texture});
  }

  void Frame() {
    render_->Update();
    ++g_FrameCounter;
  }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    gfx::UINT w = 0, h = 0;
    EXPECT_EQ(render_->GetDevice()->ReadBackBuffer(&pixels, &w, &h), gfx::D3D_OK);
    return pixels.at(static_cast<size_t>(y * kSize + x)) | 0xFF000000u;
  }

  // The pixel showing the world point (x, y, 0) through the level camera at
  // the scroll position: world +x to the right, +y down the screen.
  static int ScreenX(float x) { return static_cast<int>(std::floor(kSize / 2 + x * PixelsPerUnit())); }
  static int ScreenY(float y, float scroll) {
    return static_cast<int>(std::floor(kSize / 2 + (y - scroll) * PixelsPerUnit()));
  }
  static float PixelsPerUnit() { return kSize / 2 / std::tan(1.0995574f / 2) / 14.5f; }

  testsupport::TempFolder folder_;
  rendertest::RunningRenderer renderer_;
  CPSmartPtr<CPRender>& render_ = renderer_.render;
  std::unique_ptr<CPMaterialManager>& materials_ = renderer_.materials;
};

}  // namespace leveltest
