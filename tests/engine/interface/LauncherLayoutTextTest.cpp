// The launcher's text layout: glyphs into the render object, "^" line
// breaks, the pen stepping by the ink width, and objects that take no text.
#include <gmock/gmock.h>

#include <string>

#include "engine/interface/PFontManager.h"
#include "engine/scene/PRenderObject.h"
#include "engine/scene/PSprite.h"
#include "tests/engine/interface/LauncherInterfaceTestSupport.h"

namespace launchertest {
namespace {

using ::testing::ElementsAre;

class LauncherLayoutText : public LauncherInterfaceTest {
 protected:
  void SetUp() override {
    LauncherInterfaceTest::SetUp();
    LoadFont();
  }

  CPSmartPtr<CPGameObject> TextObject() {
    CPSmartPtr<CPGameObject> object(new CPGameObject("text"));
    object->kind = RENDER_PART_MESH;
    object->renderPart = new CPRenderObject(object.Get());
    return object;
  }
};

TEST_F(LauncherLayoutText, ACaretBreaksTheLineBackToX) {
  CPSmartPtr<CPGameObject> object = TextObject();
  CPSmartPtr<CPGameObject> result = g_pFontManager->LayoutText(object, 10, 20, "f", "AB^CA");
  EXPECT_EQ(result, object);
  const CPRenderObject& glyphs = *object->GetRenderObject();
  ASSERT_EQ(glyphs.modelVertices.size(), 16u);
  // Top-left corners: A and B on the first line, the pen moving by the
  // advance less 2 (the quads overlap by 2); C and A a line (6) lower.
  const float corners[4][2] = {{10, 20}, {12, 20}, {10, 26}, {14, 26}};
  for (int q = 0; q < 4; ++q) {
    EXPECT_FLOAT_EQ(glyphs.modelVertices[4 * q].x, corners[q][0]) << q;
    EXPECT_FLOAT_EQ(glyphs.modelVertices[4 * q].y, corners[q][1]) << q;
  }
  // The quad is the whole advance wide.
  EXPECT_FLOAT_EQ(glyphs.modelVertices[1].x, 14.0f);
  EXPECT_FLOAT_EQ(glyphs.modelVertices[10].x, 16.0f);  // C: advance 6
  EXPECT_THAT(std::vector<uint16_t>(glyphs.indices.begin() + 12, glyphs.indices.end()),
              ElementsAre(8, 9, 10, 8, 10, 11, 12, 13, 14, 12, 14, 15));
  EXPECT_EQ(glyphs.worldVertices.size(), 16u);
  EXPECT_EQ(glyphs.GetMaterial(), Font("f")->material);
  // The object's own lists stay as they were.
  EXPECT_TRUE(object->modelVertices.empty());
}

TEST_F(LauncherLayoutText, OnlyCaretsGiveEmptyListsAndTheFontsMaterial) {
  CPSmartPtr<CPGameObject> object = TextObject();
  g_pFontManager->LayoutText(object, 0, 0, "f", "AAA");
  g_pFontManager->LayoutText(object, 0, 0, "f", "^^");
  const CPRenderObject& glyphs = *object->GetRenderObject();
  EXPECT_TRUE(glyphs.modelVertices.empty());
  EXPECT_TRUE(glyphs.indices.empty());
  EXPECT_EQ(glyphs.GetMaterial(), Font("f")->material);
}

TEST_F(LauncherLayoutText, AnObjectWithoutARenderObjectTakesNoText) {
  CPSmartPtr<CPGameObject> sprite(new CPGameObject("sprite"));
  sprite->kind = RENDER_PART_SPRITE;
  sprite->renderPart = new CPSprite(1.0f);
  EXPECT_EQ(g_pFontManager->LayoutText(sprite, 0, 0, "f", "AB"), nullptr);
  CPSmartPtr<CPGameObject> bare(new CPGameObject("bare"));
  EXPECT_EQ(g_pFontManager->LayoutText(bare, 0, 0, "f", "AB"), nullptr);
  EXPECT_TRUE(bare->modelVertices.empty());
}

TEST_F(LauncherLayoutText, AnUnknownFontLeavesEmptyLists) {
  CPSmartPtr<CPGameObject> object = TextObject();
  g_pFontManager->LayoutText(object, 0, 0, "f", "AB");
  testing::internal::CaptureStderr();
  EXPECT_EQ(g_pFontManager->LayoutText(object, 0, 0, "nofont", "AB"), object);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(object->GetRenderObject()->modelVertices.empty());
}

}  // namespace
}  // namespace launchertest
