// The launcher's windows and buttons: the geometry from values, inclusive
// hit tests, the button's pictures by state, and what the scripts hear.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>

#include "engine/interface/PInterface.h"
#include "engine/interface/PWindow.h"
#include "engine/scene/PRenderObject.h"
#include "tests/engine/interface/LauncherInterfaceTestSupport.h"

namespace launchertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fixture adds nothing to the shared launcher setup; each test builds its windows either
// directly or from a loaded screen.
class LauncherWindow : public LauncherInterfaceTest {};

// Setup's numbers are texture width and height, screen x, y, width and height, then texture x, y,
// width and height. With a 200 x 100 texture, the source rectangle (20, 10, 100, 50) gives u from
// 20/200 = 0.1 to 120/200 = 0.6 and v from 10/100 to 60/100. That holds whatever the 50 x 40 size
// of the quad.
TEST_F(LauncherWindow, SetupBuildsARelativeQuadAtAHalfPixelPosition) {
  CPSmartPtr<CPWindow> window(new CPWindow(nullptr));
  ASSERT_TRUE(window->IsLauncherForm());
  // Cleared first so that the check below shows Setup itself makes the window visible.
  window->visible = false;
  EXPECT_TRUE(window->Setup("w", 200, 100, 10, 20, 50, 40, 20, 10, 100, 50));
  EXPECT_EQ(window->name, "w");
  EXPECT_TRUE(window->visible);
  // The position moves half a pixel up and left, so 10 becomes 9.5; the vertices stay relative to
  // it, starting from (0, 0).
  EXPECT_FLOAT_EQ(window->posX, 9.5f);
  EXPECT_FLOAT_EQ(window->posY, 19.5f);
  const SPVertex* v = window->GetVertices();
  const float corners[4][4] = {{0, 0, 0.1f, 0.1f}, {50, 0, 0.6f, 0.1f}, {50, 40, 0.6f, 0.6f}, {0, 40, 0.1f, 0.6f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, corners[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, corners[i][1]) << i;
    EXPECT_FLOAT_EQ(v[i].u, corners[i][2]) << i;
    EXPECT_FLOAT_EQ(v[i].v, corners[i][3]) << i;
  }
}

TEST_F(LauncherWindow, HitTestIncludesTheEdgesAndIgnoresTheFlags) {
  CPSmartPtr<CPWindow> window(new CPWindow(nullptr));
  // A position of 10.5 less the half pixel lands on 10, so the window spans 10 to 110 across and
  // 20 to 70 down.
  window->Setup("w", 1, 1, 10.5f, 20.5f, 100, 50, 0, 0, 1, 1);  // (10, 20) to (110, 70)
  // Hidden and disabled on purpose: the cases below still hit, so HitTest looks only at the
  // rectangle.
  window->visible = false;
  window->enabled = false;
  struct Case {
    float x, y;
    bool hit;
  };
  const Case cases[] = {{10, 20, true},     {110, 70, true},   {60, 45, true},    {9.99f, 45, false},
                        {110.01f, 45, false}, {60, 19.99f, false}, {60, 70.01f, false}};
  for (const Case& c : cases) EXPECT_EQ(window->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

  // A window of zero width still hits on its single column x = 0, since both edges count as
  // inside.
  CPSmartPtr<CPWindow> line(new CPWindow(nullptr));
  line->Setup("line", 1, 1, 0.5f, 0.5f, 0, 10, 0, 0, 1, 1);
  EXPECT_TRUE(line->HitTest(0, 5));
  EXPECT_FALSE(line->HitTest(0.01f, 5));
}

// The state table: the event, the state after it, the answer (rebuild) and
// whether "button" reached the screen's script.
TEST_F(LauncherWindow, AButtonFollowsItsStateTable) {
  StartScripts();
  // After the half pixel the button sits at 99.5, covering 99.5 to 149.5 across and 99.5 to 119.5
  // down.
  CPInterface* screen = Load("ui", Header() + Button("ok", "100,100,50,20,0,0,50,20"));
  auto* button = dynamic_cast<CPButton*>(screen->FindWindow("ok"));
  ASSERT_NE(button, nullptr);
  ASSERT_THAT(Heard(), IsEmpty());

  struct Step {
    const char* event;
    int mouse;
    float x, y;
    CPButton::EState state;
    bool answer;
    bool clicked;
  };
  // Only mouse 0 presses or releases the button. A release is a click only when it lands inside
  // while pressed, and it then leaves the button in its over state; a release outside goes back to
  // normal.
  const Step steps[] = {
      {"down", 1, 120, 110, CPButton::kNormal, false, false},  // the right button changes nothing
      {"down", 0, 120, 110, CPButton::kPressed, true, false},
      {"up", 1, 120, 110, CPButton::kPressed, false, false},
      {"up", 0, 300, 300, CPButton::kNormal, true, false},  // released outside
      {"down", 0, 120, 110, CPButton::kPressed, true, false},
      {"up", 0, 149.5f, 119.5f, CPButton::kOver, true, true},  // inside, on the corner
      {"out", 0, 0, 0, CPButton::kNormal, true, false},
      {"over", 0, 0, 0, CPButton::kOver, true, false},
  };
  for (const Step& step : steps) {
    const std::string event = step.event;
    bool answer = false;
    if (event == "down") answer = button->OnMouseDown(step.mouse, step.x, step.y);
    if (event == "up") answer = button->OnMouseUp(step.mouse, step.x, step.y);
    if (event == "over") answer = button->OnMouseOver(step.x, step.y);
    if (event == "out") answer = button->OnMouseOut(step.x, step.y);
    EXPECT_EQ(button->GetState(), step.state) << event << " " << step.mouse;
    EXPECT_EQ(answer, step.answer) << event << " " << step.mouse;
    const std::vector<std::string> heard = Heard();
    // Each step expects the click only where that step causes it, so Heard must give just what
    // arrived since its previous call.
    const bool clicked = std::find(heard.begin(), heard.end(), "button:ok") != heard.end();
    EXPECT_EQ(clicked, step.clicked) << event << " " << step.mouse;
  }

  // Hiding a pressed button shows the normal picture again.
  button->OnMouseDown(0, 120, 110);
  button->SetVisible(false);
  EXPECT_EQ(button->GetState(), CPButton::kNormal);
  EXPECT_FALSE(button->visible);
}

TEST_F(LauncherWindow, AButtonDrawsThePictureOfItsStateAtItsOwnPlace) {
  // Each picture line gives a name and the same eight numbers a window takes. The trailing word on
  // the normal line sets visibility, and the over picture has its own size and texture rectangle.
  CPInterface* screen = Load("ui", Header() +
                                       "button\n"
                                       "ok 100,100,50,20,0,0,50,20 true\n"
                                       "over 0,0,60,30,50,0,60,30 false\n"
                                       "down 500,500,40,10,0,20,40,10\n");
  CPButton* button = dynamic_cast<CPButton*>(screen->FindWindow("ok"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->visible);  // the normal picture's word
  EXPECT_FLOAT_EQ(button->posX, 99.5f);
  EXPECT_FLOAT_EQ(button->posY, 99.5f);
  // The point passed is not checked against the rectangle: the call alone switches the button to
  // its over picture.
  button->OnMouseOver(0, 0);
  // The quads show a state change only after this rebuild.
  screen->RebuildBuffers();
  const auto& quads = screen->GetQuads()->modelVertices;
  // One button gives one quad, so four vertices.
  ASSERT_EQ(quads.size(), 4u);
  // 99.5 plus the over picture's 60 x 30 gives 159.5 and 129.5, and its u of 50/256 implies a
  // texture 256 pixels wide.
  EXPECT_FLOAT_EQ(quads[2].x, 159.5f);  // the over picture's size at the button's place
  EXPECT_FLOAT_EQ(quads[2].y, 129.5f);
  EXPECT_FLOAT_EQ(quads[0].u, 50.0f / 256);
  // Its hit test stays the normal picture's.
  EXPECT_TRUE(button->HitTest(149.5f, 119.5f));
  // (155, 125) lies inside the drawn over picture but outside the 50 x 20 normal rectangle.
  EXPECT_FALSE(button->HitTest(155, 125));
}

TEST_F(LauncherWindow, AWindowReportsAReleaseOfAnyButtonWithThePoint) {
  StartScripts();
  CPInterface* screen = Load("ui", Header() + "window\nmap 0,0,300,300,0,0,10,10\n");
  CPWindow* map = screen->FindWindow("map");
  ASSERT_NE(map, nullptr);
  // A release of mouse 1 inside is still reported, with the point printed to two decimals (200.256
  // becomes 200.26). The window answers false, asking for no rebuild.
  EXPECT_FALSE(map->OnMouseUp(1, 100.0f, 200.256f));
  EXPECT_FALSE(map->OnMouseUp(0, 400.0f, 10.0f));  // outside: nothing
  // A press is never reported; only the first release appears in what is heard.
  EXPECT_FALSE(map->OnMouseDown(0, 100.0f, 100.0f));
  EXPECT_THAT(Heard(), ElementsAre("window:map:100.00:200.26"));
}

TEST_F(LauncherWindow, EnteringAndLeavingIsToldToTheInterfaceScripts) {
  StartScripts();
  CPInterface* screen =
      Load("ui", Header() + "window\nmap 0,0,300,300,0,0,10,10\n" + Button("ok", "400,0,50,20,0,0,50,20"));
  CPWindow* map = screen->FindWindow("map");
  CPWindow* ok = screen->FindWindow("ok");
  // Plain windows answer false and buttons true, and both send an over or out event named by their
  // kind.
  EXPECT_FALSE(map->OnMouseOver(1, 1));
  EXPECT_FALSE(map->OnMouseOut(1, 1));
  EXPECT_TRUE(ok->OnMouseOver(1, 1));
  EXPECT_TRUE(ok->OnMouseOut(1, 1));
  EXPECT_THAT(Heard(), ElementsAre("mouse_window_over:map", "mouse_window_out:map", "mouse_button_over:ok",
                                   "mouse_button_out:ok"));
}

TEST_F(LauncherWindow, EnablingAButtonShowsItsNormalPictureAndRebuilds) {
  CPInterface* screen = Load("ui", Header() + Button("ok", "0,0,50,20,0,0,50,20"));
  CPButton* ok = dynamic_cast<CPButton*>(screen->FindWindow("ok"));
  // (1, 1) lies inside the button, which spans -0.5 to 49.5, so this leaves it pressed.
  ok->OnMouseDown(0, 1, 1);
  // Emptied so that the four vertices seen afterwards can only come from the rebuild that
  // SetEnabled triggers.
  screen->GetQuads()->modelVertices.clear();
  ok->SetEnabled(false);
  EXPECT_EQ(ok->GetState(), CPButton::kNormal);
  EXPECT_FALSE(ok->enabled);
  EXPECT_EQ(screen->GetQuads()->modelVertices.size(), 4u);
}

}  // namespace
}  // namespace launchertest
