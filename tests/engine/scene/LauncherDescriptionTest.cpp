// The launcher's description step: materials by kind, loose-file variants
// for shadows and flames, flags, texture animations, baking into the
// renderer's mesh cache and part animations.
#include <gmock/gmock.h>

#include "engine/files/PPackArchive.h"
#include "engine/files/PPackWriter.h"
#include "engine/render/PRender.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PAnimationFile.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSprite.h"
#include "tests/engine/scene/LauncherResourceTestSupport.h"

namespace launcherresourcetest {
namespace {

class LauncherDescription : public LauncherResourceTest {
 protected:
  // Copies of the simple effect under these names let the flame (holey.fx) and shadow
  // (holey_shadow.fx) lookups find their files on disk.
  void SetUp() override {
    LauncherResourceTest::SetUp();
    for (const char* fx : {"holey.fx", "holey_shadow.fx", "shadow.fx"})
      WriteData(std::string("Data/Effects/") + fx, rendertest::SourceData("Effects/simple.fx"));
  }
  // Pack archives mounted by a test are forgotten and the renderer is stopped before the base
  // teardown, so neither outlives the fixture.
  void TearDown() override {
    g_PackArchives.clear();
    if (render_) render_->Stop();
    render_ = nullptr;
    LauncherResourceTest::TearDown();
  }
  // A renderer for the steps that need one (shadow material, baking); it
  // takes the fixture's device.
  void StartRenderer() {
    render_ = new CPRender();
    ASSERT_TRUE(render_->Start());
  }

  // A mesh object of kind 0 described by the section.
  CPSmartPtr<CPGameObject> Describe(const CPDescription& section, int32_t layerOffset = 0,
                                    const char* name = "crate") {
    // A single triangle gives the mesh part geometry. The section is then applied with the given
    // layer offset, which adds to the section's type.
    CPSmartPtr<CPGameObject> object = new CPGameObject(name);
    object->kind = RENDER_PART_MESH;
    CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(object.Get());
    mesh->modelVertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    mesh->indices = {0, 1, 2};
    object->renderPart = mesh.Get();
    resources_->ApplyDescription(object, section, layerOffset);
    return object;
  }
  CPSmartPtr<CPMaterial> Material(int32_t layer, const std::string& effect, const std::vector<std::string>& textures) {
    // The tests compare this by pointer, so a description passes only when it picked the very
    // material the manager hands out for these arguments.
    return manager_->GetMaterial(layer, effect, textures);
  }

  CPSmartPtr<CPRender> render_;
};

TEST_F(LauncherDescription, TheMaterialTakesTheTexturesThatArePresent) {
  const struct {
    CPDescription section;
    int32_t layerOffset;
    int32_t layer;
    std::string effect;
    std::vector<std::string> textures;
  } cases[] = {
      {{{"texturefile3", "c.tga"}}, 0, 0, "", {"", "c.tga"}},
      {{{"texturefile1", "a.tga"}, {"texturefile2", ""}}, 0, 0, "", {"a.tga", ""}},
      {{{"effectfile", "simple.fx"}, {"texturefile4", "d.tga"}, {"texturefile2", "b.tga"}, {"type", "3"}},
       20, 23, "simple.fx", {"", "b.tga", "d.tga"}},
  };
  // Slot 0 always holds texturefile1, empty when missing. Texturefiles 2 to 4 follow in number
  // order only when their key is given, even with an empty value, so texturefile3 alone lands at
  // index 1. The layer is the type plus the offset, here 3 + 20 = 23, and a missing effect is
  // empty.
  for (const auto& c : cases) {
    CPSmartPtr<CPGameObject> object = Describe(c.section, c.layerOffset);
    EXPECT_EQ(object->GetRenderObject()->GetMaterial(), Material(c.layer, c.effect, c.textures))
        << c.layer << " " << c.textures.size();
  }
}

TEST_F(LauncherDescription, TheMaterialGoesToThePartOfTheKind) {
  // Type 4 with no texture gives layer 4 and a single empty texture. The same material must land
  // on a sprite part and on an animated part.
  const CPDescription section{{"effectfile", "simple.fx"}, {"type", "4"}};
  const CPSmartPtr<CPMaterial> expected = Material(4, "simple.fx", {""});
  CPSmartPtr<CPGameObject> sprite = new CPGameObject("s");
  sprite->kind = RENDER_PART_SPRITE;
  CPSmartPtr<CPSprite> part = new CPSprite(1);
  sprite->renderPart = part.Get();
  resources_->ApplyDescription(sprite, section, 0);
  EXPECT_EQ(part->GetMaterial(), expected);

  CPSmartPtr<CPGameObject> animated = new CPGameObject("a");
  animated->kind = RENDER_PART_ANIMATED;
  CPSmartPtr<CPAnimatedObject> animatedPart = new CPAnimatedObject();
  animated->renderPart = animatedPart.Get();
  resources_->ApplyDescription(animated, section, 0);
  EXPECT_EQ(animatedPart->GetMaterial(), expected);
}

TEST_F(LauncherDescription, FlagsParamAndFlameType) {
  CPSmartPtr<CPGameObject> object =
      Describe({{"visible", "yes"}, {"shadow", "0"}, {"param", "heavy"}, {"collision", "0"}, {"flametype", "2"}});
  EXPECT_FALSE(object->visible);  // atoi("yes") is 0
  EXPECT_FALSE(object->shadow);
  EXPECT_EQ(object->param, "heavy");
  EXPECT_FALSE(object->collision);
  EXPECT_EQ(object->flameType, 2);
  // An empty section leaves the defaults: visible, colliding and no flame type.
  object = Describe({});
  EXPECT_TRUE(object->visible);
  EXPECT_TRUE(object->collision);
  EXPECT_EQ(object->flameType, CPGameObject::kNoFlame);
}

TEST_F(LauncherDescription, ShadowMaterialsNeedARenderer) {
  CPSmartPtr<CPGameObject> object = Describe({{"effectfile", "holey.fx"}, {"texturefile1", "a.tga"}});
  // Without a renderer no shadow material is made and the mesh is not baked.
  EXPECT_FALSE(object->shadowMaterial);
  EXPECT_FALSE(object->GetRenderObject()->IsBaked());

  StartRenderer();
  object = Describe({{"effectfile", "holey.fx"}, {"texturefile1", "a.tga"}});
  // With a renderer, holey.fx takes its own shadow effect on layer 16 with the first texture; any
  // other effect takes the renderer's shared shadow material.
  EXPECT_EQ(object->shadowMaterial, Material(16, "holey_shadow.fx", {"a.tga"}));
  object = Describe({{"effectfile", "simple.fx"}});
  EXPECT_EQ(object->shadowMaterial, render_->GetShadowMaterial());
  // "shadow" given in the description does not take the material back.
  object = Describe({{"effectfile", "simple.fx"}, {"shadow", "0"}});
  EXPECT_TRUE(object->shadowMaterial);
  // Objects made without a shadow get none.
  CPSmartPtr<CPGameObject> sprite = new CPGameObject("s");
  // An object whose shadow is already off before the description gets no shadow material.
  sprite->shadow = false;
  resources_->ApplyDescription(sprite, {}, 0);
  EXPECT_FALSE(sprite->shadowMaterial);
}

TEST_F(LauncherDescription, FlameTexturesAreFoundLooseOnly) {
  WriteData("Data/Textures/crate_fire.tga", rendertest::SolidTga(2, 2, 0xFFFF8000));
  WriteData("Data/Textures/a_fire.tga", rendertest::SolidTga(2, 2, 0xFFFF8000));
  const struct {
    const char* texture;
    const char* flame;
  } cases[] = {{"crate", "crate_fire.tga"}, {"a.b.tga", "a_fire.tga"}, {"other.tga", nullptr}};
  // The flame texture is the first texture's name cut at its first dot, plus _fire.tga. So crate
  // gives crate_fire.tga and a.b.tga gives a_fire.tga, while other_fire.tga is not on disk, so
  // there is no flame material. A found one sits on layer 20 with holey.fx.
  for (const auto& c : cases) {
    CPSmartPtr<CPGameObject> object = Describe({{"texturefile1", c.texture}});
    if (c.flame)
      EXPECT_EQ(object->flameMaterial, Material(20, "holey.fx", {c.flame})) << c.texture;
    else
      EXPECT_FALSE(object->flameMaterial) << c.texture;
  }

  // A flame texture inside an archive is not found by the existence test.
  CPPackArchiveWriter writer("Data");
  ASSERT_TRUE(writer.AddFile("Textures/packed_fire.tga", std::vector<uint8_t>(4, 0)));
  std::vector<uint8_t> archive;
  ASSERT_TRUE(writer.Build(archive));
  WriteBytes("Data/game.dat", archive);
  ASSERT_EQ(MountPackArchives(), S_OK);
  // The packed file can be loaded through the data file reader, yet the description finds no flame
  // material for it.
  CPDataFile packed("Data\\Textures\\packed_fire.tga");
  ASSERT_EQ(packed.Load(), S_OK);
  EXPECT_FALSE(Describe({{"texturefile1", "packed.tga"}})->flameMaterial);
}

TEST_F(LauncherDescription, ShadowTexturesReplaceTheEffectWhenBothFilesLieOnDisk) {
  WriteData("Data/Textures/shadows/crate_s.tga", rendertest::SolidTga(2, 2, 0xFF000000));
  WriteData("Data/Effects/simple_s.fx", rendertest::SourceData("Effects/simple.fx"));
  WriteMesh("crate.msh", {Triangle("crate"), Triangle("lid")});
  // shadowtextures names a folder, a texture suffix and an effect suffix. For part crate,
  // shadows\crate_s.tga exists, so simple.fx becomes simple_s.fx and that texture is appended
  // after a.tga.
  WriteRdf("crate.rdf",
           "mesh = crate.msh\nshadowtextures = shadows, _s.tga, _s.fx\n"
           "[crate]\neffectfile = simple.fx\ntexturefile1 = a.tga\n"
           "[lid]\neffectfile = simple.fx\ntexturefile1 = a.tga\n");
  CPSmartPtr<CPGameObject> root = Load("crate.rdf");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetChild("crate")->GetRenderObject()->GetMaterial(),
            Material(0, "simple_s.fx", {"a.tga", "shadows\\crate_s.tga"}));
  // No shadow texture for the lid: its plain material.
  EXPECT_EQ(root->GetChild("lid")->GetRenderObject()->GetMaterial(), Material(0, "simple.fx", {"a.tga"}));

  // Without the effect on disk, or with an effect name too short to cut,
  // nothing changes.
  WriteRdf("short.rdf",
           "mesh = crate.msh\nshadowtextures = shadows, _s.tga, _s.fx\n[crate]\neffectfile = fx\n");
  root = Load("short.rdf");
  ASSERT_TRUE(root);
  // With effect fx and no texture, the material stays fx with one empty texture.
  EXPECT_EQ(root->GetChild("crate")->GetRenderObject()->GetMaterial(), Material(0, "fx", {""}));
}

TEST_F(LauncherDescription, VertexEffectsInsteadOfBaking) {
  StartRenderer();
  WriteMesh("Crate.msh", {Triangle("crate", {Triangle("lid"), Triangle("glass")})});
  // lid lists one known vertex effect and one unknown, while glass lists only the unknown.
  WriteRdf("crate.rdf",
           "mesh = Crate.msh\n[lid]\nvertexeffect = fade 10;bogus 1\n[glass]\nvertexeffect = bogus 1\n");
  CPSmartPtr<CPGameObject> root = Load("crate.rdf");
  ASSERT_TRUE(root);
  CPRenderObject* crate = root->GetRenderObject();
  EXPECT_TRUE(crate->IsBaked());
  // The cache name joins the lower-cased mesh file with the part name, so Crate.msh and crate give
  // crate.mshcrate. The triangle's three vertices go into the cache.
  EXPECT_EQ(crate->cacheName, "crate.mshcrate");
  EXPECT_NE(crate->cacheEntry, nullptr);
  EXPECT_EQ(crate->cacheEntry->vertexCount, 3);

  CPSmartPtr<CPGameObject> lid = root->GetChild("lid");
  EXPECT_FALSE(lid->GetRenderObject()->IsBaked());
  EXPECT_TRUE(lid->GetRenderObject()->modifiersOn);
  // Only fade is kept as a modifier; bogus is skipped.
  EXPECT_EQ(lid->GetRenderObject()->modifiers.size(), 1u);
  EXPECT_FALSE(lid->staticGeometry);
  // "vertexeffect" with nothing it knows: not baked all the same.
  CPSmartPtr<CPGameObject> glass = root->GetChild("glass");
  // glass has no modifiers yet is left unbaked, while it still counts as static geometry.
  EXPECT_FALSE(glass->GetRenderObject()->IsBaked());
  EXPECT_FALSE(glass->GetRenderObject()->modifiersOn);
  EXPECT_TRUE(glass->staticGeometry);
}

TEST_F(LauncherDescription, TwoAnimationEntriesOfOneNameKeepTheSecond) {
  gfx::D3DXMATRIX at;
  gfx::D3DXMatrixTranslation(&at, 1, 0, 0);
  // one.anm gets two keys and two.anm gets three, both for part lid.
  for (size_t keys : {2, 3}) {
    CPDataFileWriter out("unused");
    animationfile::WriteAnimationFile(out, {{"lid", std::vector<animationfile::SPAnimationKey>(keys, {1, at})}});
    WriteBytes(keys == 2 ? "Data/Animations/one.anm" : "Data/Animations/two.anm", out.GetBuffer());
  }
  WriteMesh("crate.msh", {Triangle("crate", {Triangle("lid")})});
  // open is listed twice, and shut points at a file that is absent.
  WriteRdf("crate.rdf", "mesh = crate.msh\n[crate]\nanimation = open,one.anm;open,two.anm;shut,none.anm\n");
  CPSmartPtr<CPGameObject> root = Load("crate.rdf");
  ASSERT_TRUE(root);
  CPSmartPtr<CPGameObject> lid = root->GetChild("lid");
  // The second open replaces the first (three keys) and shut adds nothing. The animation goes to
  // the part named in the file, not to the section's object.
  ASSERT_EQ(lid->GetAnimations().Size(), 1u);
  const CPSmartPtr<CPPartAnimation>* open = lid->GetAnimations().Find("open");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ((*open)->target, lid.Get());
  EXPECT_EQ((*open)->GetKeys().size(), 3u);
  EXPECT_TRUE(root->GetAnimations().Empty());
}

}  // namespace
}  // namespace launcherresourcetest
