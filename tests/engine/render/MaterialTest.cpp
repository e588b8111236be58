// Materials and the material cache.
#include "tests/engine/render/RenderTestSupport.h"

namespace rendertest {
namespace {

using MaterialCache = ResourceTest;
using GameMaterialCache = GameResourceTest;

// A cached material is keyed by layer, effect name and the ordered texture list. Changing any of
// the three, even just the order of the textures, yields a different material.
TEST_F(MaterialCache, OneMaterialPerLayerEffectAndTextureList) {
  CPMaterialManager* materials = GetMaterialManager();
  ASSERT_EQ(materials, manager_.get());
  WriteData("Data/Textures/green.tga", SolidTga(4, 4, 0xFF00FF00));
  CPSmartPtr<CPMaterial> m = materials->GetMaterial(10, "simple.fx", {"error.tga", "green.tga"});
  EXPECT_EQ(materials->GetMaterial(10, "simple.fx", {"error.tga", "green.tga"}).Get(), m.Get());
  EXPECT_NE(materials->GetMaterial(11, "simple.fx", {"error.tga", "green.tga"}).Get(), m.Get());
  EXPECT_NE(materials->GetMaterial(10, "interface.fx", {"error.tga", "green.tga"}).Get(), m.Get());
  EXPECT_NE(materials->GetMaterial(10, "simple.fx", {"green.tga", "error.tga"}).Get(), m.Get());
  EXPECT_EQ(m->GetLayer(), 10);
  EXPECT_EQ(m->GetEffect()->GetName(), "simple.fx");
  EXPECT_EQ(m->GetTextureBlock()->GetCount(), 2);
  // The launcher description names the effect; the game's, in the last test, does not.
  EXPECT_EQ(m->GetDescription(), "CPMaterial - simple.fx");
  // Once the other materials are gone, only this one holds its effect.
  Collect();
  // The three differing materials above were temporaries; after Collect deletes them, m's
  // reference is the only one left on the effect.
  EXPECT_EQ(m->GetEffect()->GetRefCount(), 1);

  CPSmartPtr<CPMaterial> bare = materials->GetMaterial(200, "interface.fx", {});
  EXPECT_EQ(bare->GetTextureBlock()->GetCount(), 0);
}

// The count is taken after Collect, with m still held. Once m is released, the same request yields
// a new material. After the next Collect the count is unchanged, because m was deleted and the new
// one added.
TEST_F(MaterialCache, AMaterialReleasedForGoodIsMadeAnew) {
  CPMaterialManager* materials = GetMaterialManager();
  CPSmartPtr<CPMaterial> m = materials->GetMaterial(0, "simple.fx", {"error.tga"});
  Collect();
  const size_t count = materials->GetCount();
  m = nullptr;
  // Released but not yet deleted: not handed out again.
  CPSmartPtr<CPMaterial> again = materials->GetMaterial(0, "simple.fx", {"error.tga"});
  Collect();
  EXPECT_EQ(materials->GetCount(), count);
  EXPECT_EQ(materials->GetMaterial(0, "simple.fx", {"error.tga"}).Get(), again.Get());
  again = nullptr;
  Collect();
  // With the last holder gone, the material, its effect and its texture block leave all three
  // caches.
  EXPECT_EQ(materials->GetCount(), count - 1);
  EXPECT_EQ(GetEffectManager()->GetCachedCount(), 0u);
  EXPECT_EQ(GetTextureManager()->GetBlockCount(), 0u);
}

TEST_F(MaterialCache, ClearFrameEmptiesEveryQueue) {
  CPSmartPtr<CPMaterial> a = GetMaterialManager()->GetMaterial(0, "simple.fx", {});
  CPSmartPtr<CPMaterial> b = GetMaterialManager()->GetMaterial(1, "simple.fx", {});
  a->GetBlockQueue().push_back(nullptr);
  b->GetBlockQueue().push_back(nullptr);
  GetMaterialManager()->ClearFrame();
  EXPECT_TRUE(a->GetBlockQueue().empty());
  EXPECT_TRUE(b->GetBlockQueue().empty());
}

// Resetting manager_ takes the texture and effect managers with it. The survivor is released
// afterwards and must find no cache to remove itself from.
TEST_F(MaterialCache, TheCachesLiveAndDieWithTheMaterialCache) {
  EXPECT_NE(GetTextureManager(), nullptr);
  EXPECT_NE(GetEffectManager(), nullptr);
  CPSmartPtr<CPMaterial> survivor = GetMaterialManager()->GetMaterial(0, "simple.fx", {"error.tga"});
  manager_.reset();
  EXPECT_EQ(GetMaterialManager(), nullptr);
  EXPECT_EQ(GetTextureManager(), nullptr);
  EXPECT_EQ(GetEffectManager(), nullptr);
  survivor = nullptr;  // released after the caches: nothing to leave
  Collect();
}

// In the game program a material's description is the bare class name, without the effect.
TEST_F(GameMaterialCache, TheGameDescribesMaterialsPlainly) {
  CPSmartPtr<CPMaterial> m = GetMaterialManager()->GetMaterial(9, "simple.fx", {});
  EXPECT_EQ(m->GetDescription(), "CPMaterial");
}

}  // namespace
}  // namespace rendertest
