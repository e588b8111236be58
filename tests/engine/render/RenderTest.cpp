// The renderer task over an offscreen device: the frame by layer, effect and
// material, render blocks and their buffers, reset, fade and statistics.
#include <gmock/gmock.h>

#include <cstring>

#include "engine/core/PGameObject.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PIVertexBuffer.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace rendertest {
namespace {

// All opaque colours. Pixel() forces alpha on, so back-buffer pixels compare against these
// directly.
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;

// A quad of screen pixels with the material, as the scene hands objects over.
CPSmartPtr<CPGameObject> Quad(CPMaterial* material, float left, float top, float right, float bottom,
                              D3DCOLOR color = kWhite) {
  // Four vertices at the given screen pixels, z 0.5, normal (0, 0, -1), with u and v running 0 to
  // 1 across the corners. The two triangles (0, 1, 2) and (2, 1, 3) make 4 vertices and 6 indices
  // per quad.
  CPSmartPtr<CPGameObject> object = new CPGameObject("quad");
  auto v = [color](float x, float y, float u, float w) {
    SPVertex r{};
    r.x = x, r.y = y, r.z = 0.5f, r.nz = -1.0f, r.diffuse = color, r.u = u, r.v = w;
    return r;
  };
  object->modelVertices = {v(left, top, 0, 0), v(right, top, 1, 0), v(left, bottom, 0, 1),
                           v(right, bottom, 1, 1)};
  object->indices = {0, 1, 2, 2, 1, 3};
  object->SetMaterial(material);
  return object;
}

// Runs a 64×64 offscreen renderer with the demo effects and three solid 4×4 textures. render_ and
// materials_ are references into renderer_, so they see whatever Start and Stop leave there.
class RenderTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    ResetForDrawing(kSize);
    CopyDemoFiles(folder_, {"simple.fx", "error.fx", "interface.fx"}, {"error.tga"});
    folder_.Write("Data/Textures/white.tga", SolidTga(4, 4, kWhite));
    folder_.Write("Data/Textures/red.tga", SolidTga(4, 4, kRed));
    folder_.Write("Data/Textures/green.tga", SolidTga(4, 4, kGreen));
    ASSERT_TRUE(renderer_.Start());
    ASSERT_NE(render_->GetDevice(), nullptr);
    EXPECT_EQ(GetRenderDevice(), render_->GetDevice());
  }

  void TearDown() override {
    // Objects and materials are released before Stop, so none of them outlives the renderer.
    objects_.clear();
    red_ = green_ = white_ = nullptr;
    // Recorded before Stop. The global device is only expected to be null when a renderer was
    // actually started.
    const bool started = render_ != nullptr;
    renderer_.Stop();
    if (started) {
      EXPECT_EQ(GetRenderDevice(), nullptr);
    }
  }

  CPSmartPtr<CPMaterial> Material(int32_t layer, const std::string& texture,
                                  const std::string& effect = "interface.fx") {
    return materials_->GetMaterial(layer, effect, {texture});
  }

  // One kernel pass: the objects go to the frame block, then the renderer draws.
  void Frame(const std::vector<CPSmartPtr<CPGameObject>>& objects) {
    // Objects reach the frame block in one pass and are drawn by Update in a later one, as the
    // layer test shows. The frame counter advances after each pass.
    for (const auto& o : objects) render_->GetRenderBlock()->AddObject(o);
    render_->Update();
    ++g_FrameCounter;
  }

  std::vector<D3DCOLOR> Pixels() {
    std::vector<D3DCOLOR> pixels;
    UINT w = 0, h = 0;
    EXPECT_EQ(render_->GetDevice()->ReadBackBuffer(&pixels, &w, &h), D3D_OK);
    EXPECT_EQ(w, static_cast<UINT>(kSize));
    return pixels;
  }
  D3DCOLOR Pixel(int x, int y) { return Pixels()[static_cast<size_t>(y * kSize + x)] | 0xFF000000; }

  testsupport::TempFolder folder_;
  RunningRenderer renderer_;
  CPSmartPtr<CPRender>& render_ = renderer_.render;
  std::unique_ptr<CPMaterialManager>& materials_ = renderer_.materials;
  std::vector<CPSmartPtr<CPGameObject>> objects_;
  CPSmartPtr<CPMaterial> red_, green_, white_;
};

// Checks the start-up state. The mode text is width × height × 16, and the frame block's buffer
// holds 65536 vertices and 262144 indices. The screen layer's camera is an orthographic projection
// from 0..64 with y running downwards, so quad coordinates are pixels.
TEST_F(RenderTest, StartsAsTheLastTaskWithTheScreenCameraAndAnEmptyStatisticsLine) {
  EXPECT_EQ(g_pRender, render_.Get());
  EXPECT_EQ(render_->GetTaskType(), TASK_SYSTEM);
  EXPECT_EQ(render_->GetDescription(), "CPRender");
  EXPECT_STREQ(render_->GetModeText(), "64x64x16");
  EXPECT_STREQ(render_->GetStatisticsText(), "");
  EXPECT_EQ(render_->GetPresentParameters().Windowed, TRUE);
  // The device fills in the desktop's format it was asked for with UNKNOWN.
  EXPECT_EQ(render_->GetPresentParameters().BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_TRUE(render_->GetDisplayModes().empty());
  ASSERT_NE(render_->GetRenderBlock(), nullptr);
  EXPECT_EQ(render_->GetRenderBlock()->GetBuffer()->GetVertexCapacity(), 65536);
  EXPECT_EQ(render_->GetRenderBlock()->GetBuffer()->GetIndexCapacity(), 262144);
  SPRenderLayer* screen = render_->FindLayer(CPRender::kScreenLayer);
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->camera, nullptr);
  D3DXMATRIX expected;
  D3DXMatrixOrthoOffCenterLH(&expected, 0, kSize, kSize, 0, 0, 1);
  EXPECT_EQ(std::memcmp(&screen->camera->GetViewMatrix(), &expected, sizeof expected), 0);
  // An empty frame clears to opaque black.
  Frame({});
  EXPECT_EQ(Pixels()[0], 0xFF000000u);
  EXPECT_EQ(render_->GetDrawCalls(), 0);
}

// Red is on layer 201; green and white are on the screen layer. Objects are added green first, so
// the order on screen comes from the layer keys alone.
TEST_F(RenderTest, LayersDrawInKeyOrderAndObjectsOfTheFirstPassAreNotDrawn) {
  red_ = Material(201, "red.tga");
  green_ = Material(CPRender::kScreenLayer, "green.tga");
  white_ = Material(CPRender::kScreenLayer, "white.tga");
  // Added in the order green, red: the layer keys decide what is on top.
  objects_ = {Quad(green_.Get(), 24, 0, 64, 32), Quad(red_.Get(), 0, 0, 40, 32),
              Quad(red_.Get(), 0, 40, 16, 64), Quad(white_.Get(), 48, 40, 64, 64)};

  Frame(objects_);
  // First pass: the quads are filed and red gets registered, but nothing is drawn and the screen
  // stays black.
  EXPECT_EQ(render_->GetDrawCalls(), 0);
  EXPECT_EQ(Pixel(10, 10), 0xFF000000u);
  EXPECT_TRUE(red_->IsRegistered());

  // Second pass: three materials give three draws. 24 indices = 4 quads × 6. At (30, 10) the red
  // quad (0..40) covers the green one (24..64). (30, 50) lies in the gap between the red quad
  // (0..16) and the white one (48..64).
  Frame(objects_);
  // One draw per material, with both red quads in one block.
  EXPECT_EQ(render_->GetDrawCalls(), 3);
  EXPECT_EQ(render_->GetIndicesDrawn(), 24);
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(30, 10), kRed);  // red's layer 201 after green's 200
  EXPECT_EQ(Pixel(50, 10), kGreen);
  EXPECT_EQ(Pixel(8, 50), kRed);
  EXPECT_EQ(Pixel(56, 50), kWhite);
  EXPECT_EQ(Pixel(30, 50), 0xFF000000u);
  EXPECT_TRUE(red_->GetBlockQueue().empty());

  // The same objects again: the same picture, the frame block keeps one
  // geometry block per material.
  const std::vector<D3DCOLOR> before = Pixels();
  Frame(objects_);
  EXPECT_EQ(Pixels(), before);
  // After drawing, the frame block's list is empty, while one cached geometry block per material
  // remains for reuse.
  EXPECT_EQ(render_->GetRenderBlock()->GetCachedBlockCount(), 3u);
  EXPECT_EQ(render_->GetRenderBlock()->GetFrameBlockCount(), 0u);

  // A frame without objects draws nothing but the layers stay.
  Frame({});
  EXPECT_EQ(render_->GetDrawCalls(), 0);
  EXPECT_EQ(Pixel(10, 10), 0xFF000000u);
}

// Parent and child quads give 12 indices. Hiding the parent drops both, and a quad without a
// material makes no frame block.
TEST_F(RenderTest, HiddenObjectsAndTheirChildrenAreSkipped) {
  red_ = Material(CPRender::kScreenLayer, "red.tga");
  CPSmartPtr<CPGameObject> parent = Quad(red_.Get(), 0, 0, 16, 16);
  CPSmartPtr<CPGameObject> child = Quad(red_.Get(), 32, 32, 48, 48);
  parent->AddChild(child);
  CPSmartPtr<CPRenderBlock> block = render_->GetRenderBlock();
  block->AddObjectTree(parent);
  EXPECT_EQ(block->GetFrameBlock(red_.Get())->indexCount, 12);
  block->Clear();
  parent->visible = false;
  block->AddObjectTree(parent);
  EXPECT_EQ(block->GetFrameBlock(red_.Get()), nullptr);
  // An object without a material is not filed.
  block->AddObject(Quad(nullptr, 0, 0, 1, 1));
  EXPECT_EQ(block->GetFrameBlockCount(), 0u);
}

// The level block has room for exactly one quad (4 vertices, 6 indices). It is written in the
// first pass only, so the later green colouring stays unseen until ResetDevice marks the block
// dirty and its cached block unwritten. The next pass then writes it again.
TEST_F(RenderTest, AStaticBlockIsWrittenOnceAndAgainAfterAReset) {
  red_ = Material(CPRender::kScreenLayer, "white.tga");
  CPSmartPtr<CPGameObject> quad = Quad(red_.Get(), 0, 0, 32, 32, kRed);
  CPSmartPtr<CPRenderBlock> level = new CPRenderBlock();
  ASSERT_TRUE(level->CreateBuffers(1, 4, 6));
  level->AddObject(quad);
  auto pass = [&] {
    level->Submit();  // a level section submits itself in every pass
    render_->Update();
  };
  pass();
  EXPECT_FALSE(level->IsDirty());
  EXPECT_EQ(render_->GetDrawCalls(), 1);
  EXPECT_EQ(Pixel(10, 10), kRed);

  // Later changes to the object are not written again...
  for (auto* list : {&quad->modelVertices, &quad->worldVertices})
    for (SPVertex& v : *list) v.diffuse = kGreen;
  pass();
  pass();
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(render_->GetDrawCalls(), 1);
  // ...until a device loss sends the block back to be written.
  render_->ResetDevice();
  EXPECT_TRUE(level->IsDirty());
  EXPECT_FALSE(level->GetCachedBlock(red_.Get())->written);
  pass();
  EXPECT_EQ(Pixel(10, 10), kGreen);
}

// Room for 6 vertices and 12 indices. Red's 4 and 6 fit; green would bring the totals to 8 and 12,
// so it is refused, left unwritten and not drawn. The frame still presents red.
TEST_F(RenderTest, AFullBufferRefusesABlockAndTheFrameGoesOn) {
  red_ = Material(CPRender::kScreenLayer, "red.tga");
  green_ = Material(CPRender::kScreenLayer, "green.tga");
  CPSmartPtr<CPRenderBlock> level = new CPRenderBlock();
  ASSERT_TRUE(level->CreateBuffers(1, 6, 12));  // room for one quad and a half
  level->AddObject(Quad(red_.Get(), 0, 0, 32, 32));
  level->AddObject(Quad(green_.Get(), 32, 32, 64, 64));
  level->Submit();
  render_->Update();
  EXPECT_TRUE(level->GetCachedBlock(red_.Get())->written);
  EXPECT_FALSE(level->GetCachedBlock(green_.Get())->written);
  EXPECT_EQ(render_->GetDrawCalls(), 1);
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(50, 50), 0xFF000000u);
}

// Every device resource made here writes what it is told into one journal.
struct Recorder : CPDeviceResource {
  // Records every lost and reset notification under its own name in the shared journal.
  Recorder(std::vector<std::string>* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void OnLostDevice() override { journal_->push_back("lost " + name_); }
  void OnResetDevice() override { journal_->push_back("reset " + name_); }
  std::vector<std::string>* journal_;
  std::string name_;
};

// Two passes, so both quads are drawn (2 draws) before the reset. The journal shows all three
// resources told of the loss, in creation order, before any is told of the reset. The reset also
// gives the screen layer a new camera and recreates the frame buffer at its old capacity. The very
// next frame then matches the earlier picture.
TEST_F(RenderTest, AResetTellsEveryResourceInCreationOrderAndTheNextFrameIsTheSame) {
  red_ = Material(CPRender::kScreenLayer, "red.tga");
  green_ = Material(201, "green.tga", "simple.fx");
  objects_ = {Quad(red_.Get(), 0, 0, 40, 40), Quad(green_.Get(), 20, 20, 64, 64)};
  Frame(objects_);
  Frame(objects_);
  const std::vector<D3DCOLOR> before = Pixels();
  EXPECT_EQ(render_->GetDrawCalls(), 2);
  CPBaseCamera* oldCamera = render_->FindLayer(CPRender::kScreenLayer)->camera.Get();

  std::vector<std::string> journal;
  Recorder a(&journal, "a"), b(&journal, "b"), c(&journal, "c");
  render_->ResetDevice();
  EXPECT_THAT(journal, ::testing::ElementsAre("lost a", "lost b", "lost c", "reset a", "reset b", "reset c"));
  EXPECT_NE(render_->FindLayer(CPRender::kScreenLayer)->camera.Get(), oldCamera);
  EXPECT_NE(render_->GetRenderBlock()->GetBuffer()->GetVertexBuffer(), nullptr);
  EXPECT_EQ(render_->GetRenderBlock()->GetBuffer()->GetVertexCapacity(), 65536);

  Frame(objects_);
  EXPECT_EQ(render_->GetDrawCalls(), 2);
  EXPECT_EQ(Pixels(), before);
}

// visible is passed to SetFade; white is the expected value of each colour channel at the centre
// of a full-screen white quad.
struct FadeCase {
  float visible;
  int white;  // the grey level left of white
};

class RenderFade : public RenderTest, public ::testing::WithParamInterface<FadeCase> {};

// The first pass only files the quad; the fade applies to the second. Blue equal to green shows
// the darkening is grey. A further faded frame, then SetFade(1), must give pure white again.
TEST_P(RenderFade, DarkensThePictureByTheFadeLevel) {
  white_ = Material(CPRender::kScreenLayer, "white.tga");
  objects_ = {Quad(white_.Get(), 0, 0, 64, 64)};
  Frame(objects_);
  render_->SetFade(GetParam().visible);
  Frame(objects_);
  const D3DCOLOR p = Pixel(32, 32);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), GetParam().white, 1) << std::hex << p;
  EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
  // The states every frame starts from are back afterwards.
  Frame(objects_);
  render_->SetFade(1.0f);
  Frame(objects_);
  EXPECT_EQ(Pixel(32, 32), kWhite);
}

// 0.5 halves white to 128, and values outside 0..1 clamp. 255.5/256 gives a level between 255 and
// 256, so the darkening quad gets alpha 0 and white stays 255.
INSTANTIATE_TEST_SUITE_P(Levels, RenderFade,
                         ::testing::Values(FadeCase{1.0f, 255}, FadeCase{2.0f, 255}, FadeCase{0.5f, 128},
                                           FadeCase{0.0f, 0}, FadeCase{-1.0f, 0},
                                           // between 255 and 256: a quad with alpha 0
                                           FadeCase{255.5f / 256.0f, 255}));

// The level is visible × 256, clamped to 0..256. For example, 0.5 gives 128 and 2 gives 256.
TEST_F(RenderTest, SetFadeClampsTheLevel) {
  for (auto [visible, level] : std::vector<std::pair<float, float>>{
           {-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 128.0f}, {1.0f, 256.0f}, {2.0f, 256.0f}}) {
    render_->SetFade(visible);
    EXPECT_EQ(render_->GetFadeLevel(), level) << visible;
  }
}

// The test looks for the statistics line as pixels with strong blue and no red or green, so the
// red quads cannot match.
bool HasBlue(const std::vector<D3DCOLOR>& pixels) {
  for (D3DCOLOR p : pixels)
    if ((p & 0xFF) > 0x80 && (p & 0xFFFF00) == 0) return true;
  return false;
}

// Each frame adds 0.25 s. Four frames total exactly one second, which is not yet enough. The fifth
// brings 1.25 s, and 5 / 1.25 = 4.00 FPS. Polygons = 4 is two quads × 2 triangles, and one draw
// serves both because they share a material.
TEST_F(RenderTest, TheStatisticsLineAppearsAfterTheFirstSecondOfFrames) {
  cfg::statistic = 1;
  red_ = Material(CPRender::kScreenLayer, "red.tga");
  objects_ = {Quad(red_.Get(), 0, 40, 8, 48), Quad(red_.Get(), 8, 40, 16, 48)};
  g_FrameDelta = 0.25f;
  for (int i = 0; i < 4; ++i) Frame(objects_);
  // Exactly one second: not yet.
  EXPECT_STREQ(render_->GetStatisticsText(), "");
  EXPECT_FALSE(HasBlue(Pixels()));
  Frame(objects_);
  // Five frames in 1.25 s; the counts are those of the frame before.
  EXPECT_STREQ(render_->GetStatisticsText(), "FPS: 4.00 (64x64x16), polygons = 4, DrawPrimitive = 1");
  EXPECT_TRUE(HasBlue(Pixels()));

  // With statistics off the blue line disappears from the next frame.
  cfg::statistic = 0;
  Frame(objects_);
  EXPECT_FALSE(HasBlue(Pixels()));
}

// The box outline is drawn in green and is only expected once a second camera layer exists. After
// drawing, the list of boxes is empty again.
TEST_F(RenderTest, BoxesAreOutlinedBeforeTheSecondCameraLayer) {
  cfg::bboxes = 1;
  red_ = Material(CPRender::kScreenLayer, "red.tga");
  CPSmartPtr<CPGameObject> quad = Quad(red_.Get(), 0, 0, 4, 4);
  CPSmartPtr<CPObb> box = new CPObb(D3DXVECTOR4(32, 32, 0.5f, 0), D3DXVECTOR4(16, 16, 0.1f, 0));
  box->Update();
  quad->parts.push_back(box);
  // A second camera layer with the same screen transforms.
  render_->AddToLayer(300, render_->FindLayer(CPRender::kScreenLayer)->camera);
  Frame({quad});
  Frame({quad});
  int green = 0;
  for (D3DCOLOR p : Pixels()) green += (p & 0xFFFFFF) == 0x00FF00;
  EXPECT_GT(green, 4 * 20);
  EXPECT_EQ(render_->GetBoxCount(), 0u);

  // Without a second camera layer nothing draws them, and they do not pile up.
  render_->FindLayer(300)->camera = nullptr;
  Frame({quad});
  green = 0;
  for (D3DCOLOR p : Pixels()) green += (p & 0xFFFFFF) == 0x00FF00;
  EXPECT_EQ(green, 0);
  EXPECT_EQ(render_->GetBoxCount(), 0u);
}

// After its one frame the material stays registered through ten idle frames and is dropped on the
// eleventh, leaving layer 7 with a count of 0. Eleven more idle frames remove the layer itself,
// but the screen layer with its camera remains.
TEST_F(RenderTest, IdleMaterialsAndLayersAreDroppedAfterTenFrames) {
  red_ = Material(7, "red.tga");
  objects_ = {Quad(red_.Get(), 0, 0, 8, 8)};
  Frame(objects_);
  ASSERT_NE(render_->FindLayer(7), nullptr);
  EXPECT_EQ(render_->FindLayer(7)->count, 1);
  for (int i = 0; i < 10; ++i) Frame({});
  EXPECT_TRUE(red_->IsRegistered());
  Frame({});
  EXPECT_FALSE(red_->IsRegistered());
  EXPECT_EQ(render_->FindLayer(7)->count, 0);
  for (int i = 0; i < 11; ++i) Frame({});
  EXPECT_EQ(render_->FindLayer(7), nullptr);
  // The screen layer keeps its camera registration.
  EXPECT_NE(render_->FindLayer(CPRender::kScreenLayer), nullptr);
  // Registered again by its next block.
  Frame(objects_);
  EXPECT_TRUE(red_->IsRegistered());
}

// Thirty lights are accepted and a thirty-first is refused. The next frame hands all thirty to the
// device (index 29 ends up enabled) and empties the list.
TEST_F(RenderTest, AThirtyFirstLightIsIgnored) {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(render_->AddLight(light));
  EXPECT_FALSE(render_->AddLight(light));
  EXPECT_EQ(render_->lightCount, 30);
  Frame({});
  EXPECT_EQ(render_->lightCount, 0);
  BOOL on = FALSE;
  render_->GetDevice()->GetLightEnable(29, &on);
  EXPECT_TRUE(on);
}

// An empty queue draws nothing. A block with no indices is neither queued nor used to register the
// material.
TEST_F(RenderTest, DrawBlocksOfAnEmptyQueueDrawsNothing) {
  red_ = Material(CPRender::kScreenLayer, "red.tga");
  EXPECT_FALSE(red_->DrawBlocks());
  CPSmartPtr<CPIVBlock> empty = new CPIVBlock(render_->GetRenderBlock()->GetBuffer());
  red_->AddBlock(empty.Get());  // no indices: not queued, not registered
  EXPECT_TRUE(red_->GetBlockQueue().empty());
  EXPECT_FALSE(red_->IsRegistered());
}

// ---- buffers ---------------------------------------------------------------------------

TEST_F(RenderTest, BuffersTakeTheDefaultCapacitiesAndKeepThemOverAReset) {
  // With zeros, Create takes the default sizes. 3145728 bytes is 65536 × 48 and 524288 is 262144 ×
  // 2, the same vertex and index counts the frame block reports at start.
  CPSmartPtr<CPIVertexBuffer> buffer = new CPIVertexBuffer();
  ASSERT_TRUE(buffer->Create(0, 0, 0));
  // A second Create on a live buffer fails, as does a second Lock while locked.
  EXPECT_FALSE(buffer->Create(0, 0, 0));
  D3DVERTEXBUFFER_DESC vd{};
  D3DINDEXBUFFER_DESC id{};
  buffer->GetVertexBuffer()->GetDesc(&vd);
  buffer->GetIndexBuffer()->GetDesc(&id);
  EXPECT_EQ(vd.Size, 3145728u);
  EXPECT_EQ(id.Size, 524288u);
  EXPECT_TRUE(buffer->Lock(0, 0));
  EXPECT_FALSE(buffer->Lock(0, 0));
  EXPECT_TRUE(buffer->IsLocked());
  // Losing the device unlocks the buffer and releases its buffers; the reset rebuilds them at the
  // same size.
  buffer->OnLostDevice();
  EXPECT_FALSE(buffer->IsLocked());
  EXPECT_EQ(buffer->GetVertexBuffer(), nullptr);
  buffer->OnResetDevice();
  ASSERT_NE(buffer->GetVertexBuffer(), nullptr);
  buffer->GetVertexBuffer()->GetDesc(&vd);
  EXPECT_EQ(vd.Size, 3145728u);
  // Rewritten at every flush: streamed, and made so again after the reset.
  EXPECT_TRUE(buffer->IsStreamed());
  EXPECT_EQ(vd.Pool, D3DPOOL_DEFAULT);
  EXPECT_TRUE(vd.Usage & D3DUSAGE_DYNAMIC);
}

// A streamed block lives in the default pool with dynamic usage; a kept block lives in the managed
// pool without it. Both keep their kind and their size of 4 vertices through two resets, and the
// renderer's own frame block stays streamed.
TEST_F(RenderTest, TheFrameBlockStreamsAndALevelBlockIsKept) {
  struct Case {
    int flag;
    bool streamed;
    D3DPOOL pool;
  };
  for (Case c : {Case{CPIVertexBuffer::kEveryFrame, true, D3DPOOL_DEFAULT},
                 Case{CPIVertexBuffer::kWrittenOnce, false, D3DPOOL_MANAGED}}) {
    CPSmartPtr<CPRenderBlock> block = new CPRenderBlock();
    ASSERT_TRUE(block->CreateBuffers(c.flag, 4, 6));
    for (int reset = 0; reset < 2; ++reset) {
      D3DVERTEXBUFFER_DESC vd{};
      D3DINDEXBUFFER_DESC id{};
      block->GetBuffer()->GetVertexBuffer()->GetDesc(&vd);
      block->GetBuffer()->GetIndexBuffer()->GetDesc(&id);
      EXPECT_EQ(block->GetBuffer()->IsStreamed(), c.streamed) << "flag " << c.flag;
      EXPECT_EQ(vd.Pool, c.pool) << "flag " << c.flag;
      EXPECT_EQ(id.Pool, c.pool) << "flag " << c.flag;
      EXPECT_EQ((vd.Usage & D3DUSAGE_DYNAMIC) != 0, c.streamed) << "flag " << c.flag;
      EXPECT_EQ(vd.Size, 4u * sizeof(SPVertex));
      render_->ResetDevice();
    }
  }
  EXPECT_TRUE(render_->GetRenderBlock()->GetBuffer()->IsStreamed());
}

// The mover steps one column of 16 pixels per frame and alternates white and red. Only frame 0 and
// every eighth frame (7, 15, …) are checked: the quad must show in its current column and not in
// the next one, so no geometry lingers from an earlier frame.
TEST_F(RenderTest, ManyFramesOfMovingObjectsStreamThroughTheFrameBlock) {
  white_ = Material(CPRender::kScreenLayer, "white.tga");
  green_ = Material(CPRender::kScreenLayer, "green.tga");
  CPSmartPtr<CPGameObject> mover = Quad(white_.Get(), 0, 0, 16, 16);
  CPSmartPtr<CPGameObject> still = Quad(green_.Get(), 48, 48, 64, 64);
  Frame({});  // what the first pass adds is not drawn
  for (int frame = 0; frame < 48; ++frame) {
    // The mover steps along the top row and changes colour every frame.
    const int column = frame % 4;
    const D3DCOLOR color = frame % 2 ? kRed : kWhite;
    D3DXMATRIX step;
    D3DXMatrixTranslation(&step, static_cast<float>(column * 16), 0, 0);
    mover->Place(step);
    for (auto* list : {&mover->modelVertices, &mover->worldVertices})
      for (SPVertex& v : *list) v.diffuse = color;
    Frame({mover, still});
    EXPECT_EQ(render_->GetDrawCalls(), 2);
    if (frame % 8 != 7 && frame != 0) continue;
    EXPECT_EQ(Pixel(column * 16 + 8, 8), color) << "frame " << frame;
    EXPECT_EQ(Pixel((column + 1) % 4 * 16 + 8, 8), 0xFF000000u) << "frame " << frame;
    EXPECT_EQ(Pixel(56, 56), kGreen) << "frame " << frame;
  }
}

// 8 vertices and 12 indices hold exactly two quads, so the second lands at vertex 4 and index 6.
// Writing needs a lock and a block.
TEST_F(RenderTest, ABlockThatExactlyFillsTheBufferIsWrittenOneVertexMoreIsNot) {
  red_ = Material(CPRender::kScreenLayer, "red.tga");
  CPSmartPtr<CPIVertexBuffer> buffer = new CPIVertexBuffer();
  ASSERT_TRUE(buffer->Create(0, 8, 12));
  CPSmartPtr<CPIVBlock> first = new CPIVBlock(buffer.Get()), second = new CPIVBlock(buffer.Get());
  first->AddPart(Quad(red_.Get(), 0, 0, 1, 1));
  second->AddPart(Quad(red_.Get(), 0, 0, 1, 1));
  ASSERT_TRUE(buffer->Lock(0, 0));
  EXPECT_FALSE(buffer->WriteBlock(nullptr));
  EXPECT_TRUE(buffer->WriteBlock(first.Get()));
  EXPECT_TRUE(buffer->WriteBlock(second.Get()));
  EXPECT_EQ(second->firstVertex, 4);
  EXPECT_EQ(second->firstIndex, 6);
  EXPECT_EQ(buffer->GetVerticesWritten(), 8);
  buffer->Unlock();
  EXPECT_FALSE(buffer->WriteBlock(first.Get()));  // not locked

  // Five vertices plus four make 9, one more than the buffer holds, so the whole block is refused
  // and stays unwritten.
  CPSmartPtr<CPGameObject> five = Quad(red_.Get(), 0, 0, 1, 1);
  five->modelVertices.push_back(five->modelVertices[0]);
  CPSmartPtr<CPIVBlock> big = new CPIVBlock(buffer.Get());
  big->AddPart(five);
  big->AddPart(Quad(red_.Get(), 0, 0, 1, 1));
  ASSERT_TRUE(buffer->Lock(0, 0));
  EXPECT_FALSE(buffer->WriteBlock(big.Get()));
  EXPECT_FALSE(big->written);
  buffer->Unlock();
}

// The second quad's indices come out shifted by its first vertex, 4: 4, 5, 6, 6, 5, 7. 24 bytes
// are 12 two-byte indices.
TEST_F(RenderTest, WrittenIndicesAreAbsolute) {
  red_ = Material(CPRender::kScreenLayer, "red.tga");
  CPSmartPtr<CPIVertexBuffer> buffer = new CPIVertexBuffer();
  ASSERT_TRUE(buffer->Create(0, 16, 24));
  CPSmartPtr<CPIVBlock> block = new CPIVBlock(buffer.Get());
  block->AddPart(Quad(red_.Get(), 0, 0, 1, 1));
  block->AddPart(Quad(red_.Get(), 0, 0, 1, 1));
  ASSERT_TRUE(buffer->Lock(0, 0));
  ASSERT_TRUE(buffer->WriteBlock(block.Get()));
  buffer->Unlock();
  void* data = nullptr;
  ASSERT_EQ(buffer->GetIndexBuffer()->Lock(0, 24, &data, D3DLOCK_READONLY), D3D_OK);
  const auto* indices = static_cast<const uint16_t*>(data);
  EXPECT_THAT(std::vector<uint16_t>(indices, indices + 12),
              ::testing::ElementsAre(0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7));
  buffer->GetIndexBuffer()->Unlock();
}

// The launcher's parts, as far as the ring needs them.
struct Part {
  int GetVertexCount() const { return vertices; }
  int GetIndexCount() const { return 3; }
  void WriteVertices(SPVertex* v, uint16_t* i, uint16_t base) {
    for (int k = 0; k < vertices; ++k) v[k] = SPVertex{};
    for (int k = 0; k < 3; ++k) i[k] = static_cast<uint16_t>(base + k);
    ++writes;
  }
  int vertices = 3;
  int writes = 0;
};

// Each lock-and-unlock cycle moves the ring to its next pair, wrapping from 2 back to 0.
TEST_F(RenderTest, TheLauncherRingUsesItsPairsInTurnAndMergesAPartOnce) {
  CPSmartPtr<CPIVertexBuffer> ring = new CPIVertexBuffer();
  ASSERT_TRUE(ring->CreateRing(3, 64, 64));
  std::vector<int> used;
  for (int cycle = 0; cycle < 4; ++cycle) {
    used.push_back(ring->GetCurrent());
    ASSERT_TRUE(ring->Lock(0, 0, true, -1));
    ring->Unlock(true);
  }
  EXPECT_THAT(used, ::testing::ElementsAre(0, 1, 2, 0));

  Part part, empty;
  empty.vertices = 0;
  // A part is merged once: a repeat write, or a part with no vertices, is refused. FindPart
  // returns the part's first vertex in the merged data, or -1 if it was never merged.
  EXPECT_FALSE(ring->WritePart(&part));  // nothing locked
  ASSERT_TRUE(ring->Lock(0, 0, true, 2));
  EXPECT_TRUE(ring->WritePart(&part));
  EXPECT_FALSE(ring->WritePart(&part));
  EXPECT_FALSE(ring->WritePart(&empty));
  EXPECT_EQ(ring->FindPart(&empty), -1);
  EXPECT_EQ(ring->FindPart(&part), 0);
  EXPECT_EQ(ring->GetMergedVertices(), 3);
  EXPECT_EQ(part.writes, 1);
  ring->Unlock(true);
  EXPECT_EQ(ring->GetCurrent(), 0);
}

// ---- start-up forms ---------------------------------------------------------------------

TEST(RenderStart, FullScreenSearchesTheFormatsAndListsTheStandardModes) {
  // Full-screen start with a bit depth of 24, which selects the 32-bit format. The listed modes
  // may only be 640×480, 800×600 or 1024×768, and no width, height and format appears twice.
  SetProgram(EProgram::Game);
  cfg::ResetToDefaults();
  cfg::fullScreen = 1;
  cfg::screenBPP = 24;
  cfg::screenWidth = 32;
  cfg::screenHeight = 32;
  {
    CPSmartPtr<CPRender> render = new CPRender();
    testing::internal::CaptureStderr();
    const bool started = render->Start();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << log;
    EXPECT_EQ(render->GetFormat16(), D3DFMT_X1R5G5B5);
    // A display cannot take A8R8G8B8: the search goes on to X8R8G8B8.
    EXPECT_EQ(render->GetFormat32(), D3DFMT_X8R8G8B8);
    // Any value but 16 takes the 32-bit format.
    EXPECT_EQ(render->GetPresentParameters().BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(render->GetPresentParameters().Windowed, FALSE);
    EXPECT_EQ(render->GetPresentParameters().Flags, D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
    // "Инициализация" and "Доступные", as the log writes them: in UTF-8.
    EXPECT_THAT(log, ::testing::HasSubstr("\xD0\x98\xD0\xBD\xD0\xB8\xD1\x86\xD0\xB8\xD0\xB0\xD0\xBB\xD0\xB8"
                                          "\xD0\xB7\xD0\xB0\xD1\x86\xD0\xB8\xD1\x8F"));
    EXPECT_THAT(log, ::testing::HasSubstr("\n\xD0\x94\xD0\xBE\xD1\x81\xD1\x82\xD1\x83\xD0\xBF\xD0\xBD\xD1\x8B\xD0\xB5"));
    const auto& modes = render->GetDisplayModes();
    for (size_t i = 0; i < modes.size(); ++i) {
      EXPECT_TRUE((modes[i].width == 640 && modes[i].height == 480) ||
                  (modes[i].width == 800 && modes[i].height == 600) ||
                  (modes[i].width == 1024 && modes[i].height == 768));
      for (size_t j = 0; j < i; ++j)
        EXPECT_FALSE(modes[i].width == modes[j].width && modes[i].height == modes[j].height &&
                     modes[i].format == modes[j].format);
    }
    // A second Stop, once the device is gone, must do nothing.
    render->Stop();
    EXPECT_EQ(render->GetDevice(), nullptr);
    render->Stop();  // twice: nothing left to release
  }
  // The renderer is released by the collector rather than at the end of the scope; g_pRender is
  // expected to be null only after these passes.
  for (int i = 0; i < 4; ++i) CollectGarbage();
  EXPECT_EQ(g_pRender, nullptr);
  cfg::ResetToDefaults();
}

// A new renderer starts at the default priority. With kPriority set, it comes last among the
// kernel's active tasks. After KillAllTasks, one more pass has released its device.
TEST(RenderStart, TheKernelRunsTheRendererLast) {
  SetProgram(EProgram::Game);
  cfg::ResetToDefaults();
  cfg::screenWidth = cfg::screenHeight = 16;
  {
    CPKernel kernel;
    CPSmartPtr<CPRender> render = new CPRender();
    EXPECT_EQ(render->GetPriority(), CPTask::kDefaultPriority);
    render->SetPriority(CPRender::kPriority);
    ASSERT_TRUE(kernel.AddTask(render));
    EXPECT_EQ(kernel.GetActiveTasks().back(), render);
    EXPECT_TRUE(kernel.RunPass());
    kernel.KillAllTasks();
    kernel.RunPass();
    EXPECT_EQ(render->GetDevice(), nullptr);
  }
  for (int i = 0; i < 4; ++i) CollectGarbage();
  cfg::ResetToDefaults();
}

}  // namespace
}  // namespace rendertest
