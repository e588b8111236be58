// The launcher's render-object loader: head modes, the line keys wherever
// they stand, sprites, lights, levels of detail, particle systems, the
// fallback and what a damaged or missing file gives.
#include <gmock/gmock.h>

#include <tinyxml.h>

#include "engine/config/PConfig.h"
#include "engine/scene/PAnimatedObject.h"
#include "engine/scene/PParticleSystem.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSprite.h"
#include "tests/engine/scene/LauncherResourceTestSupport.h"

namespace launcherresourcetest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each test starts from a mesh file whose single top object "house" holds "door" and "Chimney",
// with "knob" below "door". The tests use these names as parents for sprites, lights and particle
// systems, and as the targets of "[section]" keys.
class LauncherRenderObjectFile : public LauncherResourceTest {
 protected:
  void SetUp() override {
    LauncherResourceTest::SetUp();
    WriteMesh("house.msh", {Triangle("house", {Triangle("door", {Triangle("knob")}), Triangle("Chimney")})});
  }
};

// A head of "mesh = empty" yields an object named "empty" with no render part. Unlike a geometry
// head, it gets no level-of-detail entry for itself, so its count is 0 rather than 1.
TEST_F(LauncherRenderObjectFile, AnEmptyHeadGivesAGroupingObject) {
  WriteRdf("e.rdf", "mesh = empty\n");
  CPSmartPtr<CPGameObject> root = Load("e.rdf");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "empty");
  EXPECT_EQ(root->kind, RENDER_PART_NONE);
  EXPECT_TRUE(root->children.empty());
  EXPECT_EQ(root->GetLodCount(), 0u);
}

TEST_F(LauncherRenderObjectFile, AGeometryHeadBuildsMeshPartsWithTheManagersColour) {
  resources_->SetVertexColour(0xFF102030);
  // The mesh name is matched without regard to case, so "House.MSH" reaches the manager as
  // "house.msh". The "[door]" section sets the param of the child named door.
  WriteRdf("house.rdf", "mesh = House.MSH\n[door]\nparam = wooden\n");
  CPSmartPtr<CPGameObject> root = Load("house.rdf");
  ASSERT_TRUE(root);
  EXPECT_THAT(log_, Not(HasSubstr("damaged")));
  EXPECT_EQ(root->name, "house");
  EXPECT_EQ(root->fileName, "house.rdf");
  EXPECT_EQ(resources_->GetMeshFileName(), "house.msh");
  CPSmartPtr<CPGameObject> door = root->FindChild("door");
  ASSERT_TRUE(door);
  EXPECT_EQ(door->param, "wooden");
  ASSERT_EQ(door->kind, RENDER_PART_MESH);
  CPRenderObject* mesh = door->GetRenderObject();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetOwner(), door.Get());
  // The fixture's triangle gives three model vertices, and each takes the manager's vertex colour.
  // The world copy is sized to match.
  ASSERT_EQ(mesh->modelVertices.size(), 3u);
  EXPECT_EQ(mesh->modelVertices[1].diffuse, 0xFF102030u);
  EXPECT_EQ(mesh->worldVertices.size(), 3u);
  EXPECT_EQ(door->parts.size(), 1u);
  // The root's own entry comes first among its levels of detail.
  ASSERT_EQ(root->GetLodCount(), 1u);
  EXPECT_EQ(root->GetLodObject(0), root.Get());
}

// Both line keys apply to the root even when they stand in the "[door]" section. The later
// linecolor replaces the earlier one, and key points add up in file order, so the root holds two.
// The unknown "other" key is dropped.
TEST_F(LauncherRenderObjectFile, LineKeysCountWhereverTheyStand) {
  WriteRdf("house.rdf",
           "mesh = house.msh\n"
           "linecolor = ff0000\n"
           "other = dropped\n"
           "linekeypoint = 1, 2, 3\n"
           "[door]\n"
           "linecolor = 00FF00\n"
           "linekeypoint = 4, 5, 6\n");
  CPSmartPtr<CPGameObject> root = Load("house.rdf");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->lineColour, 0x0000FF00u);  // the second wins; no alpha is added
  ASSERT_EQ(root->lineKeyPoints.size(), 2u);
  EXPECT_EQ(root->lineKeyPoints[1], gfx::D3DXVECTOR3(4, 5, 6));
  CPSmartPtr<CPGameObject> door = root->FindChild("door");
  // The door section held only line keys, so the door's param stays empty.
  EXPECT_EQ(door->param, "");
}

// Hex digits are read from the start of the value up to the first other character, so "12zz" gives
// 0x12. A value that starts with a non-digit or a sign keeps the default. Six digits give no
// alpha; eight digits set it.
TEST_F(LauncherRenderObjectFile, ALineColourReadsItsLeadingHexadecimalDigits) {
  const struct {
    const char* value;
    uint32_t colour;
  } cases[] = {{"ff0000", 0x00FF0000u}, {"80ff0000", 0x80FF0000u}, {"12zz", 0x12u},
               {"zz12", CPGameObject::kDefaultLineColour}, {"-1", CPGameObject::kDefaultLineColour}};
  for (const auto& c : cases) {
    // Each case rewrites the same file, and the expectations rely on every Load reading it afresh.
    WriteRdf("house.rdf", std::string("mesh = house.msh\nlinecolor = ") + c.value + "\n");
    CPSmartPtr<CPGameObject> root = Load("house.rdf");
    ASSERT_TRUE(root) << c.value;
    EXPECT_EQ(root->lineColour, c.colour) << c.value;
  }
}

// The six-field form is name, position, half size and parent; the ten-field form adds an axis and
// a view angle. The "[lamp]" section applies to the sprite object, since that object is the child
// named lamp.
TEST_F(LauncherRenderObjectFile, SpritesTakeTheirFormAndParentByMode) {
  WriteRdf("house.rdf",
           "mesh = house.msh\n"
           "sprite = glow, 1, 2, 3, 0.5,\n"
           "sprite = lamp, 0, 2, 0, 0.25, knob, 0, 1, 0, 0.7\n"
           "sprite = lost, 0, 0, 0, 1, nobody\n"
           "[lamp]\n"
           "param = lit\n");
  CPSmartPtr<CPGameObject> root = Load("house.rdf");
  ASSERT_TRUE(root);
  // Six fields, empty parent: under the root, no axis, seen from everywhere.
  CPSmartPtr<CPGameObject> glow = root->GetChild("glow");
  ASSERT_TRUE(glow);
  ASSERT_NE(glow->GetSprite(), nullptr);
  EXPECT_EQ(glow->GetSprite()->viewAngle, 0.0f);
  EXPECT_EQ(glow->GetSprite()->axis, gfx::D3DXVECTOR3(0, 0, 0));
  // The fifth field, 0.5, is the sprite's half size.
  EXPECT_EQ(glow->GetSprite()->GetHalfSize(), 0.5f);
  EXPECT_EQ(glow->GetSprite()->GetOwner(), glow.Get());
  EXPECT_EQ(glow->GetPosition(), gfx::D3DXVECTOR3(1, 2, 3));
  EXPECT_FALSE(glow->shadow);
  EXPECT_FALSE(glow->staticGeometry);
  // Geometry mode gives sprites no box of their own.
  EXPECT_EQ(glow->GetMainBox().GetHalfExtents().x, 0.0f);

  // FindChild reaches knob below door. The lamp sprite is then a direct child of knob, its named
  // parent.
  CPSmartPtr<CPGameObject> knob = root->FindChild("knob");
  CPSmartPtr<CPGameObject> lamp = knob->GetChild("lamp");
  ASSERT_TRUE(lamp);
  EXPECT_EQ(lamp->GetSprite()->axis, gfx::D3DXVECTOR3(0, 1, 0));
  EXPECT_FLOAT_EQ(lamp->GetSprite()->viewAngle, 0.7f);
  EXPECT_EQ(lamp->param, "lit");
  // A parent that is not there: the root, in geometry mode.
  EXPECT_TRUE(root->GetChild("lost"));
}

// In the empty-head mode, the sprite's parent field "elsewhere" is ignored: the sprite goes under
// the root with a box whose half extent equals its half size of 2, and the light line makes
// nothing.
TEST_F(LauncherRenderObjectFile, AnEmptyHeadsSpritesHaveBoxesAndStayStatic) {
  WriteRdf("e.rdf", "mesh = empty\nsprite = glow, 0, 0, 0, 2, elsewhere\nlight = l, empty, x, 0, 0, 0, 1, 1, 1, 0, 5\n");
  CPSmartPtr<CPGameObject> root = Load("e.rdf");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->children.size(), 1u);  // no lights in this mode
  const CPSmartPtr<CPGameObject>& glow = root->children[0];
  EXPECT_TRUE(glow->staticGeometry);
  EXPECT_EQ(glow->GetMainBox().GetHalfExtents().x, 2.0f);
}

// Light fields are name, parent, an unused field, position, red, green, blue, linear attenuation
// and range. The parent "house" is the root's name. An unknown parent drops the light, rather than
// falling back to the root as sprites do.
TEST_F(LauncherRenderObjectFile, ALightIsAPointLightWithEqualColours) {
  WriteRdf("house.rdf",
           "mesh = house.msh\n"
           "light = l1, house, ignored, 1, 2, 3, 1, 0.8, 0.6, 0.1, 10\n"
           "light = l2, door, ignored, 0, 0, 0, 1, 1, 1, 0, 1\n"
           "light = l3, nobody, ignored, 0, 0, 0, 1, 1, 1, 0, 1\n");
  CPSmartPtr<CPGameObject> root = Load("house.rdf");
  ASSERT_TRUE(root);
  CPSmartPtr<CPGameObject> l1 = root->GetChild("l1");
  ASSERT_TRUE(l1);
  ASSERT_NE(l1->GetLight(), nullptr);
  const gfx::D3DLIGHT9& light = l1->GetLight()->light;
  EXPECT_EQ(light.Type, gfx::D3DLIGHT_POINT);
  for (const gfx::D3DCOLORVALUE& c : {light.Diffuse, light.Specular, light.Ambient}) {
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.8f);
    EXPECT_FLOAT_EQ(c.b, 0.6f);
    EXPECT_EQ(c.a, 0.0f);
  }
  EXPECT_EQ(light.Range, 10.0f);
  EXPECT_EQ(light.Attenuation0, 0.0f);
  EXPECT_FLOAT_EQ(light.Attenuation1, 0.1f);
  EXPECT_EQ(light.Attenuation2, 0.0f);
  // The light's box reaches as far as its range of 10.
  EXPECT_EQ(l1->GetMainBox().GetHalfExtents().y, 10.0f);
  EXPECT_EQ(l1->GetPosition(), gfx::D3DXVECTOR3(1, 2, 3));
  EXPECT_FALSE(l1->shadow);
  EXPECT_TRUE(root->FindChild("door")->GetChild("l2"));
  EXPECT_FALSE(root->FindChild("l3"));  // dropped
}

// Entry 0 is the root at distance 0, followed by one entry per lod line in order, giving four.
// "small.rdf" loads as a whole object, and "null" leaves an empty slot that keeps its distance.
// The missing file loads "wrong.rdf", whose empty head names the object "empty".
TEST_F(LauncherRenderObjectFile, LevelsOfDetailLoadWholeObjectsOrStayEmpty) {
  WriteMesh("small.msh", {Triangle("small")});
  WriteRdf("small.rdf", "mesh = small.msh\n");
  WriteRdf("wrong.rdf", "mesh = empty\n");
  WriteRdf("house.rdf", "mesh = house.msh\nlod = small.rdf, 50\nlod = null, 100\nlod = missing.rdf, 200\n");
  CPSmartPtr<CPGameObject> root = Load("house.rdf");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->GetLodCount(), 4u);
  EXPECT_EQ(root->GetLodObject(0), root.Get());
  EXPECT_EQ(root->GetLodDistance(0), 0);
  ASSERT_NE(root->GetLodObject(1), nullptr);
  EXPECT_EQ(root->GetLodObject(1)->name, "small");
  EXPECT_EQ(root->GetLodDistance(1), 50);
  EXPECT_EQ(root->GetLodObject(2), nullptr);
  EXPECT_EQ(root->GetLodDistance(2), 100);
  ASSERT_NE(root->GetLodObject(3), nullptr);
  EXPECT_EQ(root->GetLodObject(3)->name, "empty");  // "wrong.rdf" for a missing level
  // The root's own entry holds no reference: the caller's is the only one.
  EXPECT_EQ(root->GetRefCount(), 1);
}

TEST_F(LauncherRenderObjectFile, ALevelOfDetailNamingALoadUnderWayIsEmpty) {
  // loop.rdf names itself as "Loop.rdf"; the match ignores case, so that slot stays empty and the
  // log warns. other.rdf, loaded as level 2 while loop.rdf is still under way, names loop.rdf and
  // gets an empty slot 1 for it.
  WriteRdf("loop.rdf", "mesh = house.msh\nlod = Loop.rdf, 10\nlod = other.rdf, 20\n");
  WriteRdf("other.rdf", "mesh = house.msh\nlod = loop.rdf, 10\nlod = loop.rdf, 20\n");
  CPSmartPtr<CPGameObject> root = Load("loop.rdf");
  ASSERT_TRUE(root);
  EXPECT_THAT(log_, HasSubstr("name it again"));
  ASSERT_EQ(root->GetLodCount(), 3u);
  EXPECT_EQ(root->GetLodObject(1), nullptr);
  CPGameObject* other = root->GetLodObject(2);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetLodCount(), 3u);
  EXPECT_EQ(other->GetLodObject(1), nullptr);
  // The next load starts afresh.
  EXPECT_TRUE(Load("other.rdf")->GetLodObject(1));
}

TEST_F(LauncherRenderObjectFile, ParticleSystemsSkipSnowWithoutWeather) {
  // Weather is switched off for this load only. It is set back to 1 right after Load, before any
  // assertion can end the test and leave the global at 0.
  cfg::weather = 0;
  WriteRdf("house.rdf",
           "mesh = house.msh\n"
           "psystem = snow, house, 0, 0, 5, 0.2, flake\n"
           "psystem = snow4, house, 0, 0, 5, 0.2, flake, dust\n"
           "psystem = smoke, door, 0, 1, 0, 0.3, smoke\n"
           "psystem = deep, knob, 0, 0, 0, 0.3, smoke\n");
  CPSmartPtr<CPGameObject> root = Load("house.rdf");
  cfg::weather = 1;
  ASSERT_TRUE(root);
  // With weather off, the system named "snow" is not made. "snow4", on the same parent with the
  // same fields plus a second kind, is made.
  EXPECT_FALSE(root->GetChild("snow"));
  CPSmartPtr<CPGameObject> snow4 = root->GetChild("snow4");
  ASSERT_TRUE(snow4);
  auto* system = dynamic_cast<CPParticleSystem*>(snow4->GetParticleSystem());
  ASSERT_NE(system, nullptr);
  // Every field after the interval becomes a kind name, in order.
  EXPECT_EQ(system->GetKindNames(), (std::vector<std::string>{"flake", "dust"}));
  EXPECT_FLOAT_EQ(system->GetInterval(), 0.2f);
  EXPECT_EQ(system->GetOwner(), snow4.Get());
  EXPECT_EQ(snow4->GetPosition(), gfx::D3DXVECTOR3(0, 0, 5));
  EXPECT_EQ(snow4->GetMainBox().GetHalfExtents().z, 0.5f);
  EXPECT_FALSE(snow4->shadow);
  // Attached to a direct child of the root only.
  EXPECT_TRUE(root->FindChild("door")->GetChild("smoke"));
  // knob is a grandchild of the root, so a system naming it is not made at all.
  EXPECT_FALSE(root->FindChild("deep"));
}

TEST_F(LauncherRenderObjectFile, AParticleSystemWithoutAPositiveIntervalIsRefused) {
  // Each would emit without end; the good line beside them is made.
  WriteRdf("house.rdf",
           "mesh = house.msh\n"
           "psystem = zero, house, 0, 0, 5, 0, smoke\n"
           "psystem = negative, house, 0, 0, 5, -0.2, smoke\n"
           "psystem = word, house, 0, 0, 5, often, smoke\n"
           "psystem = missing, house, 0, 0, 5\n"
           "psystem = smoke, house, 0, 0, 5, 0.3, smoke\n");
  CPSmartPtr<CPGameObject> root = Load("house.rdf");
  ASSERT_TRUE(root);
  // SCOPED_TRACE tags each failure with the system's name, since the same lines check all four
  // refused systems.
  for (const char* name : {"zero", "negative", "word", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(root->FindChild(name));
    EXPECT_THAT(log_, HasSubstr(std::string("house.rdf: the particle system \"") + name + "\""));
  }
  // The message quotes the rejected value as written, here the word "often".
  EXPECT_THAT(log_, HasSubstr("\"often\", which is no positive number; the line makes no particle object"));
  CPSmartPtr<CPGameObject> smoke = root->GetChild("smoke");
  ASSERT_TRUE(smoke);
  ASSERT_NE(smoke->GetParticleSystem(), nullptr);
  EXPECT_FLOAT_EQ(dynamic_cast<CPParticleSystem*>(smoke->GetParticleSystem())->GetInterval(), 0.3f);
  // The good "smoke" line draws no refusal message of its own.
  EXPECT_THAT(log_, Not(HasSubstr("\"smoke\" has")));
}

// A mesh file whose top level holds anything other than exactly one object gets a grouping root,
// named after the rdf file as written (capital kept), with one child per top object. Zero objects
// leave the root childless.
TEST_F(LauncherRenderObjectFile, AnObjectCountOtherThanOneGroupsTheObjectsUnderTheRdfName) {
  WriteMesh("three.msh", {Triangle("a"), Triangle("b"), Triangle("c")});
  WriteMesh("none.msh", {});
  WriteRdf("Three.rdf", "mesh = three.msh\n");
  WriteRdf("none.rdf", "mesh = none.msh\n");
  CPSmartPtr<CPGameObject> root = Load("Three.rdf");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "Three.rdf");
  EXPECT_EQ(root->kind, RENDER_PART_NONE);
  EXPECT_EQ(root->children.size(), 3u);
  root = Load("none.rdf");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind, RENDER_PART_NONE);
  EXPECT_TRUE(root->children.empty());
}

TEST_F(LauncherRenderObjectFile, NamedTransformsAreMatchedWithoutMovingAnything) {
  // The stored transform name "ARM" matches the object "arm" despite the case, and no "damaged"
  // report follows. Yet the object's world x translation stays 0, so the stored translation of 5
  // is not applied.
  WriteMesh("moved.msh", {Triangle("root", {Triangle("arm")})}, {{"ARM", resourcetest::Translation(5, 6, 7)}});
  WriteRdf("moved.rdf", "mesh = moved.msh\n");
  CPSmartPtr<CPGameObject> root = Load("moved.rdf");
  ASSERT_TRUE(root);
  EXPECT_THAT(log_, Not(HasSubstr("damaged")));
  EXPECT_EQ(root->FindChild("arm")->worldMatrix._41, 0.0f);
  EXPECT_FALSE(root->IsDirty());  // the transforms were updated
}

// The missing file makes the loader try "wrong.rdf"; when that is missing too, it returns null
// instead of trying again. Once "wrong.rdf" exists, the same missing name loads its empty head.
TEST_F(LauncherRenderObjectFile, AMissingFileFallsBackToWrongRdfOnce) {
  CPSmartPtr<CPGameObject> root = Load("missing.rdf");
  EXPECT_FALSE(root);  // no "wrong.rdf" either: nothing, not a loop
  EXPECT_THAT(log_, HasSubstr("wrong.rdf"));
  WriteRdf("wrong.rdf", "mesh = empty\n");
  root = Load("missing.rdf");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "empty");
}

// When the head cannot build a root (here, a missing mesh file, or an anim head whose only frame
// file is missing), Load returns null and the later sprite, lod, light and psystem lines make
// nothing. The log names the cause.
TEST_F(LauncherRenderObjectFile, WithoutARootNothingElseIsMade) {
  WriteRdf("gone.rdf",
           "mesh = gone.msh\nsprite = s, 0, 0, 0, 1,\nlod = null, 100\n"
           "light = l, gone, x, 0, 0, 0, 1, 1, 1, 0, 1\npsystem = p, gone, 0, 0, 0, 1, smoke\n");
  WriteRdf("noframes.rdf", "mesh = anim;run,gone.frm\nsprite = s, 0, 0, 0, 1,\nlod = null, 100\n");
  EXPECT_FALSE(Load("gone.rdf"));
  EXPECT_THAT(log_, HasSubstr("gone.msh"));
  EXPECT_FALSE(Load("noframes.rdf"));
  EXPECT_THAT(log_, HasSubstr("no frame file"));
}

TEST_F(LauncherRenderObjectFile, ADamagedObjectFileStopsTheLoadNamingFileAndOffset) {
  std::vector<uint8_t> bytes = resourcetest::MeshFileBytes({Triangle("a", {Triangle("b")})});
  // Cutting the last ten bytes leaves the reader short, so the load fails and the log names the
  // file and an offset.
  bytes.resize(bytes.size() - 10);
  WriteBytes("Data/Meshes/cut.msh", bytes);
  WriteRdf("cut.rdf", "mesh = cut.msh\n");
  EXPECT_FALSE(Load("cut.rdf"));
  EXPECT_THAT(log_, HasSubstr("cut.msh is damaged"));
  EXPECT_THAT(log_, HasSubstr("offset"));

  // An object count past the data.
  std::vector<uint8_t> many = resourcetest::MeshFileBytes({Triangle("a"), Triangle("b")});
  // Overwriting the two bytes at offsets 4 and 5 makes the object count far larger than the data
  // holds, and the log points at offset 4.
  many[4] = 0xFF, many[5] = 0xFF;
  WriteBytes("Data/Meshes/many.msh", many);
  WriteRdf("many.rdf", "mesh = many.msh\n");
  EXPECT_FALSE(Load("many.rdf"));
  EXPECT_THAT(log_, HasSubstr("objects at offset 4"));

  // Nested deeper than 64 levels.
  SPMeshRecord deep = Triangle("leaf");
  // Seventy wrappers around the leaf give 71 levels, past the limit of 64.
  for (int i = 0; i < 70; ++i) deep = Triangle("level", {deep});
  WriteMesh("deep.msh", {deep});
  WriteRdf("deep.rdf", "mesh = deep.msh\n");
  EXPECT_FALSE(Load("deep.rdf"));
  EXPECT_THAT(log_, HasSubstr("deeper than 64"));
}

TEST_F(LauncherRenderObjectFile, AnAnimHeadBuildsFromTheFirstFrameAndAddsTheOthers) {
  WriteFrame("run.frm", AnimatedTriangle("Body", 0, {AnimatedTriangle("arm", 0)}));
  SPAnimatedRecord jump = AnimatedTriangle("body", 5, {AnimatedTriangle("arm", 5), AnimatedTriangle("ARM", 7)});
  WriteFrame("jump.frm", jump);
  // The anim head lists name,file pairs after "anim;". The first frame file builds the hierarchy,
  // with its root "Body" becoming "body". The missing file is logged and skipped, and later files
  // only add animations, so the root and the arm each hold two.
  WriteRdf("walker.rdf",
           "mesh = anim;run,run.frm;fly,missing.frm;jump,jump.frm\n"
           "sprite = eye, 0, 1, 0, 0.1, body, 0, 1, 0, 0.5\n"
           "sprite = gone, 0, 1, 0, 0.1, nobody\n"
           "lod = null, 80\n");
  CPSmartPtr<CPGameObject> root = Load("walker.rdf");
  ASSERT_TRUE(root);
  EXPECT_THAT(log_, HasSubstr("missing.frm"));
  EXPECT_EQ(root->name, "body");
  EXPECT_EQ(root->fileName, "walker.rdf");
  ASSERT_EQ(root->kind, RENDER_PART_ANIMATED);
  EXPECT_EQ(root->GetAnimatedObject()->GetAnimationCount(), 2u);
  // Animations are registered under the object's name, an ampersand, and the frame file.
  EXPECT_NE(animations_->Find("body&run.frm"), nullptr);
  EXPECT_NE(animations_->Find("body&jump.frm"), nullptr);
  CPSmartPtr<CPGameObject> arm = root->GetChild("arm");
  ASSERT_TRUE(arm);
  EXPECT_EQ(arm->GetAnimatedObject()->GetAnimationCount(), 2u);
  // A stored name with capitals finds no child; its record is skipped.
  EXPECT_EQ(animations_->Find("ARM&jump.frm"), nullptr);
  // The root's own entry plus the "null" level make two.
  EXPECT_EQ(root->GetLodCount(), 2u);
  // The six-field form: under the root by the root's name, with a box, no
  // axis; a sprite whose parent is not there is dropped.
  CPSmartPtr<CPGameObject> eye = root->GetChild("eye");
  ASSERT_TRUE(eye);
  EXPECT_EQ(eye->GetSprite()->viewAngle, 0.0f);
  EXPECT_EQ(eye->GetMainBox().GetHalfExtents().x, 0.1f);
  EXPECT_FALSE(root->FindChild("gone"));
}

TEST_F(LauncherRenderObjectFile, TheDescriptionKeyLoadsTheXml) {
  // The description file is read from Data/Descriptions and parsed as XML; the root keeps both the
  // file name and the parsed document.
  WriteData("Data/Descriptions/house.xml", "<house><price>100</price></house>");
  WriteRdf("house.rdf", "mesh = house.msh\ndescription = house.xml\n");
  CPSmartPtr<CPGameObject> root = Load("house.rdf");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->descriptionName, "house.xml");
  ASSERT_NE(root->GetDescriptionDocument().RootElement(), nullptr);
  EXPECT_STREQ(root->GetDescriptionDocument().RootElement()->Value(), "house");
}

TEST_F(LauncherRenderObjectFile, ShadowTexturesCountForOneLoadOnly) {
  // The shadowtextures key turns shadow textures on while this file loads; once Load returns, the
  // manager reports them off.
  WriteRdf("house.rdf", "mesh = house.msh\nshadowtextures = shadows, _s.tga, _s.fx\n");
  ASSERT_TRUE(Load("house.rdf"));
  EXPECT_FALSE(resources_->AreShadowTexturesActive());
}

}  // namespace
}  // namespace launcherresourcetest
