// The launcher's render blocks: render parts filed by their object's kind,
// lights into the renderer's list, the static-only filter and the merge of
// static meshes into the buffer ring.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/PGameObject.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PIVertexBuffer.h"
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSprite.h"
#include "tests/engine/render/RenderTestSupport.h"

using gfx::D3DXVECTOR3;

namespace {

using Object = CPSmartPtr<CPGameObject>;

// Each test gets a fresh CPRenderBlock, built while the program is the launcher, and two materials
// told apart only by their layers, 1 and 2. TearDown drops the block and both materials before
// ResourceTest::TearDown runs, so none of them is still held when the base fixture finishes.
class LauncherRenderBlock : public rendertest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    block = new CPRenderBlock();
  }
  void TearDown() override {
    block = nullptr;
    red = blue = nullptr;
    ResourceTest::TearDown();
  }

  static Object Group(const std::string& name) { return new CPGameObject(name); }
  // Builds a mesh object of `triangles` separate triangles, each with three new vertices (x = 0,
  // 1, 0) and its own three indices; two triangles give 6 vertices and the indices 0, 1, 2, 3, 4,
  // 5. The world vertices start as a copy of the model vertices.
  static Object Mesh(const std::string& name, CPMaterial* material, int triangles = 1) {
    Object o = new CPGameObject(name);
    o->kind = RENDER_PART_MESH;
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(o.Get());
    for (int t = 0; t < triangles; ++t) {
      // Read before this triangle's vertices are pushed, so its indices point at its own three
      // vertices: the second triangle gets base 3 and the indices 3, 4, 5.
      const auto base = static_cast<uint16_t>(mesh->modelVertices.size());
      for (float x : {0.0f, 1.0f, 0.0f})
        mesh->modelVertices.push_back(SPVertex{x, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
      for (uint16_t i : {0, 1, 2}) mesh->indices.push_back(static_cast<uint16_t>(base + i));
    }
    mesh->worldVertices = mesh->modelVertices;
    mesh->SetMaterial(material);
    o->renderPart = mesh.Get();
    return o;
  }
  // A light object at (x, 0, 0) with range 10. UpdateTransform follows SetPosition; the lights
  // test expects the light's own position to equal x afterwards, including for a light the
  // renderer's list has no room for.
  static Object Lamp(float x) {
    Object o = new CPGameObject("lamp");
    o->kind = RENDER_PART_LIGHT;
    CPSmartPtr<CPLight> light = new CPLight;
    light->SetOwner(o.Get());
    light->light.Range = 10;
    o->renderPart = light.Get();
    o->SetPosition(D3DXVECTOR3(x, 0, 0));
    o->UpdateTransform();
    return o;
  }

  CPSmartPtr<CPRenderBlock> block;
  CPSmartPtr<CPMaterial> red = new CPMaterial(1, nullptr, nullptr);
  CPSmartPtr<CPMaterial> blue = new CPMaterial(2, nullptr, nullptr);
};

// Red collects body (2 triangles: 6 vertices, 6 indices) and door (3 and 3), so 9 and 9. The
// hidden ghost and its visible arm add nothing, and the group has no render part of its own. That
// leaves two frame blocks, red and blue.
TEST_F(LauncherRenderBlock, AGroupingObjectIsNotAddedButItsChildrenAre) {
  EXPECT_TRUE(block->IsLauncherForm());
  Object group = Group("car");
  group->AddChild(Mesh("body", red.Get(), 2));
  group->AddChild(Mesh("door", red.Get(), 1));
  group->AddChild(Mesh("glass", blue.Get(), 1));
  Object hidden = Mesh("ghost", red.Get());
  hidden->visible = false;
  hidden->AddChild(Mesh("ghost arm", red.Get()));  // visible, but under a hidden parent
  group->AddChild(hidden);
  block->AddObjectTree(group);

  CPIVBlock* redBlock = block->GetFrameBlock(red.Get());
  ASSERT_NE(redBlock, nullptr);
  EXPECT_EQ(redBlock->GetRenderParts().size(), 2u);
  EXPECT_EQ(redBlock->vertexCount, 9);
  EXPECT_EQ(redBlock->indexCount, 9);
  EXPECT_EQ(block->GetFrameBlock(blue.Get())->GetRenderParts().size(), 1u);
  EXPECT_EQ(block->GetFrameBlockCount(), 2u);
}

// The baked rock shows up in the part list, but only the tree's 3 vertices count towards
// vertexCount.
TEST_F(LauncherRenderBlock, ABakedPartIsListedButNotCounted) {
  Object baked = Mesh("rock", red.Get());
  baked->GetRenderObject()->SetBaked(true);
  block->AddObject(baked);
  block->AddObject(Mesh("tree", red.Get()));
  CPIVBlock* redBlock = block->GetFrameBlock(red.Get());
  EXPECT_EQ(redBlock->GetRenderParts().size(), 2u);
  EXPECT_EQ(redBlock->vertexCount, 3);
  // Parts without material, particle systems and empty kinds add nothing.
  block->AddObject(Mesh("bare", nullptr));
  // A grouping object given the particle kind; the block count staying at 1 shows it made no frame
  // block.
  Object smoke = Group("smoke");
  smoke->kind = RENDER_PART_PARTICLES;
  block->AddObject(smoke);
  EXPECT_EQ(block->GetFrameBlockCount(), 1u);
  block->Clear();
  // redBlock is still used after Clear: Clear empties the part list of the existing block.
  EXPECT_EQ(redBlock->GetRenderParts().size(), 0u);
}

TEST_F(LauncherRenderBlock, LightsFillTheRenderersListUpToThirty) {
  CPSmartPtr<CPRender> render = new CPRender();
  Object scene = Group("scene");
  // Thirty-one lamps, one more than kMaxLights. The renderer keeps them in child order, which is
  // why lights[29] sits at x = 29.
  for (int i = 0; i < 31; ++i) scene->AddChild(Lamp(static_cast<float>(i)));
  block->AddObjectTree(scene);
  EXPECT_EQ(render->lightCount, CPRender::kMaxLights);
  EXPECT_EQ(render->lights[29].Position.x, 29);
  EXPECT_EQ(render->lights[29].Range, 10);
  // The 31st was dropped, but it still followed its owner.
  EXPECT_EQ(scene->children[30]->GetLight()->light.Position.x, 30);
}

// With static-only set, the dynamic crate is skipped along with its static lid, so the wall is the
// only part filed under red.
TEST_F(LauncherRenderBlock, AStaticOnlyBlockSkipsADynamicSubtreeWhole) {
  block->SetStaticOnly(true);
  Object level = Group("level");
  Object crate = Mesh("crate", red.Get());
  crate->staticGeometry = false;
  crate->AddChild(Mesh("lid", red.Get()));  // static itself, under a dynamic parent
  level->AddChild(crate);
  level->AddChild(Mesh("wall", red.Get()));
  block->AddObjectTree(level);
  EXPECT_EQ(block->GetFrameBlock(red.Get())->GetRenderParts().size(), 1u);
}

// A ring of two buffer pairs, 64 vertices and 64 indices each. Wall goes to vertex offset 0 and
// its far level of detail to offset 3, after the wall's 3 vertices. The null level at distance 200
// writes nothing, and the dynamic door and the mesh under the hidden group are not written. That
// makes 6 merged vertices, and the second merge adds none.
TEST_F(LauncherRenderBlock, MergeObjectTreeWritesStaticMeshesAndLevelsOfDetailOnce) {
  ASSERT_TRUE(block->CreateRing(2, 64, 64));
  CPIVertexBuffer* ring = block->GetBuffer();
  Object level = Group("level");
  Object wall = Mesh("wall", red.Get());
  Object far = Mesh("far wall", red.Get());
  wall->AddLod(wall.Get(), 0);
  wall->AddLod(far.Get(), 100);
  wall->AddLod(nullptr, 200);
  Object moving = Mesh("door", red.Get());
  moving->staticGeometry = false;
  Object hidden = Group("hidden");
  hidden->visible = false;
  Object underHidden = Mesh("under", red.Get());
  hidden->AddChild(underHidden);
  level->AddChild(wall);
  level->AddChild(moving);
  level->AddChild(hidden);

  // Merging writes into the locked pair; the ring test shows WritePart refusing a part while
  // nothing is locked.
  ASSERT_TRUE(ring->Lock(0, 0, true, -1));
  block->MergeObjectTree(level);
  block->MergeObjectTree(level);  // written once only
  ring->Unlock(true);
  EXPECT_EQ(ring->FindPart(wall->GetRenderObject()), 0);
  EXPECT_EQ(ring->FindPart(far->GetRenderObject()), 3);
  EXPECT_EQ(ring->FindPart(moving->GetRenderObject()), -1);
  EXPECT_EQ(ring->FindPart(underHidden->GetRenderObject()), -1);
  EXPECT_EQ(ring->GetMergedVertices(), 6);

  // A hidden root writes nothing and visits nothing.
  CPSmartPtr<CPRenderBlock> other = new CPRenderBlock();
  ASSERT_TRUE(other->CreateRing(1, 64, 64));
  ASSERT_TRUE(other->GetBuffer()->Lock(0, 0, true, -1));
  // Even with levels of detail attached, a hidden root's LOD meshes are never reached.
  hidden->AddLod(hidden.Get(), 0);
  hidden->AddLod(Mesh("hidden far", red.Get()).Get(), 50);
  other->MergeObjectTree(hidden);
  other->GetBuffer()->Unlock(true);
  EXPECT_EQ(other->GetBuffer()->GetMergedVertices(), 0);
}

// SetProgram(Game) comes before construction, so this block is not in launcher form. It files a
// game object that carries its own vertices and material, and reads it back through GetParts
// rather than GetRenderParts.
TEST_F(LauncherRenderBlock, TheGamesBlockStillTakesObjectsByTheirOwnMaterial) {
  SetProgram(EProgram::Game);
  CPSmartPtr<CPRenderBlock> game = new CPRenderBlock();
  EXPECT_FALSE(game->IsLauncherForm());
  ASSERT_TRUE(game->CreateBuffers(0, 64, 64));
  CPSmartPtr<CPGameObject> ship = new CPGameObject("ship");
  ship->modelVertices.resize(3);
  ship->indices = {0, 1, 2};
  ship->SetMaterial(red);
  game->AddObject(ship);
  ASSERT_NE(game->GetFrameBlock(red.Get()), nullptr);
  EXPECT_EQ(game->GetFrameBlock(red.Get())->GetParts().size(), 1u);
  EXPECT_EQ(game->GetFrameBlock(red.Get())->vertexCount, 3);
}

}  // namespace
