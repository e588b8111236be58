// The demo title screen as the build packs it into "zrv.dat", drawn by the
// renderer on a 640 x 480 offscreen device and read back: the background,
// the banner, the buttons, the title text and the cursor, and the button picture that
// changes under the pointer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/files/PPackArchive.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterface.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PRender.h"
#include "platform/win/Files.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using gfx::D3DCOLOR;

// The colours of the demo picture (data/InterfaceSources/title.pic).
constexpr D3DCOLOR kBanner = 0xFF101838, kBlack = 0xFF000000, kButton = 0xFF305080, kButtonOver = 0xFF4070C0,
                   kButtonPressed = 0xFF182840, kCursor = 0xFFFFFFFF;

class TitleScreen : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640, kHeight = 480;

  void SetUp() override {
    SetProgram(EProgram::Game);
    cfg::ResetToDefaults();
    cfg::screenWidth = kWidth;
    cfg::screenHeight = kHeight;
    g_FrameDelta = 0.0f;
    std::filesystem::copy_file(std::filesystem::path(ZRV_BIN_DIR) / "zrv.dat", folder_.Path() / "zrv.dat");
    win::ClearPathCache();
    ASSERT_EQ(OpenGameArchive(), S_OK);
    ASSERT_TRUE(renderer_.Start());
    fonts_ = std::make_unique<CPFontManager>();
    fonts_->Load();
    screen_ = new CPInterface;
    screen_->Load("title");
  }

  void TearDown() override {
    screen_ = nullptr;
    fonts_.reset();
    renderer_.Stop();
    g_GameArchive.clear();
  }

  // Two frames: what a frame queues is drawn once the next one has flushed it.
  void Draw() {
    for (int i = 0; i < 2; ++i) {
      screen_->Render();
      renderer_.render->Update();
      ++g_FrameCounter;
    }
    gfx::UINT w = 0, h = 0;
    ASSERT_EQ(renderer_.render->GetDevice()->ReadBackBuffer(&pixels_, &w, &h), gfx::D3D_OK);
    ASSERT_EQ(w, static_cast<gfx::UINT>(kWidth));
  }
  D3DCOLOR At(int x, int y) const { return pixels_.at(static_cast<size_t>(y * kWidth + x)) | 0xFF000000u; }

  testsupport::TempFolder folder_;
  rendertest::RunningRenderer renderer_;
  std::unique_ptr<CPFontManager> fonts_;
  CPSmartPtr<CPInterface> screen_;
  std::vector<D3DCOLOR> pixels_;
};

TEST_F(TitleScreen, ShowsItsPicturesAndLightsTheButtonUnderThePointer) {
  ASSERT_NE(screen_->FindWindow("start"), nullptr);
  ASSERT_NE(screen_->FindWindow("exit"), nullptr);
  ASSERT_NE(screen_->GetCursor(), nullptr);
  screen_->AddToScene(CPInterface::kActivatePriority);

  Draw();
  EXPECT_EQ(At(50, 130), kBanner);
  EXPECT_EQ(At(50, 50), kBlack);     // the renderer's clear colour
  EXPECT_EQ(At(262, 250), kButton);  // start, left of its label
  EXPECT_EQ(At(262, 300), kButton);  // exit
  EXPECT_EQ(At(6, 6), kCursor);      // the cursor before the pointer moved
  // The title's glyphs are drawn over the banner.
  int lit = 0;
  for (int y = 120; y < 144; ++y)
    for (int x = 274; x < 366; ++x) lit += At(x, y) != kBanner;
  EXPECT_GT(lit, 50);

  // The pointer over start: its over picture, the cursor at the pointer.
  InterfaceMouseMove(300, 250);
  Draw();
  EXPECT_EQ(At(262, 250), kButtonOver);
  EXPECT_EQ(At(262, 300), kButton);
  EXPECT_EQ(At(306, 256), kCursor);
  EXPECT_EQ(At(6, 6), kBlack);

  InterfaceMouseDown(0, 300, 250);
  Draw();
  EXPECT_EQ(At(262, 250), kButtonPressed);

  InterfaceMouseUp(0, 300, 250);
  InterfaceMouseMove(300, 400);
  Draw();
  EXPECT_EQ(At(262, 250), kButton);
}

}  // namespace
