// The launcher's screens at run time: the quads in file order, the pointer
// and its events, the keyboard selection across screens, the cursor switch
// and the submission for drawing.
#include <gmock/gmock.h>

#include <cstdint>
#include <string>

#include "engine/interface/PInterface.h"
#include "engine/render/PRender.h"
#include "engine/scene/PRenderObject.h"
#include "engine/script/PGameScriptFunctions.h"
#include "engine/script/PScriptFunctions.h"
#include "tests/engine/interface/LauncherInterfaceTestSupport.h"

namespace launchertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Buttons P, Q, R (or the three given names) side by side (100 x 40 each,
// 100 apart), and a cursor.
std::string ThreeButtons(const std::string& names = "PQR") {
  // Each button takes one character of names in turn, so "PQR" gives P at x 100, Q at 300 and R at
  // 500, all at y 100 and 40 high. The four numbers after the position and size are the texel
  // rectangle, here the whole 100 x 40.
  return Header() + Button(names.substr(0, 1), "100,100,100,40,0,0,100,40") +
         Button(names.substr(1, 1), "300,100,100,40,0,0,100,40") +
         Button(names.substr(2, 1), "500,100,100,40,0,0,100,40") + "window\ncursor 0,0,8,8,0,120,8,8\n";
}

class LauncherInterface : public LauncherInterfaceTest {
 protected:
  // Gives "-" when nothing is hovered, so every expectation can compare plain strings.
  static std::string Current(const CPInterface* screen) {
    return screen->GetHovered() ? screen->GetHovered()->name : "-";
  }
};

TEST_F(LauncherInterface, TheKeyboardWalksTheEnabledVisibleButtonsRoundTheList) {
  CPInterface* screen = Load("ui", ThreeButtons());
  screen->SelectNextButton();
  EXPECT_EQ(Current(screen), "-");  // an inactive screen does nothing
  // Only from here do SelectNextButton and SelectPrevButton move the selection.
  screen->SilentAddToScene(CPInterface::kLauncherActivatePriority);

  struct Step {
    bool next;
    const char* disabled;
    const char* current;
  };
  // Each step first enables every button whose name is not in disabled, then moves once. With Q
  // disabled, next from P skips to R and previous from R skips back to P. In the last step all
  // three are disabled and the current button Q stays selected.
  const Step steps[] = {{true, "", "P"},  {true, "", "Q"},  {true, "", "R"},
                        {true, "", "P"},  {true, "Q", "R"}, {false, "Q", "P"},
                        {false, "", "R"}, {false, "", "Q"}, {true, "PQR", "Q"}};
  for (const Step& step : steps) {
    for (const char* name : {"P", "Q", "R"})
      screen->FindWindow(name)->enabled = std::string(step.disabled).find(name) == std::string::npos;
    step.next ? screen->SelectNextButton() : screen->SelectPrevButton();
    EXPECT_EQ(Current(screen), step.current) << step.next << " " << step.disabled;
  }
  // The selected button shows its over picture; the one before it is back
  // to normal.
  EXPECT_EQ(dynamic_cast<CPButton*>(screen->FindWindow("Q"))->GetState(), CPButton::kOver);
  // R was selected in the step before Q.
  EXPECT_EQ(dynamic_cast<CPButton*>(screen->FindWindow("R"))->GetState(), CPButton::kNormal);
  screen->RemoveFromScene();
}

TEST_F(LauncherInterface, WithoutACurrentButtonTheFirstOrTheLastIsChosen) {
  CPInterface* screen = Load("ui", ThreeButtons());
  screen->SilentAddToScene(CPInterface::kLauncherActivatePriority);
  // With nothing selected, previous wraps to the last button in the list.
  screen->SelectPrevButton();
  EXPECT_EQ(Current(screen), "R");
  screen->DeselectCurrentButton();
  EXPECT_EQ(Current(screen), "-");
  screen->FindWindow("P")->visible = false;
  // Next starts from the first button but skips P because it is invisible.
  screen->SelectNextButton();
  EXPECT_EQ(Current(screen), "Q");
  screen->RemoveFromScene();
}

TEST_F(LauncherInterface, TheMenuFunctionsMoveEveryScreenNewestFirst) {
  StartScripts();
  // Two layouts, so that the screens' events tell them apart: the newer
  // screen's buttons are X, Y, Z where the older one has P, Q, R.
  CPInterface* older = Load("ui", ThreeButtons());
  CPInterface* newer = Load("xyz", ThreeButtons("XYZ"));
  for (CPInterface* screen : {older, newer}) {
    screen->SilentAddToScene(CPInterface::kLauncherActivatePriority);
    screen->Release();  // the script's reference
  }
  // The result is thrown away: Heard runs a pass and clears what the scripts recorded during
  // activation.
  Heard();
  // Both active screens move at once, and each sends over for its new button.
  InterfaceMenuRight();
  EXPECT_EQ(Current(older), "P");
  EXPECT_EQ(Current(newer), "X");
  // Both screens told the interface scripts, the newer one first.
  EXPECT_THAT(Heard(), ElementsAre("mouse_button_over:X", "mouse_button_over:P"));
  // Left from the first button wraps to the last. Each screen sends out for its old button before
  // over for its new one, and the newer screen's pair comes first.
  InterfaceMenuLeft();
  EXPECT_EQ(Current(older), "R");
  EXPECT_EQ(Current(newer), "Z");
  EXPECT_THAT(Heard(), ElementsAre("mouse_button_out:X", "mouse_button_over:Z", "mouse_button_out:P",
                                   "mouse_button_over:R"));
  older->RemoveFromScene();
  // Only the newer screen is still active, so only it moves, wrapping from Z to X.
  InterfaceMenuRight();
  EXPECT_EQ(Current(older), "R");  // inactive screens do nothing
  EXPECT_EQ(Current(newer), "X");
  EXPECT_THAT(Heard(), ElementsAre("mouse_button_out:Z", "mouse_button_over:X"));
  newer->RemoveFromScene();
}

TEST_F(LauncherInterface, APointerMoveFromOneButtonToAnotherSendsOutBeforeOverAndRebuilds) {
  StartScripts();
  CPInterface* screen = Load("ui", ThreeButtons());
  Activate(screen);
  Heard();
  // The point (150, 120) lies inside P, which spans x 100 to 200 and y 100 to 140. The move is
  // reported as fractions of the 1024 x 768 screen with two decimals: 150/1024 is 0.146, which
  // prints as 0.15, and 120/768 is 0.156, which prints as 0.16.
  InterfaceMouseMove(150, 120);
  EXPECT_EQ(Current(screen), "P");
  EXPECT_THAT(Heard(), ElementsAre("mouse_move:0.15:0.16", "mouse_button_over:P"));
  // Within the button: the over event again.
  InterfaceMouseMove(151, 120);
  EXPECT_THAT(Heard(), ElementsAre("mouse_move:0.15:0.16", "mouse_button_over:P"));

  // The vertices are emptied so that the size check below can only pass if the move rebuilt the
  // quads.
  screen->GetQuads()->modelVertices.clear();
  // 350/1024 is 0.342, which prints as 0.34.
  InterfaceMouseMove(350, 120);
  EXPECT_EQ(Current(screen), "Q");
  EXPECT_THAT(Heard(), ElementsAre("mouse_move:0.34:0.16", "mouse_button_out:P", "mouse_button_over:Q"));
  // Three buttons at four vertices each. The cursor's quad is not among them.
  ASSERT_EQ(screen->GetQuads()->modelVertices.size(), 12u);
  // Q's quad shows its over picture, which the layout cut at the same texels:
  // the state is what tells.
  EXPECT_EQ(dynamic_cast<CPButton*>(screen->FindWindow("Q"))->GetState(), CPButton::kOver);
  EXPECT_EQ(dynamic_cast<CPButton*>(screen->FindWindow("P"))->GetState(), CPButton::kNormal);

  // Off every button: out once, nothing current.
  InterfaceMouseMove(10, 700);
  EXPECT_EQ(Current(screen), "-");
  EXPECT_THAT(Heard(), ElementsAre("mouse_move:0.01:0.91", "mouse_button_out:Q"));
  // The cursor follows the pointer.
  EXPECT_FLOAT_EQ(screen->GetCursor()->GetPosition().x, 10.0f);
  EXPECT_FLOAT_EQ(screen->GetCursor()->GetPosition().y, 700.0f);
  screen->RemoveFromScene();
}

TEST_F(LauncherInterface, TheMouseMoveCarriesFractionsOfTheScreen) {
  StartScripts();
  // No screen is loaded, yet the move still reaches the scripts: 512/1024 and 384/768 are both
  // 0.50.
  InterfaceMouseMove(512, 384);
  EXPECT_THAT(Heard(), ElementsAre("mouse_move:0.50:0.50"));
}

TEST_F(LauncherInterface, TheTopmostEnabledVisibleElementIsHovered) {
  // All three windows cover the same rectangle. The one later in the file is on top, and the
  // trailing "false" hides the third.
  CPInterface* screen = Load("ui", Header() +
                                       "window\nunder 0,0,200,200,0,0,1,1\n"
                                       "window\nover 0,0,200,200,0,0,1,1\n"
                                       "window\nhidden 0,0,200,200,0,0,1,1 false\n"
                                       "window\ncursor 0,0,8,8,0,0,8,8\n");
  Activate(screen);
  InterfaceMouseMove(50, 50);
  EXPECT_EQ(Current(screen), "over");
  screen->FindWindow("over")->enabled = false;
  InterfaceMouseMove(60, 60);
  // The hidden window is passed over even though it is on top of "under".
  EXPECT_EQ(Current(screen), "under");
  // The disabled window is still drawn; the hidden one is not.
  EXPECT_EQ(screen->GetQuads()->modelVertices.size(), 8u);
  screen->RemoveFromScene();
}

TEST_F(LauncherInterface, AScreenWithoutACursorOrInactiveOnlyStoresThePointer) {
  // bare has no cursor window, and idle is loaded but never activated.
  CPInterface* bare = Load("ui", Header() + Button("P", "0,0,100,40,0,0,100,40"));
  Activate(bare);
  CPInterface* idle = Load("ui", ThreeButtons());
  InterfaceMouseMove(150, 120);
  EXPECT_EQ(Current(bare), "-");
  EXPECT_EQ(Current(idle), "-");
  EXPECT_FLOAT_EQ(idle->GetPointerX(), 150.0f);
  EXPECT_FLOAT_EQ(bare->GetPointerY(), 120.0f);
  // Activation without an input object takes the stored position.
  Activate(idle);
  EXPECT_EQ(Current(idle), "P");
  EXPECT_FLOAT_EQ(idle->GetCursor()->GetPosition().x, 150.0f);
  bare->RemoveFromScene();
  idle->RemoveFromScene();
}

TEST_F(LauncherInterface, TheQuadsFollowTheFileOrderAtEachElementsPosition) {
  CPInterface* screen = Load("ui", Header() +
                                       "window\nb 10,10,20,20,0,0,1,1\n"
                                       "window\na 50,50,20,20,0,0,1,1 false\n"
                                       "window\nc 100,10,30,30,0,0,1,1\n");
  const auto& quads = screen->GetQuads()->modelVertices;
  ASSERT_EQ(quads.size(), 8u);
  // b's corner at 10 is loaded as 9.5, half a pixel to the left.
  EXPECT_FLOAT_EQ(quads[0].x, 9.5f);
  // a is hidden and has no quad, so c (x 100, giving 99.5) takes vertices 4 to 7.
  EXPECT_FLOAT_EQ(quads[4].x, 99.5f);
  // Vertex 2 is the far corner: 10 - 0.5 + 30 = 39.5.
  EXPECT_FLOAT_EQ(quads[6].y, 39.5f);
  // Each quad gives two triangles that share the diagonal from 0 to 2.
  EXPECT_THAT(screen->GetQuads()->indices, ElementsAre(0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7));
  // Moving a window shows after the next rebuild only.
  screen->FindWindow("b")->posX = 200.0f;
  EXPECT_FLOAT_EQ(quads[0].x, 9.5f);
  screen->RebuildBuffers();
  // posX is taken as it stands, with no further half-pixel shift.
  EXPECT_FLOAT_EQ(quads[0].x, 200.0f);
}

TEST_F(LauncherInterface, BeyondTheIndexLimitTheFirstElementsAreDrawn) {
  std::string layout = Header();
  const int count = static_cast<int>(CPInterface::kMaxDrawnWindows) + 3;
  // About 30 characters per window line, to avoid repeated growth of the string.
  layout.reserve(static_cast<size_t>(count) * 30);
  for (int i = 0; i < count; ++i) layout += "window\nw" + std::to_string(i) + " 0,0,1,1,0,0,1,1\n";
  testing::internal::CaptureStderr();
  CPInterface* screen = Load("ui", layout);
  // Loading warns with the limit.
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("16384"));
  const CPRenderObject& quads = *screen->GetQuads();
  EXPECT_EQ(quads.modelVertices.size(), 4 * CPInterface::kMaxDrawnWindows);
  // The last index is 4 × kMaxDrawnWindows − 1. At 65535 it is the largest value a 16-bit index
  // can hold.
  EXPECT_EQ(quads.indices.back(), 65535);
}

TEST_F(LauncherInterface, SetCursorSwitchesToTheNamedCursorAtThePointer) {
  CPInterface* screen = Load("ui", ThreeButtons());
  Activate(screen);
  InterfaceMouseMove(40, 30);
  // Kept so that the layout's cursor can still be checked after the switch.
  CPSmartPtr<CPGameObject> layoutCursor = screen->GetCursor();
  screen->SetCursor("nothing");
  EXPECT_FALSE(layoutCursor->visible);
  EXPECT_EQ(screen->GetCursor(), nullptr);
  EXPECT_EQ(screen->GetCursorName(), "nothing");
  // An unknown cursor name is entered in the cursor table rather than refused.
  ASSERT_NE(screen->GetCursors().Find("nothing"), nullptr);  // entered empty
  // Without a cursor the pointer no longer hovers.
  InterfaceMouseMove(150, 120);
  EXPECT_EQ(Current(screen), "-");
  screen->SetCursor("cursor");
  EXPECT_TRUE(layoutCursor->visible);
  EXPECT_EQ(screen->GetCursor(), layoutCursor.Get());
  // The returned cursor is placed at the last stored pointer position.
  EXPECT_FLOAT_EQ(layoutCursor->GetPosition().x, 150.0f);
  screen->RemoveFromScene();
}

TEST_F(LauncherInterface, LockButtonDisablesAndForgetsTheCurrentButtonFromAScript) {
  StartScripts();
  CPInterface* screen = Load("ui", ThreeButtons());
  Activate(screen);
  InterfaceMouseMove(150, 120);
  ASSERT_EQ(Current(screen), "P");
  Heard();
  // Locking the hovered button clears the hover and sends out for it.
  EXPECT_TRUE(screen->LockWindow("P"));
  EXPECT_FALSE(screen->FindWindow("P")->enabled);
  EXPECT_EQ(Current(screen), "-");
  EXPECT_THAT(Heard(), ElementsAre("mouse_button_out:P"));
  EXPECT_TRUE(screen->UnlockWindow("P"));
  EXPECT_TRUE(screen->FindWindow("P")->enabled);
  // An unknown name returns false.
  EXPECT_FALSE(screen->LockWindow("nothing"));
  screen->RemoveFromScene();
}

TEST_F(LauncherInterface, LockButtonAndUnlockButtonStandInTheLaunchersTable) {
  AddScriptFunctionTable(g_LauncherScriptFunctions);
  CPInterface* screen = Load("ui", ThreeButtons());
  screen->FindWindow("Q")->enabled = false;
  // The screen's address is passed to Lua as a decimal string, and StringToPointer reads it back.
  const std::string address = std::to_string(reinterpret_cast<intptr_t>(screen));
  // The script unlocks Q, which the test disabled, and tries an unknown name and a nil screen. The
  // single "done" record shows that neither stopped the script. The endless Update loop keeps the
  // script alive after it finishes its work.
  WriteData("Data/Scripts/plain.lua", "local s = StringToPointer('" + address +
                                          "')\n"
                                          "LockButton(s, 'P')\n"
                                          "UnlockButton(s, 'Q')\n"
                                          "LockButton(s, 'nothing')\n"
                                          "LockButton(nil, 'R')\n"
                                          "Record('done')\n"
                                          "while true do Update() end\n");
  WriteData("Data/Scripts/list.dat", "plain t_system\n");
  scripts_ = new CPScriptManager;
  ASSERT_TRUE(scripts_->LoadList());
  ASSERT_TRUE(kernel_->AddTask(CPSmartPtr<CPTask>(scripts_->GetScript("plain").Get())));
  // One pass runs the script up to its first Update.
  kernel_->RunPass();
  EXPECT_THAT(scripttest::Records(), ElementsAre("done"));
  EXPECT_FALSE(screen->FindWindow("P")->enabled);
  EXPECT_TRUE(screen->FindWindow("Q")->enabled);
  // The nil-screen call left R untouched.
  EXPECT_TRUE(screen->FindWindow("R")->enabled);
}

TEST_F(LauncherInterface, RenderQueuesTheScreenAndItsLightBelowTheLimit) {
  CPSmartPtr<CPRender> render(new CPRender());
  CPInterface* screen = Load("ui", Header("light,on,0,0,1,1,1,1") + "window\nw 0,0,10,10,0,0,1,1\n");
  // The header's "light,on" line makes the screen add its light.
  screen->Render();  // no render block yet: only the light
  EXPECT_EQ(render->lightCount, 1);
  // At the limit, no further light is added.
  render->lightCount = CPRender::kMaxLights;
  screen->Render();
  EXPECT_EQ(render->lightCount, CPRender::kMaxLights);
  render->lightCount = 0;
  // lightCount is reset before the renderer stops, and Collect then frees it.
  render->Stop();
  render = nullptr;
  Collect();
  screen->Render();  // without a renderer, nothing
}

}  // namespace
}  // namespace launchertest
