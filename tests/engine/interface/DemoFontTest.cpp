// The demo font as the build packs it into "zrv.dat": it loads through the
// archive, and its table matches its page (every glyph's ink lies inside
// the glyph's rectangle).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/files/PDataFile.h"
#include "engine/files/PPackArchive.h"
#include "engine/interface/PFontManager.h"
#include "engine/render/PTexture.h"
#include "tests/engine/interface/FontTestSupport.h"

namespace {

// Fixture that copies the built zrv.dat into the test folder and opens it as the game archive, so
// the font list, the ".fnt" file and the page all come from the packed archive.
class DemoFont : public fonttest::FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    // The copy must come before the path cache is cleared and the archive opened, or the archive
    // open would not see the new file.
    std::filesystem::copy_file(std::filesystem::path(ZRV_BIN_DIR) / "zrv.dat", folder_.Path() / "zrv.dat");
    win::ClearPathCache();
    ASSERT_EQ(OpenGameArchive(), S_OK);
  }
  void TearDown() override {
    // The archive is dropped before the base teardown, so no later test reads this archive.
    g_GameArchive.clear();
    FontTest::TearDown();
  }
};

TEST_F(DemoFont, MonoLoadsFromTheArchiveWithItsPage) {
  testing::internal::CaptureStderr();
  fonts_->Load();
  // An empty log means the load found every file, a full glyph table and a real page, because each
  // of these problems is logged.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const SPFont* font = Font("mono");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->lineHeight, 24.0f);
  CPTexture* page = font->material->GetTextureBlock()->GetTexture(0);
  EXPECT_EQ(page->GetName(), "mono.tga");
  ASSERT_NE(page->GetD3DTexture(), nullptr);
  gfx::D3DSURFACE_DESC desc{};
  page->GetD3DTexture()->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 256u);
  EXPECT_EQ(desc.Height, 256u);
  // The printable ASCII bytes and the Windows-1251 letters all have glyphs.
  for (int b = 32; b < 256; ++b) {
    // The expected bytes are 32 to 126, 192 to 255 (the Windows-1251 letters) and 184. The check
    // is "> 2" because a listed glyph with no ink still gets an advance of 2, while a byte that is
    // not listed gets 0.
    const bool expected = b < 127 || b >= 192 || b == 184;
    EXPECT_EQ(font->advance[b] > 2.0f, expected) << b;
  }
}

TEST_F(DemoFont, EveryGlyphsInkLiesInsideItsRectangle) {
  fonts_->Load();
  const SPFont* font = Font("mono");
  ASSERT_NE(font, nullptr);
  CPDataFile tga("Data\\Textures\\mono.tga");
  ASSERT_EQ(tga.Load(), S_OK);
  // The page must be an 18-byte TGA header followed by 256 × 256 pixels of 4 bytes each, because
  // the pixels below are indexed straight after byte 18.
  ASSERT_EQ(tga.GetSize(), 18 + 256 * 256 * 4);
  const uint8_t* pixels = tga.GetData() + 18;
  // The alpha value is byte 3 of each 4-byte pixel.
  auto alpha = [&](int x, int y) { return pixels[(y * 256 + x) * 4 + 3]; };

  // The loop starts at 33, so the space glyph, which has no ink, is skipped.
  for (int b = 33; b < 256; ++b) {
    if (font->advance[b] == 0.0f) continue;
    const SPGlyph& g = font->glyphs[b];
    // Texture coordinates are turned back into pixels with rounding. For example, 0.0625 × 256 +
    // 0.5 gives 16.
    const int left = static_cast<int>(g.left * 256 + 0.5f), right = static_cast<int>(g.right * 256 + 0.5f);
    const int top = static_cast<int>(g.top * 256 + 0.5f), bottom = static_cast<int>(g.bottom * 256 + 0.5f);
    EXPECT_EQ(right - left, static_cast<int>(font->advance[b])) << b;
    EXPECT_EQ(bottom - top, 24) << b;
    int inside = 0, outside = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < left + 16; ++x) (x < right ? inside : outside) += alpha(x, y) > 0;
    EXPECT_GT(inside, 0) << b;
    EXPECT_EQ(outside, 0) << b;
  }
}

}  // namespace
