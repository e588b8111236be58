// The interface script functions as scripts call them on a launcher screen:
// making and showing screens, window places and sizes, texts and fonts, the
// edit box, the cursor, the keyboard selection, and what each does without
// a screen.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PUtils.h"
#include "engine/interface/PEditBox.h"
#include "engine/scene/PRenderObject.h"
#include "racing/data/PGameDataManager.h"
#include "tests/engine/interface/LauncherInterfaceTestSupport.h"
#include "tests/racing/script/RacingScriptTestSupport.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A window "w", a button "b", a text "t" in the font "f", a name box of three
// characters and a cursor.
std::string Layout() {
  // The layout below is what the tests rely on: window w at 10,20 reads back as 9.5,19.5, the box
  // "name" takes at most 3 characters, b is the only button, and the window "cursor" is the arrow
  // that CursorsSwitchByName hides and shows.
  return launchertest::Header() + "window\nw 10,20,30,40,0,0,30,40\n" +
         launchertest::Button("b", "100,100,50,20,0,0,50,20") + "text\nt f,200,300,title_key\n" +
         "textedit\nname 412,300,f,3\n" + "window\ncursor 0,0,8,8,0,120,8,8\n";
}

class InterfaceFunctions : public launchertest::LauncherInterfaceTest {
 protected:
  // Fonts are written and loaded first, then the layout is loaded as the screen "ui". Its handle
  // is bound to the Lua global s, which every chunk below passes as the screen.
  void SetUp() override {
    LauncherInterfaceTest::SetUp();
    LoadFonts();
    screen = Load("ui", Layout());
    lua.SetHandle("s", screen);
  }
  void TearDown() override {
    // TextsMoveAndStayWhileTheLauncherShutsDown sets the exit flag to 1. Clearing it here keeps
    // that setting from reaching later tests.
    g_ExitFlag = 0;
    LauncherInterfaceTest::TearDown();
  }

  // "f" draws 6 pixels high, "g" 12.
  void LoadFonts() {
    WriteData("Data/Fonts/fonts.dat", "f\ng\n");
    WriteData("Data/Fonts/f.fnt", fonttest::Fnt(64, 64, 4, 6, {"A\t2", "B\t2", "C\t4"}));
    WriteData("Data/Fonts/g.fnt", fonttest::Fnt(128, 128, 8, 12, {"A\t2", "B\t2", "C\t4"}));
    WriteData("Data/Textures/f.tga", rendertest::SolidTga(64, 64, 0xFFFFFFFF));
    WriteData("Data/Textures/g.tga", rendertest::SolidTga(128, 128, 0xFFFFFFFF));
    // Load reads fonts.dat, so it must run after all five files above are written.
    fonts_->Load();
  }

  // The glyph quads of a text element, each as its height.
  std::vector<float> GlyphHeights(const std::string& textName) {
    const auto& vertices = screen->FindText(textName)->object->GetRenderObject()->modelVertices;
    std::vector<float> heights;
    // Each glyph is one quad of four vertices. Its height is the fourth vertex's y minus the
    // first's, so 8 vertices give two heights. The i + 3 bound drops a trailing partial quad.
    for (size_t i = 0; i + 3 < vertices.size(); i += 4) heights.push_back(vertices[i + 3].y - vertices[i].y);
    return heights;
  }

  CPInterface* screen = nullptr;
  racingscripttest::RacingState lua;
};

TEST_F(InterfaceFunctions, WindowsArePlacedSizedAndShown) {
  // A position loaded from the layout reads back half a pixel less, 10,20 as 9.5,19.5.
  // SetWindowPositionShop applies the same offset (100,50 reads 99.5,49.5), while
  // SetWindowPosition stores 7,8 exactly.
  EXPECT_THAT(lua.Recorded("R(GetWindowPosition(s, 'w'))"), ElementsAre("9.5", "19.5"));
  EXPECT_THAT(lua.Recorded("SetWindowPositionShop(s, 'w', 100, 50) R(GetWindowPosition(s, 'w'))"),
              ElementsAre("99.5", "49.5"));
  EXPECT_THAT(lua.Recorded("SetWindowPosition(s, 'w', 7, 8) R(GetWindowPosition(s, 'w'))"),
              ElementsAre("7", "8"));

  // SetWindowSize rebuilds the four corners from 0,0 to the new size, clockwise from the top left.
  // The check below shows that the position is left at 7,8.
  ASSERT_EQ(lua.Run("SetWindowSize(s, 'w', 64, 32)"), "");
  const SPVertex* corners = screen->FindWindow("w")->GetVertices();
  const float expected[4][2] = {{0, 0}, {64, 0}, {64, 32}, {0, 32}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(corners[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(corners[i].y, expected[i][1]) << i;
  }
  EXPECT_THAT(lua.Recorded("R(GetWindowPosition(s, 'w'))"), ElementsAre("7", "8"));

  ASSERT_EQ(lua.Run("SetWindowVisible(s, 'w', false)"), "");
  EXPECT_FALSE(screen->FindWindow("w")->visible);
  // A true number works like true. UpdateInterfaceBuffers rebuilds the screen's quad buffer, which
  // is why it can be counted right after.
  ASSERT_EQ(lua.Run("SetWindowVisible(s, 'w', 1) UpdateInterfaceBuffers(s)"), "");
  EXPECT_TRUE(screen->FindWindow("w")->visible);
  // The window and the button's picture.
  EXPECT_EQ(screen->GetQuads()->modelVertices.size(), 8u);
}

TEST_F(InterfaceFunctions, WithoutAScreenOrANameNothingChanges) {
  // Both a nil screen and an unknown window name give -1,-1.
  EXPECT_THAT(lua.Recorded("R(GetWindowPosition(nil, 'w'))"), ElementsAre("-1", "-1"));
  EXPECT_THAT(lua.Recorded("R(GetWindowPosition(s, 'nowhere'))"), ElementsAre("-1", "-1"));
  EXPECT_THAT(lua.Recorded("R(GetTextPosition(nil, 't'))"), ElementsAre("-1", "-1"));
  // select('#') counts the returned values. With a nil screen these functions return nothing at
  // all, not even nil.
  EXPECT_THAT(lua.Recorded("R(select('#', EditBoxTextLength(nil, 'name')), select('#', GetEditBoxText(nil, "
                           "'name')), select('#', GetCursor(nil)))"),
              ElementsAre("0", "0", "0"));
  // On a real screen an unknown box still returns values, 0 and an empty string, unlike the nil
  // screen above.
  EXPECT_THAT(lua.Recorded("R(EditBoxTextLength(s, 'nobox'), GetEditBoxText(s, 'nobox'))"),
              ElementsAre("0", ""));
  // Every setter, run against a handle h that is not a screen.
  const std::string everySetter =
      "SetWindowPositionShop(h, 'w', 1, 2) SetWindowPosition(h, 'w', 1, 2) SetWindowSize(h, 'w', 1, 2) "
      "SetWindowVisible(h, 'w', false) SetText(h, 't', 'A') SetTextString(h, 't', 'k') SetFont(h, 't', 'g', "
      "'A') SetTextPosition(h, 't', 1, 2) SetEditBoxText(h, 'name', 'A') EditBoxProcessKey(h, 'name', 65) "
      "SetCursor(h, 'x') DeselectCurrentButton(h) ActivateInterface(h) SilentActivateInterface(h) "
      "DeactivateInterface(h) UpdateInterface(h) UpdateInterfaceBuffers(h)";
  // Three non-screen handles are tried, nil, a number and a table. Each whole chunk must finish
  // without a Lua error.
  for (const char* handle : {"nil", "7", "{}"}) {
    ASSERT_EQ(lua.Run(std::string("local h = ") + handle + " " + everySetter), "") << handle;
  }
  // Unknown names on the real screen must not raise an error either.
  ASSERT_EQ(lua.Run("local h = s SetWindowPosition(h, 'nowhere', 1, 2) SetText(h, 'nowhere', 'A')"), "");
  // Nothing above reached s: w keeps its loaded 9.5 and stays visible, and s is not active.
  EXPECT_FLOAT_EQ(screen->FindWindow("w")->posX, 9.5f);
  EXPECT_TRUE(screen->FindWindow("w")->visible);
  EXPECT_FALSE(screen->IsActive());
}

TEST_F(InterfaceFunctions, EditBoxKeys) {
  struct Case {
    std::vector<int> keys;
    const char* text;
  };
  // Lower-case letters are stored upper-case. Keys past the limit of 3 are dropped. Key 8 removes
  // the last character and does nothing on an empty box. A space is taken but '-' and 0x0D are
  // not.
  const Case cases[] = {
      {{'a'}, "A"},
      {{'a', 'b', 'c', 'd', ' ', '7'}, "ABC"},  // full
      {{'a', 'b', 'c', 8}, "AB"},
      {{8, 8}, ""},
      {{'a', ' ', '-', 0x0D}, "A "},
      {{0xB8, 0xA8}, ""},        // the two forms of Io are not taken
      {{0x141, 0xE1}, "A\xE1"},  // the low byte is the character
      {{0x1B8, 0x208}, ""},      // Io by its low byte; 0x208 is a backspace
  };
  for (const Case& c : cases) {
    // Each case starts from an empty box, so the keys of one case do not carry into the next.
    ASSERT_EQ(lua.Run("SetEditBoxText(s, 'name', '')"), "");
    std::string code;
    for (int key : c.keys) code += "EditBoxProcessKey(s, 'name', " + std::to_string(key) + ") ";
    EXPECT_THAT(lua.Recorded(code + "R(GetEditBoxText(s, 'name'), EditBoxTextLength(s, 'name'))"),
                ElementsAre(c.text, std::to_string(std::string(c.text).size())))
        << code;
    // The text and the caret.
    EXPECT_EQ(GlyphHeights("name").size(), std::string(c.text).size() + 1) << code;
  }
}

TEST_F(InterfaceFunctions, IoLeavesTheBoxAsItWasDrawn) {
  ASSERT_EQ(lua.Run("SetEditBoxText(s, 'name', 'AB')"), "");
  auto& glyphs = screen->FindText("name")->object->GetRenderObject()->modelVertices;
  // The vertices are cleared by hand, so a later redraw can be told apart from no redraw.
  glyphs.clear();
  // A key the box does not take leaves the drawing untouched. An accepted key rebuilds every quad:
  // 3 letters plus the caret make 16 vertices.
  ASSERT_EQ(lua.Run("EditBoxProcessKey(s, 'name', 184)"), "");
  EXPECT_TRUE(glyphs.empty());
  ASSERT_EQ(lua.Run("EditBoxProcessKey(s, 'name', 67)"), "");
  EXPECT_EQ(glyphs.size(), 16u);  // "ABC_"
}

TEST_F(InterfaceFunctions, SetEditBoxTextKeepsTheMaximum) {
  // Setting text longer than the limit keeps only the first 3 characters: "ABCDE" becomes "ABC".
  EXPECT_THAT(lua.Recorded("SetEditBoxText(s, 'name', 'ABCDE') R(GetEditBoxText(s, 'name'))"),
              ElementsAre("ABC"));
}

TEST_F(InterfaceFunctions, SetFontShowsOnceAndTheElementKeepsItsFont) {
  ASSERT_EQ(lua.Run("SetText(s, 't', 'AB')"), "");
  EXPECT_THAT(GlyphHeights("t"), ElementsAre(6, 6));
  // SetFont draws the given string once in font g, 12 pixels high. It changes neither the
  // element's font nor its stored text, so the next SetText draws in f again.
  ASSERT_EQ(lua.Run("SetFont(s, 't', 'g', 'ABC')"), "");
  EXPECT_THAT(GlyphHeights("t"), ElementsAre(12, 12, 12));
  EXPECT_EQ(screen->FindText("t")->font, "f");
  EXPECT_EQ(screen->FindText("t")->text, "AB");
  ASSERT_EQ(lua.Run("SetText(s, 't', 'C')"), "");
  EXPECT_THAT(GlyphHeights("t"), ElementsAre(6));

  // SetFontString and SetTextString look their key up in data.strings. "greeting" resolves to "BA"
  // in both.
  CPGameDataManager data;
  data.strings["greeting"] = "BA";
  ASSERT_EQ(lua.Run("SetFontString(s, 't', 'g', 'greeting')"), "");
  EXPECT_THAT(GlyphHeights("t"), ElementsAre(12, 12));
  ASSERT_EQ(lua.Run("SetTextString(s, 't', 'greeting')"), "");
  EXPECT_EQ(screen->FindText("t")->text, "BA");
  EXPECT_THAT(GlyphHeights("t"), ElementsAre(6, 6));
  // An unknown key sets the text to empty. The test expects the lookup to leave an entry for that
  // key in data.strings.
  ASSERT_EQ(lua.Run("SetTextString(s, 't', 'no such key')"), "");
  EXPECT_EQ(screen->FindText("t")->text, "");
  EXPECT_TRUE(data.strings.Find("no such key"));
}

TEST_F(InterfaceFunctions, TextsMoveAndStayWhileTheLauncherShutsDown) {
  // The element's position becomes the origin of its drawing: the first vertex of "A" lands at
  // 40,50.
  EXPECT_THAT(lua.Recorded("SetTextPosition(s, 't', 40, 50) R(GetTextPosition(s, 't'))"),
              ElementsAre("40", "50"));
  ASSERT_EQ(lua.Run("SetText(s, 't', 'A')"), "");
  const auto& vertices = screen->FindText("t")->object->GetRenderObject()->modelVertices;
  ASSERT_EQ(vertices.size(), 4u);
  EXPECT_FLOAT_EQ(vertices[0].x, 40.0f);
  EXPECT_FLOAT_EQ(vertices[0].y, 50.0f);

  // While the exit flag is set, SetText and SetTextString change neither the text nor the
  // vertices.
  g_ExitFlag = 1;
  ASSERT_EQ(lua.Run("SetText(s, 't', 'BC') SetTextString(s, 't', 'x')"), "");
  EXPECT_EQ(screen->FindText("t")->text, "A");
  EXPECT_EQ(vertices.size(), 4u);
}

TEST_F(InterfaceFunctions, CursorsSwitchByName) {
  // The window named "cursor" in the layout is the current cursor when the screen loads.
  CPGameObject* arrow = screen->GetCursor();
  ASSERT_NE(arrow, nullptr);
  // Switching to a name with no window hides the old cursor and leaves none current. GetCursor
  // still reports the name, and the name is added to the cursor list.
  EXPECT_THAT(lua.Recorded("SetCursor(s, 'hand') R(GetCursor(s))"), ElementsAre("hand"));
  EXPECT_FALSE(arrow->visible);
  EXPECT_EQ(screen->GetCursor(), nullptr);
  EXPECT_TRUE(screen->GetCursors().Find("hand"));

  // The pointer moves while no cursor is shown. Switching back places the arrow at the last
  // pointer position, 30,40.
  screen->HandleMouseMove(30, 40);
  EXPECT_THAT(lua.Recorded("SetCursor(s, 'cursor') R(GetCursor(s))"), ElementsAre("cursor"));
  EXPECT_TRUE(arrow->visible);
  EXPECT_EQ(screen->GetCursor(), arrow);
  EXPECT_FLOAT_EQ(arrow->GetPosition().x, 30.0f);
  EXPECT_FLOAT_EQ(arrow->GetPosition().y, 40.0f);

  // A non-string name is rejected with a Lua argument error even when the screen is nil.
  EXPECT_THAT(lua.Run("SetCursor(s, {})"), HasSubstr("bad argument #2 to 'SetCursor'"));
  EXPECT_THAT(lua.Run("SetCursor(nil, {})"), HasSubstr("bad argument #2 to 'SetCursor'"));
}

TEST_F(InterfaceFunctions, TheMouseSettingIsKept) {
  // GetMouse reads 0 at the start. SetMouse stores its value in cfg::mouse.
  EXPECT_THAT(lua.Recorded("R(GetMouse()) SetMouse(0.25) R(GetMouse())"), ElementsAre("0", "0.25"));
  EXPECT_FLOAT_EQ(cfg::mouse, 0.25f);
}

TEST_F(InterfaceFunctions, ScriptsMakeShowAndHideScreens) {
  // CreateInterface('menu', …) reads its layout from Data/Interface/menu1024.int, written here.
  WriteData("Data/Interface/menu1024.int", Layout());
  ASSERT_EQ(lua.Run("m = CreateInterface('menu', 3)"), "");
  auto* made = static_cast<CPInterface*>(lua.Handle("m"));
  ASSERT_NE(made, nullptr);
  // screens_ keeps a reference so the fixture frees the screen. The script's own reference is
  // dropped right after.
  screens_.push_back(CPSmartPtr<CPInterface>(made));
  made->Release();  // the script's reference, which scripts never give back
  EXPECT_EQ(made->name, "menu");
  EXPECT_NE(made->FindWindow("w"), nullptr);
  // A screen made by a script starts inactive.
  EXPECT_FALSE(made->IsActive());

  ASSERT_EQ(lua.Run("ActivateInterface(m)"), "");
  EXPECT_TRUE(made->IsActive());
  ASSERT_EQ(lua.Run("DeactivateInterface(m)"), "");
  EXPECT_FALSE(made->IsActive());
  ASSERT_EQ(lua.Run("SilentActivateInterface(m)"), "");
  EXPECT_TRUE(made->IsActive());
  // UpdateInterface runs on the active screen, and the screen is then deactivated so the test ends
  // with it inactive.
  ASSERT_EQ(lua.Run("UpdateInterface(m) DeactivateInterface(m)"), "");
}

TEST_F(InterfaceFunctions, TheKeyboardSelectionIsMovedAndDropped) {
  // Deselecting with nothing selected must not fail before the scripts are started.
  ASSERT_EQ(lua.Run("DeselectCurrentButton(s)"), "");  // nothing selected: nothing happens
  StartScripts();
  // Heard drains the messages so far, so the checks below see only what the calls send.
  Heard();
  // Only the loud activation tells the interface scripts where the pointer is.
  screen->HandleMouseMove(512, 384);
  ASSERT_EQ(lua.Run("SilentActivateInterface(s)"), "");
  EXPECT_THAT(Heard(), IsEmpty());
  ASSERT_EQ(lua.Run("DeactivateInterface(s) ActivateInterface(s)"), "");
  // The loud activation reports the pointer at 512,384 as 0.50,0.50, halfway across each axis.
  EXPECT_THAT(Heard(), ElementsAre("mouse_move:0.50:0.50"));
  // IMenuRight moves the keyboard selection to b, the screen's only button, and sends
  // mouse_button_over for it.
  ASSERT_EQ(lua.Run("IMenuRight()"), "");
  EXPECT_EQ(screen->GetHovered(), screen->FindWindow("b"));
  EXPECT_THAT(Heard(), ::testing::Contains("mouse_button_over:b"));
  ASSERT_EQ(lua.Run("DeselectCurrentButton(s)"), "");
  EXPECT_EQ(screen->GetHovered(), nullptr);
  EXPECT_THAT(Heard(), ::testing::Contains("mouse_button_out:b"));
  // A second deselect with nothing selected is harmless. IMenuLeft reaches b as well, since it is
  // the only button.
  ASSERT_EQ(lua.Run("DeselectCurrentButton(s) IMenuLeft()"), "");
  EXPECT_EQ(screen->GetHovered(), screen->FindWindow("b"));
  ASSERT_EQ(lua.Run("DeactivateInterface(s)"), "");
}

}  // namespace
