// The game's interface screens: what a layout builds, how the pointer moves
// the cursor, hovers and clicks, and what reaches the screen's script.
#include <gmock/gmock.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/PNameHashMap.h"
#include "engine/interface/PInterface.h"
#include "tests/engine/interface/InterfaceTestSupport.h"

namespace interfacetest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Three 100 x 40 buttons on one spot. In the window table's order they come
// a (bucket 97), b (98), c (99): another order than the file's (b, a, c),
// whose first is b and whose last (topmost when drawn in file order) is c.
std::string OverlappingButtons(const std::string& script = "menu") {
  // Picture p of the button in row r takes its texture rectangle from (100p, 40r), so b's three
  // pictures lie in row 0, a's in row 1 and c's in row 2, while all three quads cover 100..200 by
  // 100..140 on screen.
  std::string layout = Header(script);
  int row = 0;
  for (const char* name : {"b", "a", "c"}) {
    layout += "button\n";
    for (int picture = 0; picture < 3; ++picture)
      layout += std::string(name) + " 100,100,100,40," + std::to_string(100 * picture) + "," +
                std::to_string(40 * row) + ",100,40\n";
    ++row;
  }
  // A window named "cursor" gives the screen its cursor, and a screen without one never hovers.
  return layout + "window\ncursor 0,0,8,8,0,120,8,8\n";
}

constexpr char kList[] = "menu t_interface interface\n";

class Interface : public InterfaceTest {};

TEST_F(Interface, TheFixturesNamesFallInKnownBuckets) {
  // The expected hover and mesh orders in the later tests depend on a, b and c falling into
  // buckets 97, 98 and 99 of 193.
  EXPECT_EQ(hashmap_detail::HashName("a") % 193, 97u);
  EXPECT_EQ(hashmap_detail::HashName("b") % 193, 98u);
  EXPECT_EQ(hashmap_detail::HashName("c") % 193, 99u);
}

// The first four numbers are the screen x, y, width and height, the next four the texture
// rectangle; corners get half a pixel added and uv is divided by the 256 x 128 texture, so x 10 +
// 100 gives 110.5 and u 100 / 256; "false stretch" is dropped.
TEST_F(Interface, AWindowLineBuildsAbsoluteCornersAndIgnoresFurtherFields) {
  CPInterface* screen = Load("ui", Header() + "window\nname 10,20,100,50,0,0,100,50 false stretch\n");
  CPWindow* window = screen->FindWindow("name");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->visible);
  EXPECT_TRUE(window->enabled);
  const SPVertex* v = window->GetVertices();
  const float corners[4][4] = {{10.5f, 20.5f, 0.0f, 0.0f},
                               {110.5f, 20.5f, 100.0f / 256, 0.0f},
                               {110.5f, 70.5f, 100.0f / 256, 50.0f / 128},
                               {10.5f, 70.5f, 0.0f, 50.0f / 128}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, corners[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, corners[i][1]) << i;
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_FLOAT_EQ(v[i].u, corners[i][2]) << i;
    EXPECT_FLOAT_EQ(v[i].v, corners[i][3]) << i;
  }
  // The screen's mesh is that quad, fixed in place, with the layout's
  // material: effect interface.fx, order 200, the layout's texture.
  ASSERT_EQ(screen->modelVertices.size(), 4u);
  EXPECT_EQ(screen->worldVertices.size(), 4u);
  EXPECT_TRUE(screen->verticesFixed);
  EXPECT_THAT(screen->indices, ElementsAre(0, 1, 2, 0, 2, 3));
  ASSERT_TRUE(screen->GetMaterial());
  EXPECT_EQ(screen->GetMaterial()->GetLayer(), 200);
  EXPECT_EQ(screen->GetMaterial()->GetEffect()->GetName(), "interface.fx");
  EXPECT_EQ(screen->name, "ui");
  EXPECT_EQ(screen->GetDescription(), "CPRenderObject - ui");
}

// Case, surrounding blanks and square brackets are ignored, but "windows" is no keyword, so w4's
// line is skipped; "textedit" takes the line after it as the next keyword line.
TEST_F(Interface, KeywordsIgnoreCaseBlanksAndBracketsAndTexteditIsNoKeyword) {
  CPInterface* screen = Load("ui", Header() +
                                       "WINDOW\nw1 0,0,1,1,0,0,1,1\n"
                                       "  Window  \nw2 0,0,1,1,0,0,1,1\n"
                                       "[window]\nw3 0,0,1,1,0,0,1,1\n"
                                       "windows\nw4 0,0,1,1,0,0,1,1\n"
                                       // The edit line is read as a keyword line: here it
                                       // starts a window itself.
                                       "textedit\nwindow\nw5 0,0,1,1,0,0,1,1\n");
  for (const char* name : {"w1", "w2", "w3", "w5"}) EXPECT_NE(screen->FindWindow(name), nullptr) << name;
  EXPECT_EQ(screen->FindWindow("w4"), nullptr);
  EXPECT_EQ(screen->GetWindows().Size(), 4u);
}

// The third line is always taken as the light line, so here "window" is used up and the "first"
// line after it is read as an unknown keyword.
TEST_F(Interface, ALayoutWithoutItsLightLineLosesItsFirstElement) {
  CPInterface* screen =
      Load("ui", "menu\nui.tga,256,128\nwindow\nfirst 0,0,1,1,0,0,1,1\nwindow\nsecond 0,0,1,1,0,0,1,1\n");
  EXPECT_EQ(screen->FindWindow("first"), nullptr);
  EXPECT_NE(screen->FindWindow("second"), nullptr);
  EXPECT_FALSE(screen->IsLightOn());
}

// The colour goes to diffuse and specular with alpha set to 1, ambient alpha stays 0 and the range
// is 10000; unlike the element keywords, "On" with a capital does not switch the light on.
TEST_F(Interface, TheLightLineSwitchesADirectionalLightOfOpaqueColour) {
  CPInterface* screen = Load("ui", "menu\nui.tga,256,128\nlight,on,0,0,1,0.5,0.25,1,smooth\n");
  ASSERT_TRUE(screen->IsLightOn());
  const gfx::D3DLIGHT9& light = screen->GetLight();
  EXPECT_EQ(light.Type, gfx::D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(light.Direction.z, 1.0f);
  for (const gfx::D3DCOLORVALUE& c : {light.Diffuse, light.Specular}) {
    EXPECT_EQ(c.r, 0.5f);
    EXPECT_EQ(c.g, 0.25f);
    EXPECT_EQ(c.b, 1.0f);
    EXPECT_EQ(c.a, 1.0f);
  }
  EXPECT_EQ(light.Ambient.a, 0.0f);
  EXPECT_EQ(light.Range, 10000.0f);
  // "smooth" is no word of the game: the effect stays interface.fx.
  EXPECT_EQ(screen->GetMaterial()->GetEffect()->GetName(), "interface.fx");

  EXPECT_FALSE(Load("dark", "menu\nui.tga,256,128\nlight,On,0,0,1,1,1,1\n")->IsLightOn());
}

TEST_F(Interface, ALayoutThatCannotBeReadLeavesTheScreenEmpty) {
  testing::internal::CaptureStderr();
  CPSmartPtr<CPInterface> screen(new CPInterface);
  screen->Load("missing");
  // The path is the name followed by the screen width, 640 here; when it cannot be read the name
  // is still set, but there is no material, no window, no mesh and no cursor.
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Data\\Interface\\missing640.int"));
  EXPECT_EQ(screen->name, "missing");
  EXPECT_FALSE(screen->GetMaterial());
  EXPECT_EQ(screen->GetWindows().Size(), 0u);
  EXPECT_TRUE(screen->modelVertices.empty());
  EXPECT_EQ(screen->GetCursor(), nullptr);
}

TEST_F(Interface, TheLayoutOfTheCurrentScreenWidthIsRead) {
  // With the width at 800 the layout is read from ui800.int.
  cfg::screenWidth = 800;
  CPInterface* screen = Load("ui", Header() + "window\nwide 0,0,800,1,0,0,1,1\n");
  EXPECT_NE(screen->FindWindow("wide"), nullptr);  // from ui800.int
}

TEST_F(Interface, ATextureWithoutASizeGivesZeroCoordinatesAndALogLine) {
  testing::internal::CaptureStderr();
  // A texture width of 0 makes every u zero and logs "no size"; v still divides by 128, giving (5
  // + 10) / 128 at the bottom corner.
  CPInterface* screen = Load("ui", "menu\nui.tga,0,128\nlight,off\nwindow\nw 0,0,10,10,5,5,10,10\n");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("no size"));
  const SPVertex* v = screen->FindWindow("w")->GetVertices();
  EXPECT_EQ(v[2].u, 0.0f);
  EXPECT_FLOAT_EQ(v[2].v, 15.0f / 128);
  EXPECT_FLOAT_EQ(v[2].x, 10.5f);
}

TEST_F(Interface, MissingNumbersReadAsZeroAndAKeywordOnTheLastLineBuildsAnEmptyWindow) {
  // "5,6" leaves width and height at 0, so all corners sit at 5.5, 6.5; the trailing "window" with
  // no line after it builds a window with an empty name.
  CPInterface* screen = Load("ui", Header() + "window\nshort 5,6\nwindow\n");
  const SPVertex* v = screen->FindWindow("short")->GetVertices();
  EXPECT_EQ(v[0].x, 5.5f);
  EXPECT_EQ(v[2].x, 5.5f);
  EXPECT_EQ(v[2].y, 6.5f);
  EXPECT_NE(screen->FindWindow(""), nullptr);
}

TEST_F(Interface, TheCursorWindowBecomesTheCursorObjectSharingTheMaterial) {
  // The window named "cursor" leaves the window table and becomes a child object of the screen
  // with the screen's material; its 8 x 8 quad is not part of the screen's mesh.
  CPInterface* screen = Load("ui", Header() + "window\ncursor 0,0,8,8,0,120,8,8\n");
  EXPECT_EQ(screen->FindWindow("cursor"), nullptr);
  CPGameObject* cursor = screen->GetCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->parent, screen);
  EXPECT_EQ(cursor->GetMaterial(), screen->GetMaterial());
  ASSERT_EQ(cursor->modelVertices.size(), 4u);
  EXPECT_EQ(cursor->modelVertices[2].x, 8.5f);
  EXPECT_THAT(cursor->indices, ElementsAre(0, 1, 2, 0, 2, 3));
  EXPECT_TRUE(screen->modelVertices.empty());  // not one of the drawn windows
}

TEST_F(Interface, ATextLineLaysOutItsOwnTextAsAChildOfTheScreen) {
  WriteList("f\n");
  WriteFont("f", fonttest::Fnt(64, 64, 4, 6, {"space\t2", "A\t2", "B\t2"}));
  WritePage("f", 64, 64);
  fonts_->Load();
  // The fields are font, x, y and the quoted text; "AB BA" has five characters, the space
  // included, so five quads of four vertices, each starting half a pixel in.
  CPInterface* screen = Load("ui", Header() + "text\nscore f,100,10,\"AB BA\"\n");
  const SPInterfaceText* text = screen->FindText("score");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->font, "f");
  EXPECT_EQ(text->x, 100.5f);
  EXPECT_EQ(text->y, 10.5f);
  ASSERT_TRUE(text->object);
  EXPECT_EQ(text->object->parent, screen);
  EXPECT_EQ(text->object->modelVertices.size(), 4u * 5);
  EXPECT_EQ(text->object->modelVertices[0].x, 100.5f);
}

TEST_F(Interface, TheLayoutsScriptIsTheOneOfThatName) {
  // The screen finds its script by the name in the layout's header; an unknown name leaves it
  // null.
  LoadScripts({{"menu", scripttest::kCommandReader}}, kList);
  EXPECT_EQ(Load("ui", Header("menu"))->GetScriptPointer(), scripts_->GetScript("menu").Get());
  EXPECT_EQ(Load("other", Header("nobody"))->GetScriptPointer(), nullptr);
}

// ---- The pointer --------------------------------------------------------------

TEST_F(Interface, HoverTakesTheFirstWindowInTableOrderAndTheMeshFollowsThatOrder) {
  CPInterface* screen = Load("ui", OverlappingButtons());
  Activate(screen);
  InterfaceMouseMove(150, 120);
  ASSERT_NE(screen->GetHovered(), nullptr);
  EXPECT_EQ(screen->GetHovered()->name, "a");
  EXPECT_EQ(static_cast<CPButton*>(screen->GetHovered())->GetState(), CPButton::kOver);

  // Quads in the table's order: a (its over picture, row 1), b, c.
  ASSERT_EQ(screen->modelVertices.size(), 12u);
  EXPECT_FLOAT_EQ(screen->modelVertices[0].u, 100.0f / 256);
  EXPECT_FLOAT_EQ(screen->modelVertices[0].v, 40.0f / 128);
  EXPECT_FLOAT_EQ(screen->modelVertices[4].v, 0.0f);
  EXPECT_FLOAT_EQ(screen->modelVertices[8].v, 80.0f / 128);
  // The indices after a's quad go on per quad: b uses vertices 4 to 7 and c 8 to 11.
  EXPECT_THAT(std::vector<uint16_t>(screen->indices.begin() + 6, screen->indices.end()),
              ElementsAre(4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11));
}

TEST_F(Interface, TheCursorFollowsThePointerOnlyWhileTheScreenIsActive) {
  CPInterface* screen = Load("ui", OverlappingButtons());
  InterfaceMouseMove(300, 200);
  // Before activation a move leaves the cursor where it was loaded, at x 0.5.
  EXPECT_EQ(screen->GetCursor()->worldVertices[0].x, 0.5f);  // inactive: left where it was
  EXPECT_EQ(screen->GetHovered(), nullptr);

  Activate(screen);
  InterfaceMouseMove(300, 200);
  CPGameObject* cursor = screen->GetCursor();
  std::vector<SPVertex> written(4);
  std::vector<uint16_t> indices(6);
  // WriteGeometry gives where the cursor is drawn: its top-left corner follows the pointer, 300
  // becoming 300.5, and the 8 x 8 quad reaches 308.5.
  cursor->WriteGeometry(written.data(), indices.data(), 0);
  EXPECT_EQ(written[0].x, 300.5f);
  EXPECT_EQ(written[0].y, 200.5f);
  EXPECT_EQ(written[2].x, 308.5f);
  EXPECT_EQ(written[2].y, 208.5f);
}

TEST_F(Interface, AScreenWithoutACursorNeverHovers) {
  // Three lines of one name form a single button, but the layout has no cursor window.
  CPInterface* screen =
      Load("ui", Header() + "button\nb 0,0,50,50,0,0,1,1\nb 0,0,50,50,0,0,1,1\nb 0,0,50,50,0,0,1,1\n");
  Activate(screen);
  InterfaceMouseMove(10, 10);
  EXPECT_EQ(screen->GetHovered(), nullptr);
}

TEST_F(Interface, EdgesAreInsideAndDisabledOrHiddenWindowsLetThePointerThrough) {
  CPInterface* screen = Load("ui", OverlappingButtons());
  Activate(screen);
  struct Case {
    float x, y;
    const char* hovered;  // null: none
  };
  // The quads run from 100.5 to 200.5 by 100.5 to 140.5 with both edges inside, so 200.6 and 140.6
  // fall outside.
  for (const Case& c : {Case{100.5f, 100.5f, "a"}, Case{200.5f, 140.5f, "a"}, Case{200.6f, 120, nullptr},
                        Case{150, 140.6f, nullptr}}) {
    InterfaceMouseMove(c.x, c.y);
    if (c.hovered) {
      ASSERT_NE(screen->GetHovered(), nullptr) << c.x << "," << c.y;
      EXPECT_EQ(screen->GetHovered()->name, c.hovered);
    } else {
      EXPECT_EQ(screen->GetHovered(), nullptr) << c.x << "," << c.y;
    }
  }
  screen->FindWindow("a")->enabled = false;
  InterfaceMouseMove(150, 120);
  EXPECT_EQ(screen->GetHovered()->name, "b");
  // Moving away first is needed: a move that stays inside the hovered button does not look again,
  // so b would have stayed hovered.
  InterfaceMouseMove(0, 0);
  screen->FindWindow("b")->visible = false;
  InterfaceMouseMove(150, 120);
  EXPECT_EQ(screen->GetHovered()->name, "c");
}

// What reaches the screen's script after a sequence of pointer events.
struct Click {
  const char* what;                 // also the test's name, blanks and commas as "_"
  std::vector<std::string> events;  // "move x y", "down b", "up b", "deactivate"
  // The commands the script has read after one pass, each as "button:" and the button's name.
  std::vector<std::string> heard;
};

// gtest prints a parameter by its description alone.
void PrintTo(const Click& click, std::ostream* os) {
  *os << click.what;
}

class Clicks : public InterfaceTest, public ::testing::WithParamInterface<Click> {};

TEST_P(Clicks, ReachTheScreensScriptAsButton) {
  LoadScripts({{"menu", scripttest::kCommandReader}}, kList);
  CPInterface* screen = Load("ui", OverlappingButtons());
  Activate(screen);
  float x = 0, y = 0;
  for (const std::string& event : GetParam().events) {
    char word[16] = {};
    float a = 0, b = 0;
    // Fields that are absent stay 0; %15s leaves room for the terminator in word.
    std::sscanf(event.c_str(), "%15s %f %f", word, &a, &b);
    const std::string kind = word;
    if (kind == "move") {
      x = a, y = b;
      InterfaceMouseMove(x, y);
    } else if (kind == "down") {
      // Presses and releases take the button number from the event and the position of the last
      // move.
      InterfaceMouseDown(static_cast<int>(a), x, y);
    } else if (kind == "up") {
      InterfaceMouseUp(static_cast<int>(a), x, y);
    } else if (kind == "deactivate") {
      screen->RemoveFromScene();
    }
  }
  // One pass lets the script read whatever the clicks queued.
  Passes(1);
  EXPECT_EQ(Heard(), GetParam().heard) << GetParam().what;
}

// A left click counts when it is released on the hovered button, even if the press came elsewhere;
// a release off the button and the right button send nothing, and deactivating the screen does not
// stop it.
INSTANTIATE_TEST_SUITE_P(
    Interface, Clicks,
    ::testing::Values(
        Click{"onto, press, release", {"move 150 120", "down 0", "up 0"}, {"button:a"}},
        Click{"press, leave, release", {"move 150 120", "down 0", "move 400 400", "up 0"}, {}},
        Click{"press elsewhere, move onto, release",
              {"move 400 400", "down 0", "move 150 120", "up 0"},
              {"button:a"}},
        Click{"right button", {"move 150 120", "down 1", "up 1"}, {}},
        Click{"after deactivation the hovered button still hears the click",
              {"move 150 120", "deactivate", "down 0", "up 0"},
              {"button:a"}},
        Click{"two clicks", {"move 150 120", "down 0", "up 0", "down 0", "up 0"}, {"button:a", "button:a"}}),
    [](const ::testing::TestParamInfo<Click>& info) {
      // The description becomes the test's name, with every character that is not a letter or
      // digit replaced by '_'.
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST_F(Interface, AButtonShowsThePictureOfItsState) {
  CPInterface* screen = Load("ui", OverlappingButtons());
  Activate(screen);
  auto* a = static_cast<CPButton*>(screen->FindWindow("a"));
  // u * 256 / 100 gives the picture a is drawn with: 0 normal, 1 over, 2 pressed.
  auto drawnRow = [&] { return screen->modelVertices[0].u * 256 / 100; };  // a is drawn first
  EXPECT_EQ(drawnRow(), 0.0f);
  InterfaceMouseMove(150, 120);
  EXPECT_EQ(drawnRow(), 1.0f);
  InterfaceMouseDown(0, 150, 120);
  EXPECT_EQ(a->GetState(), CPButton::kPressed);
  EXPECT_EQ(drawnRow(), 2.0f);
  InterfaceMouseUp(0, 150, 120);
  EXPECT_EQ(drawnRow(), 1.0f);
  // A release outside the button shows its normal picture again.
  InterfaceMouseDown(0, 150, 120);
  InterfaceMouseUp(0, 400, 400);
  EXPECT_EQ(a->GetState(), CPButton::kNormal);
  EXPECT_EQ(drawnRow(), 0.0f);
}

TEST_F(Interface, MovingWithinTheHoveredButtonChangesNothing) {
  CPInterface* screen = Load("ui", OverlappingButtons());
  Activate(screen);
  InterfaceMouseMove(150, 120);
  // Hidden behind the screen's back: a rebuild would leave a out.
  screen->FindWindow("a")->visible = false;
  InterfaceMouseMove(160, 125);
  EXPECT_EQ(screen->GetHovered()->name, "a");
  EXPECT_EQ(screen->modelVertices.size(), 12u);
}

TEST_F(Interface, MoreWindowsThanSixteenBitIndicesReachAreCutWithALogLine) {
  std::string layout = Header();
  // One window more than the limit: every window stays in the table, but only kMaxDrawnWindows of
  // them are drawn.
  for (size_t i = 0; i <= CPInterface::kMaxDrawnWindows; ++i)
    layout += "window\nw" + std::to_string(i) + " 0,0,1,1,0,0,1,1\n";
  testing::internal::CaptureStderr();
  CPInterface* screen = Load("ui", layout);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("16384"));
  EXPECT_EQ(screen->GetWindows().Size(), CPInterface::kMaxDrawnWindows + 1);
  ASSERT_EQ(screen->modelVertices.size(), 4 * CPInterface::kMaxDrawnWindows);
  EXPECT_EQ(screen->indices.size(), 6 * CPInterface::kMaxDrawnWindows);
  // The log names 16384 quads of four vertices each, so the last index is 4 * 16384 - 1 = 65535,
  // the largest a 16-bit index can hold.
  EXPECT_EQ(screen->indices.back(), 65535);
}

TEST_F(Interface, TwoScreensTrackTheirOwnHoverOldestFirst) {
  CPInterface* older = Load("one", OverlappingButtons());
  CPInterface* newer = Load("two", OverlappingButtons());
  // g_Interfaces lists the screens in load order.
  ASSERT_EQ(g_Interfaces.size(), 2u);
  EXPECT_EQ(g_Interfaces[0], older);
  Activate(older);
  Activate(newer);
  // MouseMoveAll passes the one move to each screen, and each keeps its own hover.
  MouseMoveAll(150, 120);  // as the input task hands it over
  EXPECT_EQ(older->GetHovered()->name, "a");
  EXPECT_EQ(newer->GetHovered()->name, "a");
}

TEST_F(Interface, LockingTheHoveredButtonEndsItsHover) {
  CPInterface* screen = Load("ui", OverlappingButtons());
  Activate(screen);
  InterfaceMouseMove(150, 120);
  auto* a = static_cast<CPButton*>(screen->FindWindow("a"));
  // Locking disables the button, sets it back to normal, ends the hover and rebuilds the mesh; the
  // next move over the same spot finds b, and an unknown name returns false.
  EXPECT_TRUE(screen->LockWindow("a"));
  EXPECT_FALSE(a->enabled);
  EXPECT_EQ(a->GetState(), CPButton::kNormal);
  EXPECT_EQ(screen->GetHovered(), nullptr);
  EXPECT_EQ(screen->modelVertices[0].u, 0.0f);   // rebuilt with the normal picture
  EXPECT_EQ(screen->modelVertices.size(), 12u);  // a disabled window is still drawn
  InterfaceMouseMove(151, 120);
  EXPECT_EQ(screen->GetHovered()->name, "b");
  EXPECT_TRUE(screen->UnlockWindow("a"));
  EXPECT_TRUE(a->enabled);
  EXPECT_FALSE(screen->LockWindow("nobody"));
}

TEST_F(Interface, ScreensLeaveTheListWhenTheyAreFreed) {
  CPInterface* screen = Load("ui", Header());
  EXPECT_EQ(g_Interfaces.back(), screen);
  // The fixture holds the screens; clearing them and collecting frees the screen, which also takes
  // it out of g_Interfaces.
  screens_.clear();
  Collect();
  EXPECT_TRUE(g_Interfaces.empty());
}

}  // namespace
}  // namespace interfacetest
