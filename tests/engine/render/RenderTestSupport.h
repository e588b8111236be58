// A fixture for the resource caches: an offscreen device set as the
// renderer's device, a fresh data folder with the demo effects and
// textures, the material cache and the program kind of the test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderDevice.h"
#include "engine/scene/PBaseCamera.h"
#include "platform/gfx/D3D9.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace rendertest {

using namespace gfx;

inline std::string SourceData(const std::string& relative) {
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/Data/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A small uncompressed TGA, top row first, of one colour.
inline std::string SolidTga(int width, int height, D3DCOLOR color) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = static_cast<char>(width & 0xFF), out[13] = static_cast<char>(width >> 8);
  out[14] = static_cast<char>(height & 0xFF), out[15] = static_cast<char>(height >> 8);
  out[16] = 32;
  out[17] = 0x28;
  for (int i = 0; i < width * height; ++i)
    for (int shift : {0, 8, 16, 24}) out.push_back(static_cast<char>((color >> shift) & 0xFF));
  return out;
}

// A TGA of width x height pixels, top row first, colour(x, y) each.
template <class Colour>
std::string PatternTga(int width, int height, Colour colour) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = static_cast<char>(width & 0xFF), out[13] = static_cast<char>(width >> 8);
  out[14] = static_cast<char>(height & 0xFF), out[15] = static_cast<char>(height >> 8);
  out[16] = 32;
  out[17] = 0x28;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const D3DCOLOR c = colour(x, y);
      for (int shift : {0, 8, 16, 24}) out.push_back(static_cast<char>((c >> shift) & 0xFF));
    }
  return out;
}

// The game program's state as a drawing test wants it: default settings with
// a size x size screen, and the frame clock at zero.
inline void ResetForDrawing(int size) {
  SetProgram(EProgram::Game);
  cfg::ResetToDefaults();
  cfg::screenWidth = size;
  cfg::screenHeight = size;
  g_FrameDelta = 0.0f;
  g_FrameCounter = 0;
  g_TotalTime = 0.0;
}

// Demo effects and textures of data/Data, copied into a test's data folder.
inline void CopyDemoFiles(const testsupport::TempFolder& folder, std::initializer_list<const char*> effects,
                          std::initializer_list<const char*> textures) {
  for (const char* name : effects)
    folder.Write(std::string("Data/Effects/") + name, SourceData(std::string("Effects/") + name));
  for (const char* name : textures)
    folder.Write(std::string("Data/Textures/") + name, SourceData(std::string("Textures/") + name));
}

// The camera at `eye` looking at `target`, with its lens; view, projection
// and frustum made.
inline void Aim(CPPerspectiveCamera& camera, const D3DXVECTOR3& eye, const D3DXVECTOR3& target,
                const D3DXVECTOR3& up, float fieldOfView, float nearPlane, float farPlane) {
  camera.m_vEye = eye;
  camera.m_vTarget = target;
  camera.m_vUp = up;
  camera.m_fFieldOfView = fieldOfView;
  camera.m_fNear = nearPlane;
  camera.m_fFar = farPlane;
  camera.m_bViewChanged = camera.m_bProjectionChanged = true;
  camera.Update();
}

// A started renderer task on an offscreen device, with the material cache.
struct RunningRenderer {
  CPSmartPtr<CPRender> render;
  std::unique_ptr<CPMaterialManager> materials;

  ::testing::AssertionResult Start() {
    win::ClearPathCache();
    render = new CPRender();
    render->SetPriority(CPRender::kPriority);
    if (!render->Start()) return ::testing::AssertionFailure() << "the renderer did not start";
    materials = std::make_unique<CPMaterialManager>();
    return ::testing::AssertionSuccess();
  }

  // Stops the renderer, frees what the objects released, then the cache, and
  // puts the settings and the frame clock back.
  void Stop() {
    if (render) render->Stop();
    render = nullptr;
    Collect();
    materials.reset();
    Collect();
    cfg::ResetToDefaults();
    g_FrameDelta = 0.0f;
    g_FrameCounter = 0;
  }

  static void Collect() {
    for (int i = 0; i < 6; ++i) CollectGarbage();
  }

  // A pixel of the last frame (x right, y down), alpha included.
  D3DCOLOR Pixel(int x, int y) const {
    std::vector<D3DCOLOR> pixels;
    UINT w = 0, h = 0;
    EXPECT_EQ(render->GetDevice()->ReadBackBuffer(&pixels, &w, &h), D3D_OK);
    if (x < 0 || y < 0 || static_cast<UINT>(x) >= w || static_cast<UINT>(y) >= h) {
      ADD_FAILURE() << "pixel " << x << ", " << y << " lies outside the " << w << " x " << h << " picture";
      return 0;
    }
    return pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
  }
};

// The engine's 48-byte vertex.
struct Vertex {
  float x, y, z, nx, ny, nz;
  D3DCOLOR diffuse, specular;
  float u, v, u2, v2;
};

class ResourceTest : public ::testing::Test {
 protected:
  static constexpr UINT kSize = 64;

  explicit ResourceTest(EProgram program = EProgram::Launcher) : program_(program) {}

  void SetUp() override {
    SetProgram(program_);
    cfg::ResetToDefaults();
    for (const char* name : {"simple.fx", "error.fx", "interface.fx"})
      folder_.Write(std::string("Data/Effects/") + name, SourceData(std::string("Effects/") + name));
    folder_.Write("Data/Textures/error.tga", SourceData("Textures/error.tga"));
    win::ClearPathCache();
    ASSERT_EQ(CreateOffscreenDevice(kSize, kSize, &device_), D3D_OK);
    SetRenderDevice(device_);
    manager_ = std::make_unique<CPMaterialManager>();
  }

  void TearDown() override {
    Collect();
    manager_.reset();
    Collect();
    SetRenderDevice(nullptr);
    if (device_) {
      EXPECT_EQ(device_->Release(), 0u);
    }
    SetProgram(EProgram::Game);
    cfg::ResetToDefaults();
  }

  // Deletes what was released, and what those deletions released.
  static void Collect() {
    for (int i = 0; i < 4; ++i) CollectGarbage();
  }

  void WriteData(const std::string& relative, const std::string& bytes) {
    folder_.Write(relative, bytes);
    win::ClearPathCache();
  }
  void RemoveData(const std::string& relative) {
    std::filesystem::remove(folder_.Path() / relative);
    win::ClearPathCache();
  }

  std::vector<D3DCOLOR> ReadPixels() {
    std::vector<D3DCOLOR> pixels;
    UINT w = 0, h = 0;
    EXPECT_EQ(device_->ReadBackBuffer(&pixels, &w, &h), D3D_OK);
    return pixels;
  }

  // Draws a square of screen pixels (through the screen transforms) with
  // every pass of the material's effect, its textures bound as the
  // renderer binds them.
  void DrawMaterial(CPMaterial* material, float left, float top, float right, float bottom, D3DCOLOR color) {
    D3DXMATRIX identity, view;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixOrthoOffCenterLH(&view, 0, kSize, kSize, 0, 0, 1);
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &identity);
    const Vertex v[4] = {{left, top, 0.5f, 0, 0, -1, color, 0, 0, 0, 0, 0},
                         {right, top, 0.5f, 0, 0, -1, color, 0, 1, 0, 0, 0},
                         {left, bottom, 0.5f, 0, 0, -1, color, 0, 0, 1, 0, 0},
                         {right, bottom, 0.5f, 0, 0, -1, color, 0, 1, 1, 0, 0}};
    ID3DXEffect* effect = material->GetEffect()->GetD3DXEffect();
    ASSERT_NE(effect, nullptr);
    material->GetEffect()->SetTextures(material->GetTextureBlock());
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    for (UINT p = 0; p < passes; ++p) {
      ASSERT_EQ(effect->BeginPass(p), D3D_OK);
      device_->SetFVF(0x2D2);
      ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
      effect->EndPass();
    }
    effect->End();
  }

  EProgram program_;
  testsupport::TempFolder folder_;
  IDirect3DDevice9* device_ = nullptr;
  std::unique_ptr<CPMaterialManager> manager_;
};

class GameResourceTest : public ResourceTest {
 protected:
  GameResourceTest() : ResourceTest(EProgram::Game) {}
};

}  // namespace rendertest
