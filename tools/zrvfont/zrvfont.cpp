// zrvfont: makes a bitmap font for the game from a TrueType font: the page
// picture (a ".tga" of white glyphs whose alpha is their coverage) and the
// ".fnt" table with the same cells and ink widths, so the two always match.
//
//   zrvfont <font file> <pixel size> <page width> <page height>
//           <cell width> <cell height> <fnt file> <tga file>
//
// The 160 cells of the page hold, row by row, the printable ASCII characters
// (the blank is named "space"), the Windows-1251 letters from 192 to 255
// and the letter 184. Each glyph is drawn one pixel right of its cell's
// left edge; its ink width is the wider of its advance and its drawn extent,
// so the two margin pixels the layout adds leave one free pixel either side.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/interface/PFont.h"
#include "platform/win/Files.h"
#include "tools/TgaWriter.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zrvfont <font file> <pixel size> <page width> <page height> <cell width> "
               "<cell height> <fnt file> <tga file>\n");
  return 2;
}

// The Windows-1251 bytes of the cells, in cell order.
std::vector<uint8_t> CellBytes() {
  std::vector<uint8_t> bytes;
  for (int b = 32; b < 127; ++b) bytes.push_back(static_cast<uint8_t>(b));
  for (int b = 192; b < 256; ++b) bytes.push_back(static_cast<uint8_t>(b));
  bytes.push_back(184);
  return bytes;
}

// The Unicode character of a byte of the cells.
FT_ULong CodePoint(uint8_t b) {
  if (b < 128) return b;
  if (b >= 192) return 0x410 + (b - 192);  // А to я
  return 0x451;                            // ё
}

bool ToInt(const char* text, int& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 4096) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) return Usage();
  int pixelSize, pageWidth, pageHeight, cellWidth, cellHeight;
  if (!ToInt(argv[2], pixelSize) || !ToInt(argv[3], pageWidth) || !ToInt(argv[4], pageHeight) ||
      !ToInt(argv[5], cellWidth) || !ToInt(argv[6], cellHeight))
    return Usage();
  if (cellWidth * SPFont::kColumns > pageWidth || cellHeight * SPFont::kRows > pageHeight ||
      cellWidth <= SPFont::kGlyphMargin) {
    std::fprintf(stderr, "zrvfont: %d x %d cells of %d x %d pixels do not fit a page of %d x %d\n",
                 SPFont::kColumns, SPFont::kRows, cellWidth, cellHeight, pageWidth, pageHeight);
    return 1;
  }

  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0) return 1;
  if (FT_New_Face(library, argv[1], 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) {
    std::fprintf(stderr, "zrvfont: cannot open %s at %d pixels\n", argv[1], pixelSize);
    FT_Done_FreeType(library);
    return 1;
  }
  // The baseline sits so that the font's ascent and descent are centred in
  // the cell.
  const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  const int baseline = std::max(0, (cellHeight - ascent - descent) / 2) + ascent;

  std::vector<uint8_t> alpha(static_cast<size_t>(pageWidth) * pageHeight, 0);
  std::string table = "width\t" + std::to_string(pageWidth) + "\nheight\t" + std::to_string(pageHeight) +
                      "\nx\t" + std::to_string(cellWidth) + "\ny\t" + std::to_string(cellHeight) + "\n";
  const std::vector<uint8_t> bytes = CellBytes();
  int status = 0;
  for (size_t k = 0; k < bytes.size() && k < static_cast<size_t>(SPFont::kCells); ++k) {
    const uint8_t b = bytes[k];
    const FT_ULong code = CodePoint(b);
    if (FT_Get_Char_Index(face, code) == 0 || FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) {
      std::fprintf(stderr, "zrvfont: %s has no glyph for U+%04lX\n", argv[1], code);
      status = 1;
      break;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // Ink left of the pen moves the glyph right, so nothing is cut off.
    const int shift = std::max(0, -slot->bitmap_left);
    const int extent = shift + slot->bitmap_left + static_cast<int>(bitmap.width);
    int width = std::max(advance + shift, extent);
    if (width > cellWidth - SPFont::kGlyphMargin) {
      std::fprintf(stderr, "zrvfont: U+%04lX is %d pixels wide and is cut to its cell\n", code, width);
      width = cellWidth - SPFont::kGlyphMargin;
    }

    const int cellX = static_cast<int>(k % SPFont::kColumns) * cellWidth;
    const int cellY = static_cast<int>(k / SPFont::kColumns) * cellHeight;
    const int x0 = cellX + 1 + shift + slot->bitmap_left;
    const int y0 = cellY + baseline - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const int y = y0 + static_cast<int>(row);
      if (y < cellY || y >= cellY + cellHeight) continue;
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int x = x0 + static_cast<int>(column);
        if (x < cellX || x >= cellX + width + SPFont::kGlyphMargin) continue;
        alpha[static_cast<size_t>(y) * pageWidth + x] = bitmap.buffer[row * bitmap.pitch + column];
      }
    }
    table += (b == ' ' ? std::string("space") : std::string(1, static_cast<char>(b))) + "\t" +
             std::to_string(width) + "\n";
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (status != 0) return status;

  // White, alpha as drawn.
  std::vector<uint32_t> argb;
  argb.reserve(alpha.size());
  for (uint8_t a : alpha) argb.push_back(static_cast<uint32_t>(a) << 24 | 0xFFFFFFu);
  const std::vector<uint8_t> tga = tools::TopDownTga(pageWidth, pageHeight, argb);

  if (!win::WriteFileAtomic(argv[7], table.data(), table.size()) ||
      !win::WriteFileAtomic(argv[8], tga.data(), tga.size())) {
    std::fprintf(stderr, "zrvfont: cannot write %s or %s\n", argv[7], argv[8]);
    return 1;
  }
  return 0;
}
