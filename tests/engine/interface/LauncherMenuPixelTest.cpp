// The launcher's demo menu and lens flare as the build packs them into
// "Data\game1.dat" and lays their pictures beside it, drawn by the
// launcher's renderer on an 800 x 600 offscreen device and read back: the
// stretched background, the anchored
// panel and buttons, the title and the edit box's glyphs, the cursor, the
// over picture under the pointer, and the flare's pieces.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/files/PPackArchive.h"
#include "engine/interface/PEditBox.h"
#include "engine/interface/PFontManager.h"
#include "engine/interface/PInterface.h"
#include "engine/interface/PLensFlare.h"
#include "engine/interface/PStringTable.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/render/PRender.h"
#include "platform/win/Files.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using gfx::D3DCOLOR;

// The colours of the demo picture (data/Launcher/InterfaceSources/menu.pic).
constexpr D3DCOLOR kBackground = 0xFF203040, kPanel = 0xFF405878, kButton = 0xFF306090,
                   kButtonOver = 0xFF50A0E0, kCursor = 0xFFFFFFFF, kBlack = 0xFF000000;

class LauncherMenu : public ::testing::Test {
 protected:
  static constexpr int kWidth = 800, kHeight = 600;

  void SetUp() override {
    rendertest::ResetForDrawing(kWidth);
    SetProgram(EProgram::Launcher);
    cfg::screenHeight = kHeight;
    // The archive and the loose pictures beside the launcher.
    const std::filesystem::path bin = std::filesystem::path(ZRV_BIN_DIR) / "Data";
    std::filesystem::create_directories(folder_.Path() / "Data" / "Textures");
    std::filesystem::copy_file(bin / "game1.dat", folder_.Path() / "Data" / "game1.dat");
    for (const char* picture : {"menu.tga", "flare.tga", "mono.tga", "error.tga"})
      std::filesystem::copy_file(bin / "Textures" / picture, folder_.Path() / "Data" / "Textures" / picture);
    win::ClearPathCache();
    ASSERT_EQ(MountPackArchives(), S_OK);
    ASSERT_TRUE(renderer_.Start());
    fonts_ = std::make_unique<CPFontManager>();
    fonts_->Load();
    GetStringTable().Clear();
    GetStringTable()["menu_title"] = "ZORVANE RALLY";
  }

  void TearDown() override {
    screens_.clear();
    fonts_.reset();
    renderer_.Stop();
    g_PackArchives.clear();
    GetStringTable().Clear();
    SetProgram(EProgram::Game);
  }

  CPInterface* Screen(CPSmartPtr<CPInterface> screen) {
    screens_.push_back(screen);
    return screen.Get();
  }

  // One frame: the launcher draws what a frame queued in the same frame.
  void Draw(const std::vector<CPInterface*>& screens) {
    for (CPInterface* screen : screens) screen->Render();
    renderer_.render->Update();
    ++g_FrameCounter;
    gfx::UINT w = 0, h = 0;
    ASSERT_EQ(renderer_.render->GetDevice()->ReadBackBuffer(&pixels_, &w, &h), gfx::D3D_OK);
    ASSERT_EQ(w, static_cast<gfx::UINT>(kWidth));
  }
  D3DCOLOR At(int x, int y) const { return pixels_.at(static_cast<size_t>(y * kWidth + x)) | 0xFF000000u; }
  int Differing(int left, int top, int right, int bottom, D3DCOLOR from) const {
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) count += At(x, y) != from;
    return count;
  }

  testsupport::TempFolder folder_;
  rendertest::RunningRenderer renderer_;
  std::unique_ptr<CPFontManager> fonts_;
  std::vector<CPSmartPtr<CPInterface>> screens_;
  std::vector<D3DCOLOR> pixels_;
};

TEST_F(LauncherMenu, ShowsItsPicturesTextsAndTheButtonUnderThePointer) {
  CPInterface* menu = Screen(new CPInterface);
  menu->Load("menu", 0);
  ASSERT_EQ(menu->GetButtonList().size(), 3u);
  ASSERT_NE(menu->GetCursor(), nullptr);
  ASSERT_NE(menu->FindEditBox("player"), nullptr);
  EXPECT_EQ(menu->FindEditBox("player")->GetText(), "PILOT");
  menu->AddToScene(CPInterface::kLauncherActivatePriority);

  Draw({menu});
  EXPECT_EQ(At(20, 580), kBackground);  // stretched over the whole screen
  EXPECT_EQ(At(780, 20), kBackground);
  EXPECT_EQ(At(250, 180), kPanel);     // the panel, anchored to the centre
  EXPECT_EQ(At(190, 180), kBackground);
  EXPECT_EQ(At(320, 240), kButton);  // play
  EXPECT_EQ(At(320, 320), kButton);  // options
  EXPECT_EQ(At(320, 400), kButton);  // quit
  EXPECT_EQ(At(6, 6), kCursor);      // the cursor where the pointer was
  // The title's and the edit box's glyphs over the panel.
  EXPECT_GT(Differing(328, 127, 540, 151, kPanel), 100);
  EXPECT_GT(Differing(312, 447, 420, 471, kPanel), 50);

  // The pointer over play: its over picture, the cursor at the pointer.
  InterfaceMouseMove(400, 250);
  Draw({menu});
  EXPECT_EQ(At(320, 240), kButtonOver);
  EXPECT_EQ(At(320, 320), kButton);
  EXPECT_EQ(At(406, 256), kCursor);
  EXPECT_EQ(At(6, 6), kBackground);

  // A key into the edit box shows at once.
  const int before = Differing(312, 447, 460, 471, kPanel);
  menu->FindEditBox("player")->ProcessKey('x');
  Draw({menu});
  EXPECT_GT(Differing(312, 447, 460, 471, kPanel), before);
  menu->RemoveFromScene();
}

TEST_F(LauncherMenu, TheLensFlareDrawsItsPiecesOnlyWhileTheLightIsSeen) {
  auto* flare = static_cast<CPLensFlare*>(Screen(new CPLensFlare));
  flare->Load("lensflare2", 198);
  ASSERT_EQ(flare->GetPieces().size(), 4u);
  flare->SetLightVisible(true);
  flare->SetLightPosition(100, 100);
  Draw({flare});
  EXPECT_EQ(At(100, 100), 0xFFFFFFFFu);  // the glow's core on the light
  EXPECT_EQ(At(700, 500), 0xFFFF8080u);  // the spot on the mirror point, in its colour
  // The half-transparent cyan disc on the centre.
  const D3DCOLOR centre = At(400, 300);
  EXPECT_NE(centre, kBlack);
  EXPECT_LT((centre >> 16) & 0xFF, (centre >> 8) & 0xFF);
  EXPECT_EQ(At(700, 100), kBlack);

  flare->SetLightVisible(false);
  Draw({flare});
  EXPECT_EQ(At(100, 100), kBlack);
  EXPECT_EQ(At(700, 500), kBlack);
}

}  // namespace
