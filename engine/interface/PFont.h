// SPFont: one bitmap font. Its page is a texture cut into a grid of 16
// columns by 10 rows of equal cells; for each of the 256 byte values the
// font knows the texture rectangle of the glyph and the distance the pen
// moves after it. Texts are Windows-1251 bytes and index the tables
// directly. The font manager (PFontManager.h) fills the tables from the
// font's ".fnt" file and lays texts out with them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/PObject.h"
#include "engine/core/PSmartPtr.h"

class CPMaterial;

// The texture coordinates of the edges of a glyph's rectangle on the page.
struct SPGlyph {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

class SPFont : public CPObject {
 public:
  // The page grid: glyph line k of a ".fnt" file describes the cell in
  // column k % kColumns and row k / kColumns.
  static constexpr int kColumns = 16;
  static constexpr int kRows = 10;
  static constexpr int kCells = kColumns * kRows;
  // Every glyph quad is this many pixels wider than the glyph's ink width,
  // and the pen moves by the same amount: one free pixel on either side.
  static constexpr int kGlyphMargin = 2;

  SPFont();
  ~SPFont() override;

  int GetSize() const override { return 5136; }
  std::string GetDescription() const override { return "SPFont"; }

  // Effect "interface.fx" with the page as its one texture; null until the
  // font manager loads the font.
  CPSmartPtr<CPMaterial> material;
  // Indexed by the unsigned byte value; entries no glyph line sets stay 0.
  SPGlyph glyphs[256];
  // The quad width and pen advance of each byte, in layout units (one unit
  // per page pixel).
  float advance[256];
  // The height of every glyph quad: the font's cell height.
  float lineHeight = 0.0f;
};
