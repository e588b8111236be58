// The launcher's frame: render parts written and drawn in the frame they
// were gathered (meshes, sprites facing the camera, vertex-animated frames),
// lights applied for the frame, baked parts drawn from the mesh cache at
// their owner's place, the static ring drawn every frame, layer transforms,
// and the view-projection the screen projection uses.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/PGameObject.h"
#include "engine/files/PDataFile.h"
#include "engine/render/PIVertexBuffer.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PAnimation.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSprite.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace rendertest {
namespace {

constexpr D3DCOLOR kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
constexpr int kSize = 64;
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
    D3DXMatrixOrthoOffCenterLH(&screen, 0, kSize, kSize, 0, 0, 1);
    camera_->SetViewMatrix(screen);
    renderer_.render->AddToLayer(kLayer, camera_);
  }
  void TearDown() override {
    g_pCurrentCamera = nullptr;
    objects_.clear();
    material_ = nullptr;
    camera_ = nullptr;
    renderer_.Stop();
    SetProgram(EProgram::Game);
  }

  // A quad of pixels (red unless told) as a mesh part.
  CPSmartPtr<CPGameObject> Quad(float left, float top, float right, float bottom,
                                CPMaterial* material = nullptr, D3DCOLOR colour = kRed) {
    CPSmartPtr<CPGameObject> o = new CPGameObject("quad");
    o->kind = RENDER_PART_MESH;
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(o.Get());
    mesh->modelVertices = QuadVertices(left, top, right, bottom, colour);
    mesh->indices = {0, 1, 2, 2, 1, 3};
    mesh->worldVertices = mesh->modelVertices;
    mesh->SetMaterial(material ? CPSmartPtr<CPMaterial>(material) : material_);
    o->renderPart = mesh.Get();
    o->updated = false;
    objects_.push_back(o);
    return o;
  }

  static std::vector<SPVertex> QuadVertices(float left, float top, float right, float bottom,
                                            D3DCOLOR colour = kRed, float z = 0.5f) {
    auto v = [&](float x, float y) {
      SPVertex r{};
      r.x = x, r.y = y, r.z = z, r.nz = -1.0f, r.diffuse = colour;
      return r;
    };
    return {v(left, top), v(right, top), v(left, bottom), v(right, bottom)};
  }

  void Frame() {
    for (const auto& o : objects_) renderer_.render->GetRenderBlock()->AddObject(o);
    renderer_.render->Update();
    ++g_FrameCounter;
  }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    UINT w = 0, h = 0;
    EXPECT_EQ(renderer_.render->GetDevice()->ReadBackBuffer(&pixels, &w, &h), D3D_OK);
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
  D3DXMatrixTranslation(&mesh->worldMatrix, 40, 40, 0);
  Frame();
  EXPECT_EQ(Pixel(48, 48), kRed);
  EXPECT_EQ(Pixel(8, 8), kBlack);  // not at the model's own place
  EXPECT_EQ(renderer_.render->GetDrawCalls(), 1);
}

TEST_F(LauncherFrame, ABakedPartStillDrawsAfterTheLevelsEndClearedTheMeshCache) {
  // A script may delete the level while objects of it are still handed to
  // the renderer in the same pass.
  CPSmartPtr<CPGameObject> o = Quad(0, 0, 16, 16);
  CPRenderObject* mesh = o->GetRenderObject();
  mesh->cacheEntry =
      renderer_.render->GetMesh("Quad", mesh->modelVertices.data(), mesh->indices.data(), 4, 6);
  mesh->SetBaked(true);
  D3DXMatrixTranslation(&mesh->worldMatrix, 40, 40, 0);
  renderer_.render->ClearMeshCache();
  EXPECT_EQ(renderer_.render->GetMeshCacheSize(), 0u);
  Frame();
  EXPECT_EQ(Pixel(48, 48), kRed);
}

TEST_F(LauncherFrame, TheLevelsLayerTransformsPlaceTheirGeometry) {
  // The level's shadow projection: onto the ground z = 0 along a light
  // 40 units across per unit down.
  D3DXMATRIX identity, shadow;
  D3DXMatrixIdentity(&identity);
  const D3DXVECTOR4 light(-40, 0, -1, 0);
  const D3DXPLANE ground(0, 0, -1, 0);
  D3DXMatrixShadow(&shadow, &light, &ground);
  struct Case {
    int32_t layer;
    const D3DXMATRIX* transform;
    int drawnAt;  // the quad, made at x 28 to 44 and z 0.5, seen at this x
  };
  for (const Case& c : {Case{17, &identity, 36}, Case{16, &shadow, 16}}) {
    SCOPED_TRACE(c.layer);
    CPSmartPtr<CPMaterial> material =
        renderer_.materials->GetMaterial(c.layer, "interface.fx", {"white.tga"});
    renderer_.render->AddToLayer(c.layer, camera_);
    renderer_.render->SetLayerTransform(c.transform, c.layer);
    objects_.clear();
    Quad(28, 8, 44, 24, material.Get());
    Frame();
    EXPECT_EQ(Pixel(c.drawnAt, 16), kRed);
    EXPECT_EQ(Pixel(c.drawnAt == 36 ? 16 : 36, 16), kBlack);
  }
}

TEST_F(LauncherFrame, APointLightBrightensAMeshInTheFrameItIsGiven) {
  CPSmartPtr<CPMaterial> lit = renderer_.materials->GetMaterial(kLayer, "simple.fx", {"white.tga"});
  Quad(8, 8, 56, 56, lit.Get(), 0xFF808080);
  Frame();
  // The default ambient 0x78 on a grey of 0x80.
  const int ambientOnly = static_cast<int>(Pixel(32, 32) & 0xFF);
  EXPECT_NEAR(ambientOnly, 0x78 * 0x80 / 0xFF, 3);

  CPSmartPtr<CPGameObject> lamp = new CPGameObject("lamp");
  lamp->kind = RENDER_PART_LIGHT;
  CPSmartPtr<CPLight> light = new CPLight();
  light->SetOwner(lamp.Get());
  light->light.Type = D3DLIGHT_POINT;
  light->light.Diffuse = {1, 1, 1, 1};
  light->light.Range = 1000;
  light->light.Attenuation0 = 1;
  lamp->renderPart = light.Get();
  // In front of the quad's middle: the light falls straight on it.
  D3DXMatrixTranslation(&lamp->worldMatrix, 32, 32, -20);
  objects_.push_back(lamp);
  Frame();
  const int lighted = static_cast<int>(Pixel(32, 32) & 0xFF);
  EXPECT_NEAR(lighted, ambientOnly + 0x80, 4);
  EXPECT_EQ(light->light.Position.z, -20.0f);  // moved to its owner
  EXPECT_EQ(renderer_.render->lightCount, 0);

  // Not given in the next frame: gone from it.
  objects_.pop_back();
  Frame();
  EXPECT_NEAR(static_cast<int>(Pixel(32, 32) & 0xFF), ambientOnly, 1);
}

TEST_F(LauncherFrame, ASpriteFacesTheCameraFromEverySide) {
  CPSmartPtr<CPPerspectiveCamera> eye = new CPPerspectiveCamera();
  renderer_.render->AddToLayer(kLayer, eye);
  g_pCurrentCamera = eye.Get();
  CPSmartPtr<CPGameObject> o = new CPGameObject("flare");
  o->kind = RENDER_PART_SPRITE;
  CPSmartPtr<CPSprite> sprite = new CPSprite(1.0f);
  sprite->SetOwner(o.Get());
  sprite->SetMaterial(material_);
  o->renderPart = sprite.Get();
  const D3DXVECTOR3 at(1, 2, 3);
  D3DXMatrixTranslation(&o->worldMatrix, at.x, at.y, at.z);
  objects_.push_back(o);
  struct Case {
    D3DXVECTOR3 from;
    D3DXVECTOR3 up;
  };
  // Along each axis: a square fixed in any one plane is edge-on from one
  // of them.
  for (const Case& c :
       {Case{D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(0, 0, 1)}, Case{D3DXVECTOR3(0, -10, 0), D3DXVECTOR3(0, 0, 1)},
        Case{D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(0, 1, 0)}}) {
    SCOPED_TRACE(c.from.x + 2 * c.from.y + 3 * c.from.z);
    eye->m_vEye = at + c.from;
    eye->m_vTarget = at;
    eye->m_vUp = c.up;
    eye->m_fFieldOfView = 0.5f, eye->m_fNear = 1.0f, eye->m_fFar = 100.0f;
    eye->m_bProjectionChanged = eye->m_bViewChanged = true;
    eye->Update();
    Frame();
    // About 12 pixels each way from the middle.
    EXPECT_EQ(Pixel(32, 32), kWhite);
    EXPECT_EQ(Pixel(41, 32), kWhite);
    EXPECT_EQ(Pixel(32, 23), kWhite);
    EXPECT_EQ(Pixel(50, 32), kBlack);
    EXPECT_EQ(Pixel(32, 50), kBlack);
  }
}

TEST_F(LauncherFrame, AVertexAnimatedMeshShowsTheFrameOfTheRunningTime) {
  CPAnimationCache cache;
  // Two frames of 0.1 s: a quad top left, then one bottom right.
  std::vector<SPAnimationFrame> frames(2);
  frames[0].vertices = QuadVertices(8, 8, 24, 24);
  frames[1].vertices = QuadVertices(40, 40, 56, 56);
  frames[0].indices = frames[1].indices = {0, 1, 2, 2, 1, 3};
  CPDataFileWriter out("unused");
  vertexanimation::WriteVertexAnimation(out, 240, frames);
  const std::vector<uint8_t>& bytes = out.GetBuffer();
  folder_.Write("walk.bin", std::string(bytes.begin(), bytes.end()));
  win::ClearPathCache();
  CPDataFile file("walk.bin");
  ASSERT_EQ(file.Load(), S_OK);

  CPSmartPtr<CPGameObject> o = new CPGameObject("walker");
  o->kind = RENDER_PART_ANIMATED;
  CPSmartPtr<CPAnimatedObject> part = new CPAnimatedObject();
  part->SetOwner(o.Get());
  part->SetMaterial(material_);
  part->AddAnimation("walk", cache.Get("walk", file));
  o->renderPart = part.Get();
  D3DXMatrixIdentity(&o->worldMatrix);
  objects_.push_back(o);
  struct Case {
    double time;
    int shown, hidden;
  };
  for (const Case& c : {Case{0.05, 16, 48}, Case{0.15, 48, 16}, Case{0.25, 16, 48}}) {
    SCOPED_TRACE(c.time);
    g_TotalTime = c.time;
    Frame();
    // Loaded frames take the loader's vertex colour, white.
    EXPECT_EQ(Pixel(c.shown, c.shown), kWhite);
    EXPECT_EQ(Pixel(c.hidden, c.hidden), kBlack);
  }
  objects_.clear();
  o = nullptr;
  part = nullptr;
  g_TotalTime = 0.0;
}

TEST_F(LauncherFrame, MeshesMergedIntoTheStaticRingAreDrawnFromItWhenHandedOver) {
  CPSmartPtr<CPRenderBlock> statics = renderer_.render->GetStaticBlock();
  ASSERT_NE(statics, nullptr);
  EXPECT_TRUE(statics->IsStaticOnly());
  folder_.Write("Data/Textures/white2.tga", SolidTga(4, 4, kWhite));
  win::ClearPathCache();
  CPSmartPtr<CPMaterial> other = renderer_.materials->GetMaterial(kLayer, "interface.fx", {"white2.tga"});
  constexpr D3DCOLOR kGreen = 0xFF00FF00;
  // Two materials, interleaved in the tree: each material's meshes are
  // drawn with one call.
  CPSmartPtr<CPGameObject> wall = Quad(0, 0, 16, 16);
  CPSmartPtr<CPGameObject> post = Quad(24, 0, 40, 16, other.Get(), kGreen);
  CPSmartPtr<CPGameObject> far = Quad(48, 0, 64, 16);
  wall->AddChild(post);
  wall->AddChild(far);

  CPIVertexBuffer* ring = statics->GetBuffer();
  ASSERT_TRUE(ring->Lock(0, 0, true, -1));
  statics->MergeObjectTree(wall);
  ring->Unlock(true);
  EXPECT_EQ(ring->GetMergedVertices(), 12);
  CPIVertexBuffer* frameBuffer = renderer_.render->GetRenderBlock()->GetBuffer();

  auto expectDrawn = [&] {
    EXPECT_EQ(Pixel(8, 8), kRed);
    EXPECT_EQ(Pixel(32, 8), kGreen);
    EXPECT_EQ(Pixel(56, 8), kRed);
    EXPECT_EQ(Pixel(32, 40), kBlack);
    EXPECT_EQ(renderer_.render->GetDrawCalls(), 2);
  };
  // Handed over each frame (Frame gives the frame block every object):
  // drawn from the ring, nothing written into the frame's buffer.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    Frame();
    expectDrawn();
    EXPECT_EQ(frameBuffer->GetVerticesWritten(), 0);
  }
  EXPECT_EQ(ring->GetMergedVertices(), 12);  // merged once

  // Not handed over (culled by the level): not drawn.
  std::vector<CPSmartPtr<CPGameObject>> kept = objects_;
  objects_.clear();
  Frame();
  EXPECT_EQ(Pixel(8, 8), kBlack);
  EXPECT_EQ(renderer_.render->GetDrawCalls(), 0);
  objects_ = kept;

  // A mesh handed to the static block itself is merged at its next flush,
  // after the others.
  CPSmartPtr<CPGameObject> late = Quad(24, 48, 40, 64);
  objects_.pop_back();
  statics->AddObjectTree(late);
  Frame();
  expectDrawn();
  EXPECT_EQ(Pixel(32, 56), kRed);
  EXPECT_EQ(ring->FindPart(late->GetRenderObject()), 12);
  EXPECT_EQ(ring->GetMergedVertices(), 16);

  // After a reset the ring is made and merged again.
  objects_.push_back(late);
  renderer_.render->ResetDevice();
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    Frame();
    expectDrawn();
    EXPECT_EQ(Pixel(32, 56), kRed);
  }
  EXPECT_EQ(ring->GetMergedVertices(), 16);

  // The level's end forgets its static geometry with its meshes: what is
  // still handed over is written as the frame's own.
  renderer_.render->ClearMeshCache();
  ASSERT_NE(renderer_.render->GetStaticBlock(), nullptr);
  EXPECT_NE(renderer_.render->GetStaticBlock().Get(), statics.Get());
  Frame();
  expectDrawn();
  EXPECT_EQ(frameBuffer->GetVerticesWritten(), 16);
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
  EXPECT_EQ(ring->GetBuffer()->FindPart(baked->GetRenderObject()), -1);
  EXPECT_EQ(ring->GetBuffer()->FindPart(plain->GetRenderObject()), 0);
  EXPECT_EQ(ring->GetBuffer()->GetMergedVertices(), 4);
}

TEST_F(LauncherFrame, TheViewProjectionFollowsTheSceneCamera) {
  Quad(8, 8, 24, 24);
  Frame();
  const D3DXMATRIX expected = camera_->GetViewMatrix() * camera_->GetProjectionMatrix();
  EXPECT_EQ(std::memcmp(&renderer_.render->GetViewProjection(), &expected, sizeof expected), 0);
  // The middle of the pixel camera's screen.
  D3DXVECTOR3 out, point(32, 32, 0.5f);
  renderer_.render->WorldToScreen(&out, &point);
  EXPECT_NEAR(out.x, 32.0f, 1e-3f);
  EXPECT_NEAR(out.y, 32.0f, 1e-3f);
}

}  // namespace
}  // namespace rendertest
