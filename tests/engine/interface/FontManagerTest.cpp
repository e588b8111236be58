// The font manager: loading "fonts.dat" and the ".fnt" files (good, missing,
// truncated and damaged ones) and the glyph tables they give.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PPackWriter.h"
#include "engine/interface/PFontManager.h"
#include "engine/kernel/PGarbage.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PTexture.h"
#include "platform/win/Files.h"
#include "tests/engine/interface/FontTestSupport.h"

namespace {

using fonttest::Fnt;
using fonttest::FontTest;

// The list's comments, blank lines and padding are dropped, so only "small" and "big" are loaded
// and "retired" inside the block comment is not. Glyph lines take grid cells in order, and the
// name "space" stands for the blank character.
TEST_F(FontTest, LoadsEveryListedFontWithItsTablesAndMaterial) {
  WriteList("// the game's fonts\nsmall\n\n   big   \n/* old\nretired\n*/\n");
  WriteFont("small", Fnt(256, 128, 16, 16, {"A\t10", "space\t4", "\"\t3", "B\t5.5"}));
  WriteFont("big", Fnt(512, 512, 32, 40, {"x\t20"}));
  WritePage("small", 256, 128);
  WritePage("big", 16, 16);
  fonts_->Load();

  EXPECT_EQ(fonts_->GetFonts().Size(), 2u);
  const SPFont* small = Font("small");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->lineHeight, 16.0f);
  // Each expected advance is the listed ink width plus 2. For example, 'A' with 10 gives an
  // advance of 12, a right edge of 12/256 and a bottom of 16/128, the cell height over the page
  // height. 'C' is not listed, so every field of it is 0.
  const struct {
    uint8_t code;
    float left, top, right, bottom, advance;
  } cases[] = {
      {'A', 0.0f, 0.0f, 12.0f / 256, 16.0f / 128, 12.0f},
      {' ', 16.0f / 256, 0.0f, 16.0f / 256 + 6.0f / 256, 16.0f / 128, 6.0f},
      {'"', 32.0f / 256, 0.0f, 32.0f / 256 + 5.0f / 256, 16.0f / 128, 5.0f},
      {'B', 48.0f / 256, 0.0f, 48.0f / 256 + 7.5f / 256, 16.0f / 128, 7.5f},
      {'C', 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const SPGlyph& g = small->glyphs[c.code];
    EXPECT_FLOAT_EQ(g.left, c.left) << c.code;
    EXPECT_FLOAT_EQ(g.top, c.top) << c.code;
    EXPECT_FLOAT_EQ(g.right, c.right) << c.code;
    EXPECT_FLOAT_EQ(g.bottom, c.bottom) << c.code;
    EXPECT_EQ(small->advance[c.code], c.advance) << c.code;
  }

  ASSERT_TRUE(small->material);
  // Each font's material has layer 200, the "interface.fx" effect and one texture named after the
  // font with ".tga".
  EXPECT_EQ(small->material->GetLayer(), 200);
  EXPECT_EQ(small->material->GetEffect()->GetName(), "interface.fx");
  ASSERT_EQ(small->material->GetTextureBlock()->GetCount(), 1);
  EXPECT_EQ(small->material->GetTextureBlock()->GetTexture(0)->GetName(), "small.tga");

  const SPFont* big = Font("big");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->lineHeight, 40.0f);
  // The listed width of 20 plus 2 gives 22.
  EXPECT_EQ(big->advance['x'], 22.0f);
  EXPECT_EQ(big->material->GetTextureBlock()->GetTexture(0)->GetName(), "big.tga");
  // Each font gets its own material.
  EXPECT_NE(big->material, small->material);
  EXPECT_EQ(Font("retired"), nullptr);
}

// No page was written for "bare", so its material falls back to "error.tga" and the font is still
// kept.
TEST_F(FontTest, APageThatCannotBeLoadedGivesTheFallbackTextureAndTheFontStays) {
  WriteList("bare\n");
  WriteFont("bare", Fnt(256, 256, 16, 16, {"A\t1"}));
  fonts_->Load();
  const SPFont* font = Font("bare");
  ASSERT_NE(font, nullptr);
  ASSERT_TRUE(font->material);
  EXPECT_EQ(font->material->GetTextureBlock()->GetTexture(0)->GetName(), "error.tga");
}

// Each line k goes to column k % 16 and row k / 16, with ink width k % 7. For example, k = 37
// lands in column 5, row 2, so left is 50/160, top is 40/200 and the advance is 4.
TEST_F(FontTest, GlyphLinesFillTheGridRowByRowUpTo160Cells) {
  // 170 lines naming the bytes 70 to 239: the last ten are past the grid.
  std::vector<std::string> lines;
  for (int k = 0; k < 170; ++k)
    lines.push_back(std::string(1, static_cast<char>(70 + k)) + "\t" + std::to_string(k % 7));
  WriteList("grid\n");
  WriteFont("grid", Fnt(160, 200, 10, 20, lines));
  fonts_->Load();

  const SPFont* font = Font("grid");
  ASSERT_NE(font, nullptr);
  for (int k = 0; k < 170; ++k) {
    const uint8_t code = static_cast<uint8_t>(70 + k);
    const SPGlyph& g = font->glyphs[code];
    if (k >= 160) {
      EXPECT_EQ(font->advance[code], 0.0f) << k;
      EXPECT_EQ(g.right, 0.0f) << k;
      continue;
    }
    EXPECT_FLOAT_EQ(g.left, (k % 16) * 10.0f / 160) << k;
    EXPECT_FLOAT_EQ(g.top, (k / 16) * 20.0f / 200) << k;
    EXPECT_FLOAT_EQ(g.right, g.left + (k % 7 + 2) / 160.0f) << k;
    // Each row is 20 pixels of a 200-pixel page, which is 0.1.
    EXPECT_FLOAT_EQ(g.bottom, g.top + 0.1f) << k;
    EXPECT_EQ(font->advance[code], k % 7 + 2.0f) << k;
  }
  // 'A' (65) comes before the first listed byte, 70, so it has no glyph.
  EXPECT_EQ(font->advance['A'], 0.0f);
}

TEST_F(FontTest, AShortFontFillsTheFirstCellsAndLeavesTheRestEmpty) {
  std::vector<std::string> lines;
  for (int k = 0; k < 100; ++k) lines.push_back(std::string(1, static_cast<char>(128 + k)) + "\t4");
  WriteList("short\n");
  WriteFont("short", Fnt(256, 256, 16, 16, lines));
  testing::internal::CaptureStderr();
  fonts_->Load();
  // A font with fewer than 160 glyph lines loads, but the load logs how many lines it had.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("100 of 160 glyph lines"), std::string::npos);

  const SPFont* font = Font("short");
  ASSERT_NE(font, nullptr);
  // Line 99 is row 6, column 3.
  EXPECT_FLOAT_EQ(font->glyphs[227].left, 3 * 16.0f / 256);
  EXPECT_FLOAT_EQ(font->glyphs[227].top, 6 * 16.0f / 256);
  // Byte 228 is past the last listed byte, 227, so its cell stays empty.
  EXPECT_EQ(font->advance[228], 0.0f);
  EXPECT_EQ(font->glyphs[228].bottom, 0.0f);
}

TEST_F(FontTest, ALaterLineForTheSameCharacterWins) {
  WriteList("twice\n");
  WriteFont("twice", Fnt(256, 256, 16, 16, {"A\t10", "B\t3", "A\t4"}));
  fonts_->Load();
  const SPFont* font = Font("twice");
  ASSERT_NE(font, nullptr);
  // The third line moves 'A' to cell 2 with ink width 4, which gives an advance of 6 and a span
  // from 32/256 to 38/256.
  EXPECT_EQ(font->advance['A'], 6.0f);
  EXPECT_FLOAT_EQ(font->glyphs['A'].left, 32.0f / 256);
  EXPECT_FLOAT_EQ(font->glyphs['A'].right, 38.0f / 256);
}

TEST_F(FontTest, GlyphFieldsAreReadAsTheFormatSays) {
  WriteList("fields\n");
  WriteFont("fields", Fnt(256, 256, 16, 16,
                          {
                              "Abc\t3",           // the first byte names the glyph
                              "B\t7px\tignored",  // leading digits; further fields ignored
                              "C\twide",          // no number: ink width 0
                              "D",                // no width at all
                              "E\t-1.5e0",        // a signed decimal number
                              "F\t0x10",          // not a decimal number
                              "G\tinf",           // not a number either
                              "\"q\"\t9",         // quotes off: the first byte is the quote
                              "\xC0\t8",          // Windows-1251 letters index the table directly
                          }));
  fonts_->Load();
  const SPFont* font = Font("fields");
  ASSERT_NE(font, nullptr);
  // The expected advances are ink width plus 2. 'A' is 3 + 2, and 'b' gets nothing because only
  // the first byte counts. A line with no decimal number ("wide", "0x10", "inf", or no width)
  // counts as 0 ink. -1.5 gives 0.5. 0xC0, on the ninth line, gets cell 8.
  EXPECT_EQ(font->advance['A'], 5.0f);
  EXPECT_EQ(font->advance['b'], 0.0f);
  EXPECT_EQ(font->advance['B'], 9.0f);
  EXPECT_EQ(font->advance['C'], 2.0f);
  EXPECT_EQ(font->advance['D'], 2.0f);
  EXPECT_EQ(font->advance['E'], 0.5f);
  EXPECT_EQ(font->advance['F'], 2.0f);
  EXPECT_EQ(font->advance['G'], 2.0f);
  EXPECT_EQ(font->advance['"'], 11.0f);
  EXPECT_EQ(font->advance[0xC0], 10.0f);
  EXPECT_FLOAT_EQ(font->glyphs[0xC0].left, 8 * 16.0f / 256);
}

TEST_F(FontTest, HeaderValuesAreIntegersAndMayBeQuoted) {
  WriteList("header\n");
  WriteFont("header", std::string("width\t\"128\"\r\nheight\t64.9\r\nx\t8 px\r\ny\t12\textra\r\nA\t2\r\n"));
  fonts_->Load();
  const SPFont* font = Font("header");
  ASSERT_NE(font, nullptr);
  // The header reads "128" without its quotes, keeps only the whole part of 64.9 and of "8 px",
  // ignores "extra" and accepts CRLF line ends. So 'A' ends at 4/128 and the row height is 12/64.
  EXPECT_EQ(font->lineHeight, 12.0f);
  EXPECT_FLOAT_EQ(font->glyphs['A'].right, 4.0f / 128);
  EXPECT_FLOAT_EQ(font->glyphs['A'].bottom, 12.0f / 64);
}

// A header out of form stops the loading at that font: fonts before it stay,
// it and every later font are not loaded, and the log says where.
TEST_F(FontTest, ABrokenHeaderStopsLoadingAtThatFont) {
  // Each case is a different malformed ".fnt" placed between two good fonts. In every case only
  // the first font may load, and the log must name the file and the stop.
  const struct {
    const char* what;
    std::string fnt;
  } cases[] = {
      {"a blank in place of the tab", "width 256\nheight\t256\nx\t16\ny\t16\nA\t3\n"},
      {"keys out of order", "height\t256\nwidth\t256\nx\t16\ny\t16\nA\t3\n"},
      {"a key in the wrong case", "Width\t256\nheight\t256\nx\t16\ny\t16\nA\t3\n"},
      {"an empty file", ""},
      {"only comments", "// nothing here\n\n"},
      {"cut inside the header", "width\t256\nheight\t256\nx\t1"},
      {"cut after the header's third line", "width\t256\nheight\t256\nx\t16\n"},
      {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFonts();
    WriteList("before\nbroken\nafter\n");
    WriteFont("before", Fnt(256, 256, 16, 16, {"A\t1"}));
    WriteFont("broken", c.fnt);
    WriteFont("after", Fnt(256, 256, 16, 16, {"A\t1"}));
    testing::internal::CaptureStderr();
    fonts_->Load();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(Font("before"), nullptr);
    EXPECT_EQ(Font("broken"), nullptr);
    EXPECT_EQ(Font("after"), nullptr);
    EXPECT_EQ(fonts_->GetFonts().Size(), 1u);
    EXPECT_NE(log.find("Data\\Fonts\\broken.fnt"), std::string::npos) << log;
    EXPECT_NE(log.find("no further fonts are loaded after \"broken\""), std::string::npos) << log;
  }
}

// Unlike a broken header, a missing ".fnt" does not stop the fonts listed after it.
TEST_F(FontTest, AMissingFontFileIsSkippedAndReported) {
  WriteList("gone\nthere\n");
  WriteFont("there", Fnt(256, 256, 16, 16, {"A\t1"}));
  testing::internal::CaptureStderr();
  fonts_->Load();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Font("gone"), nullptr);
  EXPECT_NE(Font("there"), nullptr);
  EXPECT_NE(log.find("Cannot load Data\\Fonts\\gone.fnt; the font \"gone\" is skipped"), std::string::npos)
      << log;
}

// A page without an area would give infinite texture coordinates: that font
// is skipped like a missing one.
TEST_F(FontTest, APageWithoutAnAreaSkipsTheFont) {
  // Each case has a width or height that is zero or negative.
  for (const auto& [w, h] : {std::pair{0, 256}, {256, 0}, {-256, 256}}) {
    ResetFonts();
    WriteList("flat\nthere\n");
    WriteFont("flat", Fnt(w, h, 16, 16, {"A\t1"}));
    WriteFont("there", Fnt(256, 256, 16, 16, {"A\t1"}));
    testing::internal::CaptureStderr();
    fonts_->Load();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Font("flat"), nullptr) << w << "x" << h;
    EXPECT_NE(Font("there"), nullptr) << w << "x" << h;
    EXPECT_NE(log.find("is not a size"), std::string::npos) << log;
  }
}

// Without "fonts.dat" the manager stays empty and logs the path it tried.
TEST_F(FontTest, AMissingFontListLoadsNothingAndSaysSo) {
  testing::internal::CaptureStderr();
  fonts_->Load();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fonts_->GetFonts().Empty());
  EXPECT_NE(log.find("Cannot load Data\\Fonts\\fonts.dat"), std::string::npos) << log;
}

// The reference count is 2 while both the manager and "kept" hold the font. A second load puts a
// new object under the same name, so afterwards only "kept" holds the old one.
TEST_F(FontTest, AFontNamedAgainReplacesTheFirst) {
  WriteList("same\nsame\n");
  WriteFont("same", Fnt(256, 256, 16, 16, {"A\t1"}));
  fonts_->Load();
  EXPECT_EQ(fonts_->GetFonts().Size(), 1u);
  CPSmartPtr<SPFont> kept(Font("same"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GetRefCount(), 2);
  fonts_->Load();
  EXPECT_NE(Font("same"), kept.Get());
  EXPECT_EQ(kept->GetRefCount(), 1);
}

// The archive is built with "Data" as its root and the files under "Fonts/". It is closed right
// after Load, and the font is still found afterwards; 'Z' with 6 gives an advance of 8.
TEST_F(FontTest, FontsAndTheirListAreReadFromTheArchiveToo) {
  CPPackArchiveWriter writer("Data");
  const std::string list = "packed\n", fnt = Fnt(256, 256, 16, 16, {"Z\t6"});
  ASSERT_TRUE(writer.AddFile("Fonts/fonts.dat", std::vector<uint8_t>(list.begin(), list.end())));
  ASSERT_TRUE(writer.AddFile("Fonts/packed.fnt", std::vector<uint8_t>(fnt.begin(), fnt.end())));
  std::vector<uint8_t> archive;
  ASSERT_TRUE(writer.Build(archive));
  folder_.Write("zrv.dat", archive);
  win::ClearPathCache();
  ASSERT_EQ(OpenGameArchive(), S_OK);
  fonts_->Load();
  g_GameArchive.clear();
  const SPFont* font = Font("packed");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->advance['Z'], 8.0f);
}

// The fixture's manager is the global one. Destroying it sets the global to null and releases the
// manager's reference to each font.
TEST_F(FontTest, TheManagerIsTheOneGlobalAndReleasesItsFonts) {
  EXPECT_EQ(g_pFontManager, fonts_.get());
  WriteList("one\n");
  WriteFont("one", Fnt(256, 256, 16, 16, {"A\t1"}));
  fonts_->Load();
  CPSmartPtr<SPFont> kept(Font("one"));
  EXPECT_EQ(kept->GetRefCount(), 2);
  EXPECT_EQ(kept->GetDescription(), "SPFont");
  fonts_.reset();
  EXPECT_EQ(g_pFontManager, nullptr);
  EXPECT_EQ(kept->GetRefCount(), 1);
}

}  // namespace
