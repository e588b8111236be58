// The D3DX-like font puts its ink where the rectangle and format say.
#include "platform/gfx/D3DX9Font.h"
#include "tests/platform/gfx/GfxTestSupport.h"

namespace gfxtest {
namespace {

// Checks the font made by D3DXCreateFont on the 64x48 offscreen device. DrawText with DT_CALCRECT
// measures text without drawing, and real draws are read back with Read so that Ink can find the
// bounding box of every non-black pixel. SetUp creates the font after the device, and TearDown
// releases it before the device, expecting each release to drop the last reference. Every test
// that draws clears the target to opaque black first, because Ink counts any pixel whose RGB is
// non-zero.
class FontTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The statistics font: height 16, bold, fixed pitch.
    ASSERT_EQ(D3DXCreateFont(device_, 16, 0, FW_BOLD, 1, FALSE, 0, 0, 2, 1, "", &font_), D3D_OK);
  }
  void TearDown() override {
    if (font_) {
      EXPECT_EQ(font_->Release(), 0u);
    }
    DeviceTest::TearDown();
  }

  // The bounding box of the pixels that are not black.
  RECT Ink() {
    // The box starts inverted (left at the width, right at -1) so the first lit pixel sets every
    // edge; with no lit pixel it stays inverted, e.g. {64, 48, -1, -1} on the 64x48 target.
    RECT box{LONG(width_), LONG(height_), -1, -1};
    for (UINT y = 0; y < height_; ++y) {
      for (UINT x = 0; x < width_; ++x) {
        // Alpha is masked off, so only colour counts: 0xFF000000 is background.
        if ((Pixel(x, y) & 0x00FFFFFF) == 0) continue;
        box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
        // Right and bottom are exclusive: a single lit pixel at (3, 4) gives {3, 4, 4, 5}.
        box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
    }
    return box;
  }

  ID3DXFont* font_ = nullptr;
};

TEST_F(FontTest, MeasuresMonospacedCells) {
  RECT one{0, 0, 0, 0}, five{0, 0, 0, 0};
  // A zero rectangle with DT_CALCRECT is grown to the text's size, and the return is the text
  // height: one 16-pixel line.
  EXPECT_EQ(font_->DrawText(nullptr, "M", -1, &one, DT_CALCRECT, 0xFFFFFFFF), 16);
  font_->DrawText(nullptr, "MMMMM", -1, &five, DT_CALCRECT, 0xFFFFFFFF);
  EXPECT_EQ(one.bottom, 16);
  EXPECT_GT(one.right, 5);
  // Fixed pitch makes width linear in character count, so five cells are exactly five times one.
  EXPECT_EQ(five.right, 5 * one.right);
  RECT two{0, 0, 0, 0};
  // The newline starts a second line, so the height doubles to 32 and the width is that of the
  // longest line, two cells.
  EXPECT_EQ(font_->DrawText(nullptr, "ab\ncd", -1, &two, DT_CALCRECT, 0xFFFFFFFF), 32);
  EXPECT_EQ(two.right, 2 * one.right);
}

TEST_F(FontTest, InkLiesInsideTheTextCells) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  RECT cell{0, 0, 0, 0};
  // Measures the cell rectangle of the same text, which bounds where the drawn ink may end below.
  font_->DrawText(nullptr, "FPS", -1, &cell, DT_CALCRECT, 0);
  RECT rect{20, 0, 1000, 600};
  // DT_LEFT | DT_TOP places the text at the rectangle's top-left corner, (20, 0).
  EXPECT_EQ(font_->DrawText(nullptr, "FPS", 3, &rect, DT_LEFT | DT_TOP, 0xFF0000FF), 16);
  Read();
  RECT ink = Ink();
  EXPECT_GE(ink.left, 20);
  // Glyphs may have a few columns of side bearing, so the ink may start up to 3 pixels right of
  // the rectangle.
  EXPECT_LE(ink.left, 23);
  EXPECT_LE(ink.right, 20 + cell.right);
  // Ink ends within the measured width and no more than 3 pixels short of it.
  EXPECT_GT(ink.right, 20 + cell.right - 4);
  EXPECT_GE(ink.top, 0);
  EXPECT_LE(ink.bottom, 16);
  EXPECT_GT(ink.bottom - ink.top, 8);  // capitals are most of the cell high
  // Pure blue ink (antialiased edges are darker blue, never another hue).
  for (D3DCOLOR p : pixels_) ASSERT_EQ(p & 0x00FFFF00, 0u);
}

TEST_F(FontTest, AlignsRightAndBottomAndClips) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  RECT rect{0, 0, 64, 48};
  // Right, bottom and single-line put the glyph in the lower right of the 64x48 rectangle, so its
  // ink starts past x = 50 and y = 30.
  font_->DrawText(nullptr, "X", -1, &rect, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 0xFFFFFFFF);
  Read();
  RECT ink = Ink();
  EXPECT_GT(ink.left, 50);
  EXPECT_LE(ink.right, 64);
  EXPECT_GT(ink.top, 30);
  EXPECT_LE(ink.bottom, 48);

  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  RECT narrow{0, 0, 12, 16};
  // Format 0 is expected to clip: six wide glyphs would overflow the 12-pixel rectangle, yet no
  // ink may pass x = 12.
  font_->DrawText(nullptr, "WWWWWW", -1, &narrow, 0, 0xFFFFFFFF);
  Read();
  EXPECT_LE(Ink().right, 12);
}

TEST_F(FontTest, DrawsCyrillicFromWindows1251) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  RECT rect{0, 0, 64, 48};
  // "Ж" is 0xC6 in Windows-1251.
  font_->DrawText(nullptr, "\xC6", -1, &rect, 0, 0xFFFFFFFF);
  Read();
  // An empty image leaves right at -1, so a positive right shows that at least one pixel was drawn
  // for the byte.
  EXPECT_GT(Ink().right, 0);
}

TEST_F(FontTest, LeavesTheDeviceStatesAlone) {
  // Fixed-function state under which the rectangles take their colour from the vertices; the font
  // draws between the two rectangles and must not disturb it.
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  DrawScreenRect(0, 0, 32, 48, 0xFF00FF00);
  RECT rect{40, 0, 64, 16};
  font_->DrawText(nullptr, "A", -1, &rect, 0, 0xFFFF0000);
  DrawScreenRect(0, 32, 64, 48, 0xFF0000FF);
  Read();
  // Green from the first rectangle, drawn before the font.
  EXPECT_EQ(Pixel(5, 5), 0xFF00FF00u);
  // Blue from the second rectangle, drawn after the font: it still lands in place with its vertex
  // colour, so the font's own state did not carry over to the next draw.
  EXPECT_EQ(Pixel(60, 40), 0xFF0000FFu);
  // (36, 20) lies outside both rectangles and outside the font's rectangle, so it must keep the
  // clear colour.
  EXPECT_EQ(Pixel(36, 20), 0xFF000000u);
}

}  // namespace
}  // namespace gfxtest
