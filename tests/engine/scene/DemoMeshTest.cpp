// The demo render objects, written from their readable sources with the
// mesh tool's reader and the engine's writer, and a loaded object drawn
// through the renderer offscreen.
#include <gmock/gmock.h>

#include <filesystem>

#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderBlock.h"
#include "tests/engine/scene/ResourceTestSupport.h"
#include "tools/zrvmesh/MeshSource.h"

namespace resourcetest {
namespace {

// Reads the whole file under the source tree's data folder; a file that cannot be opened gives an
// empty string.
std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class DemoMeshTest : public ResourceManagerTest {
 protected:
  // Every file in MeshSources is turned into engine data: .mesh sources become .msh meshes, and
  // any other extension is parsed as an animation and written as .anm. The demo descriptions and
  // textures are then copied beside them.
  void SetUp() override {
    ResourceManagerTest::SetUp();
    const std::filesystem::path sources = std::filesystem::path(ZRV_SOURCE_DIR) / "data/MeshSources";
    for (const auto& entry : std::filesystem::directory_iterator(sources)) {
      const std::string name = entry.path().stem().string();
      const std::string text = SourceFile("MeshSources/" + entry.path().filename().string());
      std::string error;
      // Only the writer's buffer is used; the name given to it plays no part.
      CPDataFileWriter out("unused");
      if (entry.path().extension() == ".mesh") {
        std::vector<SPMeshRecord> objects;
        std::vector<SPNamedTransform> transforms;
        // A source that does not parse stops SetUp at once, and the message names the file.
        ASSERT_TRUE(meshsource::ParseMesh(text, objects, transforms, error)) << name << ": " << error;
        objectfile::WriteMeshFile(out, objects, transforms);
        WriteBytes("Data/Meshes/" + name + ".msh", out.GetBuffer());
      } else {
        std::vector<animationfile::SPAnimationTrack> tracks;
        ASSERT_TRUE(meshsource::ParseAnimation(text, tracks, error)) << name << ": " << error;
        animationfile::WriteAnimationFile(out, tracks);
        WriteBytes("Data/Animations/" + name + ".anm", out.GetBuffer());
      }
    }
    for (const char* rdf : {"ship.rdf", "enemy.rdf", "wrong.rdf"})
      WriteData(std::string("Data/Meshes/") + rdf, SourceFile(std::string("Data/Meshes/") + rdf));
    for (const char* texture : {"ship.tga", "enemy.tga"})
      WriteData(std::string("Data/Textures/") + texture, SourceFile(std::string("Data/Textures/") + texture));
  }
};

TEST_F(DemoMeshTest, TheShipHasItsWingsInPlace) {
  CPSmartPtr<CPGameObject> ship = Load("ship.rdf");
  ASSERT_TRUE(ship);
  EXPECT_EQ(log_, "");
  EXPECT_EQ(ship->name, "ship");
  EXPECT_EQ(ship->param, "player");
  ASSERT_EQ(ship->children.size(), 2u);
  EXPECT_EQ(ship->children[0]->name, "wing_left");
  // The two wings sit at x = -0.35 and 0.35, both 0.3 below the body.
  EXPECT_EQ(ship->children[0]->localMatrix, Translation(-0.35f, -0.3f, 0));
  EXPECT_EQ(ship->children[1]->localMatrix, Translation(0.35f, -0.3f, 0));
  // The wings share the body's material.
  EXPECT_EQ(ship->GetMaterial(), ship->children[0]->GetMaterial());
  EXPECT_EQ(ship->parts.size(), 1u);
}

TEST_F(DemoMeshTest, TheEnemysRingSpinsWhenItEntersTheScene) {
  CPSmartPtr<CPGameObject> enemy = Load("enemy.rdf");
  ASSERT_TRUE(enemy);
  EXPECT_EQ(log_, "");
  ASSERT_EQ(enemy->children.size(), 1u);
  CPGameObject& ring = *enemy->children[0];
  EXPECT_FALSE(ring.collision);
  ASSERT_TRUE(ring.GetCurrentAnimation());
  EXPECT_TRUE(ring.GetCurrentAnimation()->IsPlayable());
  EXPECT_TRUE(ring.GetCurrentAnimation()->loop);

  // A quarter second in, the ring has turned a quarter.
  ring.GetCurrentAnimation()->Restart(0);
  g_FrameDelta = 0.25f;
  ring.GetCurrentAnimation()->Update();
  g_FrameDelta = 0;
  EXPECT_NEAR(ring.localMatrix._12, 1.0f, 1e-6f);
  EXPECT_NEAR(ring.localMatrix._21, -1.0f, 1e-6f);
}

TEST_F(DemoMeshTest, AnUnknownObjectShowsAsTheWrongCube) {
  // An unknown object falls back to the wrong object: a cube of 8 vertices and 36 indices (12
  // triangles) with simple.fx and error.tga at layer 0.
  CPSmartPtr<CPGameObject> wrong = Load("no such object.rdf");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->name, "wrong");
  EXPECT_EQ(wrong->modelVertices.size(), 8u);
  EXPECT_EQ(wrong->indices.size(), 36u);
  EXPECT_EQ(wrong->GetMaterial(), manager_->GetMaterial(0, "simple.fx", {"error.tga"}));
}

// ---- drawn through the renderer ----

class DrawnRenderObject : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  // Drawing is set up for a 64-pixel screen and the demo effects and textures are copied before
  // the renderer starts. The resource manager is made after the renderer starts.
  void SetUp() override {
    rendertest::ResetForDrawing(kSize);
    rendertest::CopyDemoFiles(folder_, {"simple.fx", "interface.fx"}, {"error.tga"});
    folder_.Write("Data/Textures/red.tga", rendertest::SolidTga(4, 4, 0xFFFF0000));
    folder_.Write("Data/Textures/green.tga", rendertest::SolidTga(4, 4, 0xFF00FF00));
    ASSERT_TRUE(renderer_.Start());
    resources_ = std::make_unique<CPResourceManager>();
  }

  // The object is released first, then the renderer stops, and the resource manager goes last.
  void TearDown() override {
    object_ = nullptr;
    renderer_.Stop();
    resources_.reset();
  }

  gfx::D3DCOLOR Pixel(int x, int y) {
    std::vector<gfx::D3DCOLOR> pixels;
    gfx::UINT w = 0, h = 0;
    EXPECT_EQ(render_->GetDevice()->ReadBackBuffer(&pixels, &w, &h), gfx::D3D_OK);
    // Alpha is forced to 0xFF, so the comparisons ignore the back buffer's alpha.
    return pixels[static_cast<size_t>(y * kSize + x)] | 0xFF000000;
  }

  testsupport::TempFolder folder_;
  rendertest::RunningRenderer renderer_;
  CPSmartPtr<CPRender>& render_ = renderer_.render;
  std::unique_ptr<CPResourceManager> resources_;
  CPSmartPtr<CPGameObject> object_;
};

// Two triangles, with indices 0,1,2 and 2,1,3, make a square at depth 0.5.
SPMeshRecord Square(const std::string& name, float left, float top, float right, float bottom) {
  SPMeshRecord r;
  r.name = name;
  r.vertices = {Vertex(left, top, 0.5f, 0), Vertex(right, top, 0.5f, 0), Vertex(left, bottom, 0.5f, 0),
                Vertex(right, bottom, 0.5f, 0)};
  r.indices = {0, 1, 2, 2, 1, 3};
  return r;
}

TEST_F(DrawnRenderObject, ALoadedTreeIsDrawnWhereItsTransformsPutIt) {
  // Screen pixels: a red square at 0..16 moved by (8, 8) with the root's
  // named transform, and its green child at 32..48 moved with it.
  SPMeshRecord root = Square("panel", 0, 0, 16, 16);
  root.children = {Square("light", 32, 32, 48, 48)};
  // The root's named transform moves the tree by (8, 8), so red covers 8..24 and green covers
  // 40..56.
  const std::vector<uint8_t> bytes = MeshFileBytes({root}, {{"panel", Translation(8, 8, 0)}});
  folder_.Write("Data/Meshes/panel.msh", std::vector<unsigned char>(bytes.begin(), bytes.end()));
  folder_.Write("Data/Meshes/panel.rdf",
                "mesh = panel.msh\n"
                "[panel]\neffectfile = interface.fx\ntexturefile1 = red.tga\ntype = 150\n"
                "[light]\neffectfile = interface.fx\ntexturefile1 = green.tga\ntype = 150\n");
  win::ClearPathCache();
  // The offset plus the sections' type of 150 puts the material on kScreenLayer.
  object_ = resources_->LoadRenderObject("panel.rdf", CPRender::kScreenLayer - 150);
  ASSERT_TRUE(object_);
  ASSERT_EQ(object_->GetMaterial()->GetLayer(), CPRender::kScreenLayer);

  for (int frame = 0; frame < 2; ++frame) {
    // The tree is added to the render block again before each update.
    render_->GetRenderBlock()->AddObjectTree(object_);
    render_->Update();
  }
  // Sample points: 4 lies before red, 10 and 22 are in red, 30 falls in the gap, 42 and 54 are in
  // green, and 60 lies beyond green.
  EXPECT_EQ(Pixel(4, 4), 0xFF000000u);
  EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(Pixel(22, 22), 0xFFFF0000u);
  EXPECT_EQ(Pixel(30, 30), 0xFF000000u);
  EXPECT_EQ(Pixel(42, 42), 0xFF00FF00u);
  EXPECT_EQ(Pixel(54, 54), 0xFF00FF00u);
  EXPECT_EQ(Pixel(60, 60), 0xFF000000u);
}

}  // namespace
}  // namespace resourcetest
