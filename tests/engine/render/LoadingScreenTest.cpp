// The loading screen: its picture over the whole screen (the upper three
// quarters of the texture), the segmented bar at rows 758 to 768 and the
// pictures read only once.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/PRender.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace rendertest {
namespace {

constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00;

class LoadingScreen : public ::testing::Test {
 protected:
  void Start(int width, int height) {
    ResetForDrawing(width);
    SetProgram(EProgram::Launcher);
    cfg::screenHeight = height;
    CopyDemoFiles(folder_, {"simple.fx", "error.fx", "interface.fx"}, {"error.tga"});
    // Left half red, right half green in the rows shown; blue below them.
    folder_.Write("Data/Textures/back2.jpg", PatternTga(64, 64, [](int x, int y) {
                    return y >= 48 ? kBlue : x < 32 ? kRed : kGreen;
                  }));
    folder_.Write("Data/Textures/load.tga", SolidTga(4, 4, kYellow));
    ASSERT_TRUE(renderer_.Start());
  }
  void TearDown() override {
    renderer_.Stop();
    SetProgram(EProgram::Game);
  }

  std::vector<D3DCOLOR> Pixels(UINT& w, UINT& h) {
    std::vector<D3DCOLOR> pixels;
    EXPECT_EQ(renderer_.render->GetDevice()->ReadBackBuffer(&pixels, &w, &h), D3D_OK);
    return pixels;
  }

  testsupport::TempFolder folder_;
  RunningRenderer renderer_;
};

TEST_F(LoadingScreen, ThePictureFillsTheScreenAndTheBarGrowsWithProgress) {
  Start(1024, 768);
  struct Case {
    int progress;
    int barWidth;
  };
  for (const Case& c : {Case{0, 0}, Case{50, 512}, Case{100, 1024}}) {
    SCOPED_TRACE(c.progress);
    renderer_.render->DrawLoadingScreen(c.progress);
    UINT w = 0, h = 0;
    const std::vector<D3DCOLOR> pixels = Pixels(w, h);
    ASSERT_EQ(w, 1024u);
    ASSERT_EQ(h, 768u);
    auto at = [&](int x, int y) {
      return pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)] | 0xFF000000;
    };
    // The picture: no blue from its lower quarter anywhere above the bar
    // (its edge pixels blend with the wrapped texels across the edge).
    EXPECT_EQ(at(10, 10), kRed);
    EXPECT_EQ(at(1013, 10), kGreen);
    EXPECT_EQ(at(10, 700), kRed);
    EXPECT_EQ(at(1013, 740), kGreen);
    // The bar covers rows 758 to 767 and the columns of the pixels whose
    // centres lie within its width.
    if (c.barWidth > 0) {
      EXPECT_EQ(at(0, 758), kYellow);
      EXPECT_EQ(at(0, 767), kYellow);
      EXPECT_EQ(at(c.barWidth - 1, 762), kYellow);
    }
    if (c.barWidth < 1024) {
      EXPECT_NE(at(c.barWidth, 762), kYellow);
    }
    EXPECT_NE(at(2, 757), kYellow);
  }
}

TEST_F(LoadingScreen, TheBarShowsOneSegmentPerUnitAndIsNotClamped) {
  // A screen wider than the bar's 1024, and a segment half yellow, half blue.
  Start(1600, 768);
  folder_.Write("Data/Textures/load.tga",
                PatternTga(4, 4, [](int x, int) { return x < 2 ? kYellow : kBlue; }));
  win::ClearPathCache();
  struct Case {
    int progress;
    int segments;
  };
  for (const Case& c : {Case{50, 50}, Case{150, 150}, Case{-10, 0}}) {
    SCOPED_TRACE(c.progress);
    renderer_.render->DrawLoadingScreen(c.progress);
    UINT w = 0, h = 0;
    const std::vector<D3DCOLOR> pixels = Pixels(w, h);
    int yellowRuns = 0, lastYellow = -1;
    bool inYellow = false;
    for (UINT x = 0; x < w; ++x) {
      const D3DCOLOR p = pixels[762 * w + x];
      const bool yellow = ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) > 0x80;
      if (yellow && !inYellow) ++yellowRuns;
      if (yellow) lastYellow = static_cast<int>(x);
      inYellow = yellow;
    }
    EXPECT_EQ(yellowRuns, c.segments);
    // The last segment's yellow half ends 10.24 x (progress - 0.5) in.
    if (c.segments > 0) {
      EXPECT_NEAR(lastYellow, 10.24 * (c.progress - 0.5), 2.0);
    }
  }
}

TEST_F(LoadingScreen, ASmallScreenShowsThePictureButNoBar) {
  Start(640, 480);
  renderer_.render->DrawLoadingScreen(100);
  UINT w = 0, h = 0;
  const std::vector<D3DCOLOR> pixels = Pixels(w, h);
  ASSERT_EQ(w, 640u);
  ASSERT_EQ(h, 480u);
  size_t yellow = 0, red = 0;
  for (D3DCOLOR p : pixels) {
    yellow += (p | 0xFF000000) == kYellow;
    red += (p | 0xFF000000) == kRed;
  }
  EXPECT_EQ(yellow, 0u);
  EXPECT_GT(red, pixels.size() / 3);
  EXPECT_EQ(pixels[440 * 640 + 5] | 0xFF000000, kRed);
}

TEST_F(LoadingScreen, ThePicturesAreReadOnce) {
  Start(1024, 768);
  renderer_.render->DrawLoadingScreen(10);
  IDirect3DTexture9* background = renderer_.render->GetLoadingBackground();
  IDirect3DTexture9* bar = renderer_.render->GetLoadingProgress();
  ASSERT_NE(background, nullptr);
  ASSERT_NE(bar, nullptr);
  // Gone from the disk: the second call draws what it kept.
  std::filesystem::remove(folder_.Path() / "Data/Textures/back2.jpg");
  std::filesystem::remove(folder_.Path() / "Data/Textures/load.tga");
  win::ClearPathCache();
  renderer_.render->DrawLoadingScreen(20);
  EXPECT_EQ(renderer_.render->GetLoadingBackground(), background);
  EXPECT_EQ(renderer_.render->GetLoadingProgress(), bar);
  UINT w = 0, h = 0;
  const std::vector<D3DCOLOR> pixels = Pixels(w, h);
  EXPECT_EQ(pixels[10 * w + 10] | 0xFF000000, kRed);
  EXPECT_EQ(pixels[762 * w + 100] | 0xFF000000, kYellow);
}

TEST_F(LoadingScreen, MissingPicturesAreTriedAgainNextTime) {
  Start(640, 480);
  std::filesystem::remove(folder_.Path() / "Data/Textures/back2.jpg");
  win::ClearPathCache();
  renderer_.render->DrawLoadingScreen(0);
  EXPECT_EQ(renderer_.render->GetLoadingBackground(), nullptr);
  folder_.Write("Data/Textures/back2.jpg", SolidTga(4, 4, kBlue));
  win::ClearPathCache();
  renderer_.render->DrawLoadingScreen(0);
  EXPECT_NE(renderer_.render->GetLoadingBackground(), nullptr);
}

}  // namespace
}  // namespace rendertest
