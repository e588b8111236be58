// The demo layouts of data/Data/Interface at each demo screen width: the
// title screen has its buttons, text and cursor, and the heads-up display
// every element name the shooter's display update uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/PInterface.h"
#include "tests/engine/interface/InterfaceTestSupport.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace interfacetest {
namespace {

class DemoLayout : public InterfaceTest, public ::testing::WithParamInterface<int> {
 protected:
  CPInterface* LoadDemo(const std::string& name) {
    cfg::screenWidth = GetParam();
    cfg::screenHeight = GetParam() * 3 / 4;
    const std::string file = name + std::to_string(GetParam()) + ".int";
    return Load(name, rendertest::SourceData("Interface/" + file));
  }
};

TEST_P(DemoLayout, TheTitleScreenHasTwoButtonsATextAndACursor) {
  testing::internal::CaptureStderr();
  CPInterface* screen = LoadDemo("title");
  testing::internal::GetCapturedStderr();
  for (const char* name : {"start", "exit"}) {
    const auto* button = dynamic_cast<CPButton*>(screen->FindWindow(name));
    ASSERT_NE(button, nullptr) << name;
    // Nothing comes before a button in the table where the button lies:
    // the pointer reaches it.
    const SPVertex& corner = button->GetPicture(CPButton::kNormal)->GetVertices()[0];
    const float x = corner.x + 2, y = corner.y + 2;
    EXPECT_LE(corner.x + 128, static_cast<float>(GetParam())) << name;
    for (const auto& entry : screen->GetWindows()) {
      if (entry.second.Get() == button) break;
      EXPECT_FALSE(entry.second->HitTest(x, y)) << entry.first << " covers " << name;
    }
  }
  EXPECT_NE(screen->FindText("name"), nullptr);
  EXPECT_NE(screen->GetCursor(), nullptr);
}

TEST_P(DemoLayout, TheHudHasEveryNameOfTheDisplayUpdate) {
  testing::internal::CaptureStderr();
  CPInterface* screen = LoadDemo("hud");
  testing::internal::GetCapturedStderr();
  std::vector<std::string> names;
  for (int i = 1; i <= 3; ++i)
    for (const char* kind : {"lifes_e", "lifes_f"}) names.push_back(kind + std::to_string(i));
  for (int i = 1; i <= 5; ++i)
    for (const char* kind : {"weapon_e", "weapon_f", "armor_e", "armor_f"})
      names.push_back(kind + std::to_string(i));
  for (const std::string& name : names) EXPECT_NE(screen->FindWindow(name), nullptr) << name;
  EXPECT_EQ(screen->GetWindows().Size(), names.size());
  EXPECT_NE(screen->FindText("score"), nullptr);
  for (const auto& entry : screen->GetWindows()) {
    const SPVertex* v = entry.second->GetVertices();
    EXPECT_LE(v[2].x, static_cast<float>(GetParam())) << entry.first;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, DemoLayout, ::testing::Values(640, 800, 1024));

}  // namespace
}  // namespace interfacetest
