// The description step of the game's loader: material from the cache,
// flags, parameter text, script, texture animations and part animations.
#include <gmock/gmock.h>

#include "engine/script/PScriptManager.h"
#include "tests/engine/scene/ResourceTestSupport.h"

namespace resourcetest {
namespace {

using ::testing::HasSubstr;

class DescriptionTest : public ResourceManagerTest {
 protected:
  // One object "body" with a child "arm", described by the sections.
  CPSmartPtr<CPGameObject> LoadDescribed(const std::string& sections, int32_t layerOffset = 0) {
    // The mesh has a root "body" with one child "arm", and the description's sections follow its
    // "mesh =" line.
    WriteMesh("body.msh", {Triangle("body", {Triangle("arm")})});
    WriteRdf("body.rdf", "mesh = body.msh\n" + sections);
    CPSmartPtr<CPGameObject> body = Load("body.rdf", layerOffset);
    // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT.
    EXPECT_TRUE(body);
    return body;
  }
};

TEST_F(DescriptionTest, TheMaterialComesFromTheCache) {
  WriteData("Data/Textures/red.tga", rendertest::SolidTga(4, 4, 0xFFFF0000));
  WriteData("Data/Textures/green.tga", rendertest::SolidTga(4, 4, 0xFF00FF00));
  // Texture names are lower-cased ("Red.tga" becomes "red.tga") and the third texture is dropped,
  // leaving 2. The layer is type 3 plus offset 20, which gives 23.
  CPSmartPtr<CPGameObject> body = LoadDescribed(
      "[body]\neffectfile = interface.fx\ntexturefile1 = Red.tga\ntexturefile2 = green.tga\n"
      "texturefile3 = ignored.tga\ntype = 3\n",
      20);
  ASSERT_TRUE(body);
  CPSmartPtr<CPMaterial> material = body->GetMaterial();
  ASSERT_TRUE(material);
  EXPECT_EQ(material->GetLayer(), 23);
  EXPECT_EQ(material, manager_->GetMaterial(23, "interface.fx", {"red.tga", "green.tga"}));
  EXPECT_EQ(material->GetTextureBlock()->GetCount(), 2);

  // Without a section: layer offset only, empty effect and first texture.
  CPSmartPtr<CPMaterial> plain = body->children[0]->GetMaterial();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetLayer(), 20);
  EXPECT_EQ(plain, manager_->GetMaterial(20, "", {""}));
}

TEST_F(DescriptionTest, FlagsAndParameterText) {
  CPSmartPtr<CPGameObject> body = LoadDescribed(
      "[body]\nvisible = none\ncollision = 0\nparam = \"Speed=3\"\n"
      "[arm]\nvisible = 2\ncollision = 7\n");
  ASSERT_TRUE(body);
  EXPECT_FALSE(body->visible);  // atoi of a word is 0
  EXPECT_FALSE(body->collision);
  EXPECT_EQ(body->param, "speed=3");
  // Without a script or animations, the body stays in the static batch.
  EXPECT_TRUE(body->staticGeometry);
  EXPECT_TRUE(body->children[0]->visible);
  EXPECT_TRUE(body->children[0]->collision);
  EXPECT_EQ(body->children[0]->param, "");

  // Unquoted, a value ends at the next "=".
  body = LoadDescribed("[body]\nparam = speed=3\n");
  EXPECT_EQ(body->param, "speed");
}

TEST_F(DescriptionTest, TheScriptOfThatNameIsBound) {
  // The script list is loaded from list.dat, and its stderr output is captured and thrown away.
  WriteData("Data/Scripts/list.dat", "mover t_level enemies\n");
  WriteData("Data/Scripts/mover.lua", "while true do Update() end\n");
  CPScriptManager scripts;
  testing::internal::CaptureStderr();
  scripts.LoadList();
  testing::internal::GetCapturedStderr();

  // The script name is matched lower-cased, so "Mover" binds "mover".
  CPSmartPtr<CPGameObject> body = LoadDescribed("[body]\nscript = Mover\n[arm]\nscript = nobody\n");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->GetScript(), scripts.GetScript("mover"));
  EXPECT_TRUE(body->GetScript());
  // The scripted object and its descendants leave the static batch; an
  // unknown name binds nothing but still does.
  EXPECT_FALSE(body->staticGeometry);
  EXPECT_FALSE(body->children[0]->GetScript());
  EXPECT_FALSE(body->children[0]->staticGeometry);
}

TEST_F(DescriptionTest, TextureAnimationsGoToTheObject) {
  // Effects are separated by semicolons and unknown ones such as "nonsense" are skipped, so the
  // body gets two, in order: moving, then fade.
  CPSmartPtr<CPGameObject> body = LoadDescribed(
      "[body]\nvertexeffect = movingtex 0.5,0;fade 255;nonsense 1\n"
      "[arm]\nvertexeffect = nonsense 1\n");
  ASSERT_TRUE(body);
  ASSERT_EQ(body->textureAnimations.size(), 2u);
  EXPECT_NE(dynamic_cast<CPTexAnimMoving*>(body->textureAnimations[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<CPTexAnimFade*>(body->textureAnimations[1].get()), nullptr);
  EXPECT_TRUE(body->textureAnimationsOn);
  EXPECT_FALSE(body->staticGeometry);
  // Nothing the factory knows: nothing changes.
  EXPECT_TRUE(body->children[0]->textureAnimations.empty());
  EXPECT_FALSE(body->children[0]->textureAnimationsOn);
  EXPECT_TRUE(body->children[0]->staticGeometry);
}

animationfile::SPAnimationKey Key(float duration, float x) {
  return {duration, Translation(x, 0, 0)};
}

TEST_F(DescriptionTest, PartAnimationsReachEveryObjectOfTheTreeWithATrack) {
  // swing.anm has tracks "ARM" and "ghost", and ghost matches no object in the tree. fly.anm has
  // tracks for both body and arm.
  WriteBytes("Data/Animations/swing.anm",
             AnimationFileBytes({{"ARM", {Key(1, 0), Key(1, 1), Key(1, 2)}}, {"ghost", {Key(1, 5)}}}));
  WriteBytes("Data/Animations/fly.anm", AnimationFileBytes({{"body", {Key(2, 0), Key(2, 3), Key(2, 6)}},
                                                            {"arm", {Key(2, 1), Key(2, 1), Key(2, 1)}}}));
  CPSmartPtr<CPGameObject> body =
      LoadDescribed("[body]\nanimation = idle,swing.anm;fly,fly.anm;x,missing.anm\n");
  ASSERT_TRUE(body);
  EXPECT_THAT(log_, HasSubstr("Part animations Data\\Animations\\missing.anm cannot be read"));
  CPGameObject& arm = *body->children[0];

  // The arm's idle track is current and loops; the body has no idle one.
  ASSERT_TRUE(arm.GetCurrentAnimation());
  // The idle track is made current on the arm, loops and points at the arm.
  EXPECT_TRUE(arm.GetCurrentAnimation()->loop);
  EXPECT_EQ(arm.GetCurrentAnimation()->target, &arm);
  EXPECT_EQ(arm.GetCurrentAnimation()->GetKeys()[2], Translation(2, 0, 0));
  EXPECT_FALSE(body->GetCurrentAnimation());

  const CPSmartPtr<CPPartAnimation>* bodyFly = body->GetAnimations().Find("fly");
  ASSERT_TRUE(bodyFly && *bodyFly);
  EXPECT_EQ((*bodyFly)->target, body.Get());
  // The durations 2, 2, 2 show that the body got fly.anm's "body" track.
  EXPECT_EQ((*bodyFly)->GetDurations(), (std::vector<float>{2, 2, 2}));
  EXPECT_TRUE(body->HasAnimations());
  EXPECT_FALSE(body->staticGeometry);
  EXPECT_NE(arm.GetAnimations().Find("fly"), nullptr);
  // swing.anm has no body track, so the body gets no idle.
  EXPECT_EQ(body->GetAnimations().Find("idle"), nullptr);
  EXPECT_EQ(body->GetAnimations().Find("x"), nullptr);
}

TEST_F(DescriptionTest, ObjectsOfTheSameNameGetTasksOfTheirOwn) {
  // Two children are both named "gun". Each gets its own copy of the track with its own target,
  // while the keys stay equal.
  WriteBytes("Data/Animations/spin.anm", AnimationFileBytes({{"gun", {Key(1, 0), Key(1, 1), Key(1, 2)}}}));
  WriteMesh("twins.msh", {Triangle("ship", {Triangle("gun"), Triangle("gun")})});
  WriteRdf("twins.rdf", "mesh = twins.msh\n[ship]\nanimation = idle,spin.anm\n");
  CPSmartPtr<CPGameObject> ship = Load("twins.rdf");
  ASSERT_TRUE(ship);
  const CPSmartPtr<CPPartAnimation>& a = ship->children[0]->GetCurrentAnimation();
  const CPSmartPtr<CPPartAnimation>& b = ship->children[1]->GetCurrentAnimation();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(a->target, ship->children[0].Get());
  EXPECT_EQ(b->target, ship->children[1].Get());
  EXPECT_EQ(a->GetKeys(), b->GetKeys());
  EXPECT_TRUE(b->loop);
}

}  // namespace
}  // namespace resourcetest
