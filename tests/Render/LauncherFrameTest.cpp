// The launcher's frame: render parts written and drawn in the frame they
// were gathered, baked parts drawn from the mesh cache at their owner's
// place, layer transforms, and the view-projection the screen projection
// uses.
#include <gtest/gtest.h>

#include <cstring>

#include "Render/PIVertexBuffer.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "engine/core/PGameObject.h"
#include "engine/scene/PRenderObject.h"
#include "tests/Render/RenderTestSupport.h"

namespace rendertest {
namespace {

// Pixel sets the alpha byte to FF, so these opaque constants match whatever alpha the back buffer
// holds.
constexpr D3DCOLOR kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
// Both the back buffer's side and the camera's extent, so one world unit covers one pixel.
constexpr int kSize = 64;
// The material and the camera share this layer, and SetLayerTransform is aimed at it.
constexpr int32_t kLayer = 17;

class LauncherFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForDrawing(kSize);
    SetProgram(EProgram::Launcher);
    CopyDemoFiles(folder_, {"simple.fx", "error.fx", "interface.fx"}, {"error.tga"});
    folder_.Write("Data/Textures/white.tga", SolidTga(4, 4, kWhite));
    ASSERT_TRUE(renderer_.Start());
    material_ = renderer_.materials->GetMaterial(kLayer, "interface.fx", {"white.tga"});
    // Pixels, y down.
    camera_ = new CPBaseCamera();
    D3DXMATRIX screen;
    // Near 0 and far 1 keep the quads' z of 0.5 inside the view volume.
    D3DXMatrixOrthoOffCenterLH(&screen, 0, kSize, kSize, 0, 0, 1);
    camera_->SetViewMatrix(screen);
    renderer_.render->AddToLayer(kLayer, camera_);
  }
  // The test's objects and handles are dropped before the renderer stops, and the program goes
  // back to Game for the tests after this one.
  void TearDown() override {
    objects_.clear();
    material_ = nullptr;
    camera_ = nullptr;
    renderer_.Stop();
    SetProgram(EProgram::Game);
  }

  // A red quad of pixels as a mesh part.
  CPSmartPtr<CPGameObject> Quad(float left, float top, float right, float bottom) {
    CPSmartPtr<CPGameObject> o = new CPGameObject("quad");
    o->kind = RENDER_PART_MESH;
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(o.Get());
    // A normal z of -1 faces the camera, which looks along +z in this left-handed setup.
    auto v = [](float x, float y) {
      SPVertex r{};
      r.x = x, r.y = y, r.z = 0.5f, r.nz = -1.0f, r.diffuse = kRed;
      return r;
    };
    mesh->modelVertices = {v(left, top), v(right, top), v(left, bottom), v(right, bottom)};
    // Two triangles, (top-left, top-right, bottom-left) and (bottom-left, top-right,
    // bottom-right), cover the rectangle.
    mesh->indices = {0, 1, 2, 2, 1, 3};
    // World vertices start equal to the model ones, so an unbaked quad is drawn at its model
    // coordinates.
    mesh->worldVertices = mesh->modelVertices;
    mesh->SetMaterial(material_);
    o->renderPart = mesh.Get();
    o->updated = false;
    objects_.push_back(o);
    return o;
  }

  // The objects are handed to the render block again each frame, because a frame's gathered
  // geometry lasts only that frame.
  void Frame() {
    for (const auto& o : objects_) renderer_.render->GetRenderBlock()->AddObject(o);
    renderer_.render->Update();
    ++g_FrameCounter;
  }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    UINT w = 0, h = 0;
    EXPECT_EQ(renderer_.render->GetDevice()->ReadBackBuffer(&pixels, &w, &h), D3D_OK);
    // Row-major, y times the width plus x; the read covers the whole back buffer on each call.
    return pixels[static_cast<size_t>(y * kSize + x)] | 0xFF000000;
  }

  testsupport::TempFolder folder_;
  RunningRenderer renderer_;
  CPSmartPtr<CPMaterial> material_;
  CPSmartPtr<CPBaseCamera> camera_;
  std::vector<CPSmartPtr<CPGameObject>> objects_;
};

TEST_F(LauncherFrame, AMeshPartIsDrawnInTheFrameItWasGathered) {
  Quad(8, 8, 24, 24);
  Frame();
  EXPECT_EQ(Pixel(16, 16), kRed);
  EXPECT_EQ(Pixel(40, 40), kBlack);
  // One quad, one draw call.
  EXPECT_EQ(renderer_.render->GetDrawCalls(), 1);
  // The frame's geometry is gone with the frame.
  objects_.clear();
  Frame();
  EXPECT_EQ(Pixel(16, 16), kBlack);
}

TEST_F(LauncherFrame, ALayerDrawsWithItsTransform) {
  Quad(8, 8, 24, 24);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  renderer_.render->SetLayerTransform(&identity, kLayer);
  Frame();
  EXPECT_EQ(Pixel(16, 16), kRed);

  D3DXMATRIX shift;
  // A shift of 30 in x moves the quad's span from 8..24 to 38..54, so pixel 16 turns black and
  // pixel 46 turns red.
  D3DXMatrixTranslation(&shift, 30, 0, 0);
  renderer_.render->SetLayerTransform(&shift, kLayer);
  Frame();
  EXPECT_EQ(Pixel(16, 16), kBlack);
  EXPECT_EQ(Pixel(46, 16), kRed);
}

TEST_F(LauncherFrame, ABakedPartIsDrawnFromTheMeshCacheAtItsOwnersPlace) {
  CPSmartPtr<CPGameObject> o = Quad(0, 0, 16, 16);
  CPRenderObject* mesh = o->GetRenderObject();
  mesh->cacheEntry =
      renderer_.render->GetMesh("Quad", mesh->modelVertices.data(), mesh->indices.data(), 4, 6);
  mesh->SetBaked(true);
  // The owner's translation moves the model span 0..16 to 40..56, so its middle at 48 is red.
  D3DXMatrixTranslation(&mesh->worldMatrix, 40, 40, 0);
  Frame();
  EXPECT_EQ(Pixel(48, 48), kRed);
  EXPECT_EQ(Pixel(8, 8), kBlack);  // not at the model's own place
  EXPECT_EQ(renderer_.render->GetDrawCalls(), 1);
}

TEST_F(LauncherFrame, ABakedPartIsNotMergedIntoAStaticRing) {
  CPSmartPtr<CPRenderBlock> ring = new CPRenderBlock();
  ASSERT_TRUE(ring->CreateRing(1, 64, 64));
  CPSmartPtr<CPGameObject> baked = Quad(0, 0, 16, 16);
  baked->GetRenderObject()->SetBaked(true);
  CPSmartPtr<CPGameObject> plain = Quad(0, 0, 16, 16);
  ASSERT_TRUE(ring->GetBuffer()->Lock(0, 0, true, -1));
  ring->MergeObjectTree(baked);
  ring->MergeObjectTree(plain);
  ring->GetBuffer()->Unlock(true);
  // The baked part is not in the buffer (-1); the plain one is at index 0, and its 4 vertices are
  // the only ones merged.
  EXPECT_EQ(ring->GetBuffer()->FindPart(baked->GetRenderObject()), -1);
  EXPECT_EQ(ring->GetBuffer()->FindPart(plain->GetRenderObject()), 0);
  EXPECT_EQ(ring->GetBuffer()->GetMergedVertices(), 4);
}

TEST_F(LauncherFrame, TheViewProjectionFollowsTheSceneCamera) {
  Quad(8, 8, 24, 24);
  Frame();
  const D3DXMATRIX expected = camera_->GetViewMatrix() * camera_->GetProjectionMatrix();
  // memcmp asks for a bit-for-bit match with view times projection, not only a close one.
  EXPECT_EQ(std::memcmp(&renderer_.render->GetViewProjection(), &expected, sizeof expected), 0);
  // The middle of the pixel camera's screen.
  D3DXVECTOR3 out, point(32, 32, 0.5f);
  renderer_.render->WorldToScreen(&out, &point);
  EXPECT_NEAR(out.x, 32.0f, 1e-3f);
  EXPECT_NEAR(out.y, 32.0f, 1e-3f);
}

}  // namespace
}  // namespace rendertest
