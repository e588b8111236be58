// The whole game on the demo data, whose script "main" shows the title
// screen, driven by injected mouse input: the pointer moves the screen's
// cursor, hovering lights the "start" button, and a click on it reaches the
// screen's script "menu", which passes it on to "main", which closes the
// title screen and starts the first level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/files/PPackArchive.h"
#include "engine/interface/PInterface.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "game/PApplication.h"
#include "game/PLevel.h"
#include "platform/input/Events.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr gfx::D3DCOLOR kButton = 0xFF305080, kButtonOver = 0xFF4070C0, kCursor = 0xFFFFFFFF;

// What the driver saw while the game ran.
struct Seen {
  bool started = false;
  std::string hovered;
  float cursorX = -1, cursorY = -1;
  gfx::D3DCOLOR startBefore = 0, startHovered = 0, cursorPixel = 0;
  bool activeAfterClick = true;
  bool levelAfterClick = false;
  int passes = 0;
};
Seen g_seen;
CPSmartPtr<CPInterface> g_title;

gfx::D3DCOLOR Pixel(int x, int y) {
  std::vector<gfx::D3DCOLOR> pixels;
  gfx::UINT w = 0, h = 0;
  if (!g_pRender || g_pRender->GetDevice()->ReadBackBuffer(&pixels, &w, &h) != gfx::D3D_OK) return 0;
  const size_t at = static_cast<size_t>(y) * w + static_cast<size_t>(x);
  return at < pixels.size() ? pixels[at] | 0xFF000000u : 0;
}

// The active screen with a "start" button: the title that "main" shows.
CPInterface* FindTitle() {
  for (CPInterface* screen : g_Interfaces)
    if (screen->IsActive() && screen->FindWindow("start")) return screen;
  return nullptr;
}

// Runs before the input task (priority 12): injects the player's mouse,
// looks at what the previous passes did, and closes the window at the end.
class Driver : public CPTask {
 public:
  Driver() { SetPriority(11); }
  int GetSize() const override { return 0; }
  std::string GetDescription() const override { return "Driver"; }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  void Update() override {
    const int pass = ++g_seen.passes;
    if (pass == 4) {
      g_title = FindTitle();
      if (!g_title) {
        win::PostMessage(g_pKernel->GetWindow(), win::WM_CLOSE, 0, 0);
        return;
      }
      g_seen.startBefore = Pixel(262, 250);
      input::InjectMouseMotion(300, 250);  // from the top-left corner onto "start"
    } else if (pass == 8) {
      if (CPWindow* hovered = g_title->GetHovered()) g_seen.hovered = hovered->name;
      g_seen.cursorX = g_title->GetCursor()->worldMatrix._41;
      g_seen.cursorY = g_title->GetCursor()->worldMatrix._42;
      g_seen.startHovered = Pixel(262, 250);
      g_seen.cursorPixel = Pixel(306, 256);
      input::InjectMouseButton(0, true);
    } else if (pass == 10) {
      input::InjectMouseButton(0, false);
    } else if (pass == 14) {
      g_seen.activeAfterClick = g_title->IsActive();
      g_seen.levelAfterClick = g_pLevel && g_pLevel->GetPlayer();
      g_title = nullptr;
      win::PostMessage(g_pKernel->GetWindow(), win::WM_CLOSE, 0, 0);
    }
  }
};

void AddDriver() {
  g_seen.started = true;
  g_pKernel->AddTask(CPSmartPtr<CPTask>(new Driver));
}

// The screens that the game's scripts held when the window closed: no
// script runs after the loop to give them back, so the test does.
void ReleaseLeftScreens() {
  const std::vector<CPInterface*> left(g_Interfaces.begin(), g_Interfaces.end());
  for (CPInterface* screen : left)
    while (screen->GetRefCount() > 0) screen->Release();
  while (!g_PendingDeletes.empty()) CollectGarbage();
}

intptr_t NoShell(const char*) {
  return 42;
}

class TitleScreenGame : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    win::testing::ResetWindows();
    win::testing::ResetMessages();
    input::ResetInputState();
    g_AppActive = true;
    g_seen = {};
    g_GameArchive.clear();
    cfg::ResetToDefaults();
    g_GamePlatform = {NoShell, AddDriver};
    std::filesystem::copy_file(std::filesystem::path(ZRV_BIN_DIR) / "zrv.dat", folder_.Path() / "zrv.dat");
    folder_.Write("config.cfg", "screenWidth = 640\nscreenHeight = 480\n");
    folder_.Write("Actions.cfg", "fire;Fire;Space\n");
  }
  void TearDown() override {
    g_title = nullptr;
    g_GamePlatform = DefaultGamePlatform();
    ReleaseLeftScreens();
    win::testing::ResetWindows();
    win::testing::ResetMessages();
    input::ResetInputState();
    g_GameArchive.clear();
    cfg::ResetToDefaults();
    g_AppActive = true;
  }
  testsupport::TempFolder folder_;
};

TEST_F(TitleScreenGame, ThePointerHoversStartAndItsClickReachesTheTitleScript) {
  EXPECT_EQ(GameMain(), 0);

  ASSERT_TRUE(g_seen.started);
  EXPECT_EQ(g_seen.passes, 14);
  EXPECT_EQ(g_seen.startBefore, kButton);
  EXPECT_EQ(g_seen.hovered, "start");
  EXPECT_EQ(g_seen.cursorX, 300.0f);
  EXPECT_EQ(g_seen.cursorY, 250.0f);
  EXPECT_EQ(g_seen.startHovered, kButtonOver);
  EXPECT_EQ(g_seen.cursorPixel, kCursor);
  // "main" heard the click through "menu": the title left the scene and the
  // first level plays.
  EXPECT_FALSE(g_seen.activeAfterClick);
  EXPECT_TRUE(g_seen.levelAfterClick);
  // What the scripts held when the window closed: the title, which "main"
  // keeps, and the display of the level.
  EXPECT_EQ(g_Interfaces.size(), 2u);
}

}  // namespace
