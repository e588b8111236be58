// The launcher's layout loader: the 1024 x 768 authoring adapted by anchors
// and "stretch", the header's light and effect, texts by key, edit boxes,
// cursors, and loading into a screen that holds elements already.
#include <gmock/gmock.h>

#include <string>

#include "engine/core/PObb.h"
#include "engine/interface/PEditBox.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PStringTable.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PRenderObject.h"
#include "tests/engine/interface/LauncherInterfaceTestSupport.h"

namespace launchertest {
namespace {

using ::testing::ElementsAre;

class LauncherLayout : public LauncherInterfaceTest {
 protected:
  // Takes effect for the next Load, which adapts the 1024 x 768 layout to this size.
  void UseScreen(int width, int height) {
    cfg::screenWidth = width;
    cfg::screenHeight = height;
  }
};

TEST_F(LauncherLayout, AWindowLinePlacesARelativeQuad) {
  // The order 3 becomes the material layer 203 below.
  CPInterface* screen = Load("ui", Header() + "window\nname 10,20,100,50,0,0,100,50\n", 3);
  CPWindow* window = screen->FindWindow("name");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->visible);
  // The corner (10, 20) is shifted half a pixel, to 9.5 and 19.5.
  EXPECT_FLOAT_EQ(window->posX, 9.5f);
  EXPECT_FLOAT_EQ(window->posY, 19.5f);
  const SPVertex* v = window->GetVertices();
  // Vertices are local to the window, so vertex 2 is the size, 100 x 50. Its texels divide by the
  // 256 x 128 texture from the header.
  EXPECT_FLOAT_EQ(v[2].x, 100.0f);
  EXPECT_FLOAT_EQ(v[2].y, 50.0f);
  EXPECT_FLOAT_EQ(v[2].u, 100.0f / 256);
  EXPECT_FLOAT_EQ(v[2].v, 50.0f / 128);
  // The screen: its name, its quads (at the position) as its render part,
  // with the layout's texture under "interface.fx" at order 3 + 200.
  EXPECT_EQ(screen->GetDescription(), "CPInterface - ui");
  CPRenderObject* quads = screen->GetQuads();
  ASSERT_EQ(screen->GetRenderObject(), quads);
  ASSERT_EQ(quads->modelVertices.size(), 4u);
  EXPECT_FLOAT_EQ(quads->modelVertices[0].x, 9.5f);
  // World vertices add the position: 19.5 + 50 = 69.5.
  EXPECT_FLOAT_EQ(quads->worldVertices[2].y, 69.5f);
  EXPECT_THAT(quads->indices, ElementsAre(0, 1, 2, 0, 2, 3));
  ASSERT_TRUE(quads->GetMaterial());
  EXPECT_EQ(quads->GetMaterial()->GetLayer(), 203);
  EXPECT_EQ(quads->GetMaterial()->GetEffect()->GetName(), "interface.fx");
}

// Where a 1024 x 768 layout's window lands on an 800 x 600 screen.
TEST_F(LauncherLayout, AnchorsAndStretchAdaptTheLayoutToTheScreen) {
  UseScreen(800, 600);
  struct Case {
    const char* words;
    float x, y;  // the line's corner
    float posX, posY, w, h;
    bool visible;
  };
  // On 800 x 600 the screen is 224 narrower and 168 shorter than the layout. "r" moves x by 224
  // and "d" moves y by 168, so 900 becomes 676 and 700 becomes 532, each minus 0.5. "c" moves x by
  // 112, and center moves both by half: 512 becomes 400 and 384 becomes 300. "l" and "u" move
  // nothing. "stretch" scales the size, 1024 to 800 and 768 to 600.
  const Case cases[] = {
      {"true rd", 900, 700, 675.5f, 531.5f, 100, 50, true},
      {"true center", 512, 384, 399.5f, 299.5f, 100, 50, true},
      {"true lu", 512, 384, 511.5f, 383.5f, 100, 50, true},
      {"true ld", 10, 700, 9.5f, 531.5f, 100, 50, true},
      {"true ru", 900, 10, 675.5f, 9.5f, 100, 50, true},
      {"true cu", 512, 10, 399.5f, 9.5f, 100, 50, true},
      {"true cd", 512, 700, 399.5f, 531.5f, 100, 50, true},
      {"true Center", 512, 384, 511.5f, 383.5f, 100, 50, true},  // the words are case-sensitive
      {"False rd", 900, 700, 675.5f, 531.5f, 100, 50, true},     // only "false" hides
      {"false", 10, 20, 9.5f, 19.5f, 100, 50, false},
      {"rd", 900, 700, 899.5f, 699.5f, 100, 50, true},  // a lone placement word is the visibility word
      {"true stretch", 0, 0, -0.5f, -0.5f, 1024, 768, true},
  };
  for (const Case& c : cases) {
    // The texel rectangle 0,0,10,10 is fixed, since only position and size are under test.
    const std::string numbers = std::to_string(static_cast<int>(c.x)) + "," + std::to_string(static_cast<int>(c.y)) +
                                "," + (c.w == 1024 ? "1024,768" : "100,50") + ",0,0,10,10";
    CPInterface* screen = Load("ui", Header() + "window\nw " + numbers + " " + c.words + "\n");
    CPWindow* w = screen->FindWindow("w");
    ASSERT_NE(w, nullptr) << c.words;
    EXPECT_FLOAT_EQ(w->posX, c.posX) << c.words;
    EXPECT_FLOAT_EQ(w->posY, c.posY) << c.words;
    EXPECT_EQ(w->visible, c.visible) << c.words;
    // Only the stretch case, with its 1024 x 768 size, changes size.
    const float expectedW = c.w == 1024 ? 800.0f : c.w, expectedH = c.h == 768 ? 600.0f : c.h;
    EXPECT_EQ(w->GetVertices()[2].x, expectedW) << c.words;  // exactly: 768 x 600 x 1/768 is 600
    EXPECT_EQ(w->GetVertices()[2].y, expectedH) << c.words;
  }
  // "stretch" on the authoring screen changes nothing.
  UseScreen(1024, 768);
  // Here 1024/1024 and 768/768 leave the size as written.
  CPInterface* screen = Load("ui", Header() + "window\nback 0,0,1024,768,0,0,10,10 true stretch\n");
  EXPECT_EQ(screen->FindWindow("back")->GetVertices()[2].x, 1024.0f);
  EXPECT_EQ(screen->FindWindow("back")->GetVertices()[2].y, 768.0f);
}

TEST_F(LauncherLayout, KeywordsIgnoreCaseBlanksAndBrackets) {
  // Case and surrounding blanks or brackets do not matter, but "windows" is no keyword, so e is
  // never loaded. The button block reads three lines and is named after the first.
  CPInterface* screen = Load("ui", Header() +
                                       "WINDOW\na 0,0,1,1,0,0,1,1\n"
                                       "Window\nb 0,0,1,1,0,0,1,1\n"
                                       "  window  \nc 0,0,1,1,0,0,1,1\n"
                                       "[window]\nd 0,0,1,1,0,0,1,1\n"
                                       "windows\ne 0,0,1,1,0,0,1,1\n"
                                       "Button\n"
                                       "f 0,0,1,1,0,0,1,1\nf2 0,0,1,1,0,0,1,1\nf3 0,0,1,1,0,0,1,1\n");
  std::vector<std::string> names;
  for (const auto& element : screen->GetWindowList()) names.push_back(element->name);
  // The button f is also in the window list.
  EXPECT_THAT(names, ElementsAre("a", "b", "c", "d", "f"));
  ASSERT_EQ(screen->GetButtonList().size(), 1u);
  EXPECT_EQ(screen->GetButtonList()[0]->name, "f");
}

TEST_F(LauncherLayout, TheHeaderGivesTheLightAndTheSmoothEffect) {
  // The trailing "smooth" selects interface2.fx in place of interface.fx.
  CPInterface* screen = Load("ui", Header("light,on,0,0.5,1,0.25,0.5,0.75,smooth") + "window\nw 0,0,1,1,0,0,1,1\n");
  ASSERT_TRUE(screen->IsLightOn());
  const gfx::D3DLIGHT9& light = screen->GetLight();
  EXPECT_EQ(light.Type, gfx::D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(light.Direction.y, 0.5f);
  EXPECT_FLOAT_EQ(light.Diffuse.g, 0.5f);
  EXPECT_EQ(light.Diffuse.a, 0.0f);  // the launcher's light colours carry no alpha
  EXPECT_FLOAT_EQ(light.Specular.b, 0.75f);
  EXPECT_EQ(light.Range, 10000.0f);
  EXPECT_EQ(screen->GetQuads()->GetMaterial()->GetEffect()->GetName(), "interface2.fx");

  // This "light,off" line with "Smooth" leaves the light off and the effect at interface.fx.
  CPInterface* plain = Load("plain", Header("light,off,0,0,0,0,0,0,Smooth") + "window\nw 0,0,1,1,0,0,1,1\n");
  EXPECT_FALSE(plain->IsLightOn());
  EXPECT_EQ(plain->GetQuads()->GetMaterial()->GetEffect()->GetName(), "interface.fx");
}

TEST_F(LauncherLayout, TheThirdLineIsAlwaysTheLightLine) {
  // The first "window" is taken as the light line. The line "lost ..." after it is no keyword and
  // is skipped.
  CPInterface* screen = Load("ui",
                             "menu\nui.tga,256,128\n"
                             "window\nlost 0,0,1,1,0,0,1,1\n"
                             "window\nkept 0,0,1,1,0,0,1,1\n");
  EXPECT_EQ(screen->FindWindow("lost"), nullptr);
  EXPECT_NE(screen->FindWindow("kept"), nullptr);
  EXPECT_EQ(screen->GetWindowList().size(), 1u);
}

TEST_F(LauncherLayout, TextsShowTheTextOfTheirKey) {
  LoadFont();
  GetStringTable()["title"] = "ABC";
  CPInterface* screen = Load("ui", Header() +
                                       "text\ntitle f,10,20,title,rd\n"
                                       "text\nlost f,10,20,no_such_key\n");
  const SPInterfaceText* title = screen->FindText("title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->font, "f");
  // Texts are shifted +0.5, where windows get −0.5.
  EXPECT_FLOAT_EQ(title->x, 10.5f);  // "rd" on the authoring screen moves nothing
  EXPECT_FLOAT_EQ(title->y, 20.5f);
  EXPECT_EQ(title->object->parent, screen);
  CPRenderObject* glyphs = title->object->GetRenderObject();
  ASSERT_NE(glyphs, nullptr);
  // Three glyphs, A, B and C, at four vertices each.
  EXPECT_EQ(glyphs->modelVertices.size(), 12u);
  EXPECT_FLOAT_EQ(glyphs->modelVertices[0].x, 10.5f);
  // A missing key shows nothing and is entered with an empty text.
  const SPInterfaceText* lost = screen->FindText("lost");
  ASSERT_NE(lost, nullptr);
  EXPECT_TRUE(lost->object->GetRenderObject()->modelVertices.empty());
  // The missing key is entered with an empty text.
  ASSERT_NE(GetStringTable().Find("no_such_key"), nullptr);
  EXPECT_EQ(*GetStringTable().Find("no_such_key"), "");
}

TEST_F(LauncherLayout, EditBoxesStartWithTheirTextAndTheCaret) {
  LoadFont();
  UseScreen(800, 600);
  CPInterface* screen = Load("ui", Header() +
                                       "textedit\nname 512,384,f,8,center,AB\n"
                                       "textedit\nempty 10,10,f,3,lu\n");
  CPEditBox* name = screen->FindEditBox("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetText(), "AB");
  EXPECT_EQ(name->GetMaximum(), 8);
  const SPInterfaceText* record = screen->FindText("name");
  ASSERT_NE(record, nullptr);
  // "center" on 800 x 600 moves (512, 384) to (400, 300), and the text shift adds 0.5.
  EXPECT_FLOAT_EQ(record->x, 400.5f);
  EXPECT_FLOAT_EQ(record->y, 300.5f);
  EXPECT_EQ(record->object, name->GetRecord().object);
  EXPECT_EQ(record->object->GetRenderObject()->modelVertices.size(), 12u);  // A, B and the caret
  EXPECT_EQ(screen->GetEditBoxText("name"), "AB");
  // An unknown box gives an empty string.
  EXPECT_EQ(screen->GetEditBoxText("nothing"), "");

  CPEditBox* empty = screen->FindEditBox("empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetText(), "");
  EXPECT_EQ(screen->FindText("empty")->object->GetRenderObject()->modelVertices.size(), 4u);  // the caret
}

TEST_F(LauncherLayout, TheCursorHasItsOwnQuadMaterialAndBox) {
  CPInterface* screen = Load("ui", Header("light,on,0,0,1,1,1,1,smooth") +
                                       "window\ncursor 300,300,12,16,0,0,12,16 true rd\n"
                                       "window\nw 0,0,1,1,0,0,1,1\n");
  CPGameObject* cursor = screen->GetCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(screen->FindWindow("cursor"), nullptr);
  EXPECT_EQ(screen->GetWindowList().size(), 1u);
  EXPECT_EQ(cursor->parent, screen);
  ASSERT_NE(screen->GetCursors().Find("cursor"), nullptr);
  CPRenderObject* quad = cursor->GetRenderObject();
  ASSERT_NE(quad, nullptr);
  ASSERT_EQ(quad->modelVertices.size(), 4u);
  EXPECT_FLOAT_EQ(quad->modelVertices[2].x, 12.0f);
  EXPECT_FLOAT_EQ(quad->modelVertices[2].y, 16.0f);
  // The cursor has its own material at kCursorOrder, apart from the screen's layer.
  EXPECT_EQ(quad->GetMaterial()->GetLayer(), CPInterface::kCursorOrder);
  EXPECT_EQ(quad->GetMaterial()->GetEffect()->GetName(), "interface.fx");  // also on a smooth screen
  const CPObb& box = cursor->GetMainBox();
  // The box values follow the 12 x 16 quad: its centre y and half-height are both 8, half of 16.
  EXPECT_FLOAT_EQ(box.GetCentre().y, 8.0f);
  EXPECT_FLOAT_EQ(box.GetHalfExtents().x, 0.0f);
  EXPECT_FLOAT_EQ(box.GetHalfExtents().y, 8.0f);
}

TEST_F(LauncherLayout, ASecondCursorReplacesTheFirstWhichStaysAChild) {
  // Both lines are named "cursor". The later one wins the slot in the table.
  CPInterface* screen = Load("ui", Header() +
                                       "window\ncursor 0,0,12,12,0,0,12,12\n"
                                       "window\ncursor 0,0,20,20,0,0,20,20\n");
  CPGameObject* second = screen->GetCursor();
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(second->GetRenderObject()->modelVertices[2].x, 20.0f);
  EXPECT_EQ(screen->GetCursors().Find("cursor")->Get(), second);
  // The replaced cursor is not removed from the screen's children.
  EXPECT_EQ(screen->children.size(), 2u);
}

TEST_F(LauncherLayout, ASecondLoadAddsToTheScreen) {
  CPInterface* screen = Load("one", Header() + "window\na 0,0,1,1,0,0,1,1\nwindow\nb 0,0,1,1,0,0,1,1\n");
  // The second layout has its own texture and turns the light on.
  WriteData("Data/Interface/two1024.int",
            "menu\nother.tga,64,64\nlight,on,0,0,1,1,1,1\nwindow\nb 5,5,1,1,0,0,1,1\n");
  screen->Load("two", 7);
  EXPECT_EQ(screen->GetWindowList().size(), 3u);
  // With two windows named b, FindWindow returns the newer one: 5 − 0.5 = 4.5.
  EXPECT_FLOAT_EQ(screen->FindWindow("b")->posX, 4.5f);
  EXPECT_TRUE(screen->IsLightOn());
  // The new order 7 gives layer 207, and the screen takes the new layout's name.
  EXPECT_EQ(screen->GetQuads()->GetMaterial()->GetLayer(), 207);
  EXPECT_EQ(screen->GetQuads()->modelVertices.size(), 12u);  // both b are drawn
  EXPECT_EQ(screen->name, "two");
}

TEST_F(LauncherLayout, AnUnreadableLayoutLeavesTheScreenEmpty) {
  CPSmartPtr<CPInterface> screen(new CPInterface);
  testing::internal::CaptureStderr();
  screen->Load("missing", 0);
  // The error names the resolved file, the name plus the width 1024 plus ".int".
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("missing1024.int"));
  EXPECT_TRUE(screen->GetWindowList().empty());
  // No material is made when nothing was read.
  EXPECT_FALSE(screen->GetQuads()->GetMaterial());
  EXPECT_TRUE(screen->GetQuads()->modelVertices.empty());
}

}  // namespace
}  // namespace launchertest
