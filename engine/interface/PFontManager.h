// CPFontManager: the game's bitmap fonts, loaded once at start-up from the
// list "Data\Fonts\fonts.dat" and kept by name, and the text layout that
// turns a string into one textured quad per byte in a game object's
// geometry.
//
// "fonts.dat" names one font per line (comment and blank lines are skipped).
// The font N is described by the text file "Data\Fonts\N.fnt" and drawn
// from the page texture "N.tga" of the texture cache. A ".fnt" file is four
// header lines, then up to 160 glyph lines, fields separated by one tab:
//
//   width<TAB>256        page width in pixels
//   height<TAB>256       page height in pixels
//   x<TAB>16             cell width in pixels
//   y<TAB>24             cell height in pixels
//   space<TAB>8          the blank (byte 32) and its ink width in pixels
//   A<TAB>10             any other glyph: the character itself (its first
//   ...                  byte, Windows-1251) and its ink width
//
// Glyph lines fill the 16 x 10 grid of cells row by row. A glyph's rectangle
// starts at its cell's left edge and is its ink width plus two pixels wide;
// the pen moves by the same amount. The header keys must come in this order;
// a file that breaks the header stops the loading of fonts (those loaded so
// far stay). Every problem is reported to the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PGameObject.h"
#include "engine/core/PNameHashMap.h"
#include "engine/core/PSmartPtr.h"
#include "engine/core/PVertex.h"
#include "engine/interface/PFont.h"

class CPFontManager;
// The one font manager, set by its constructor and cleared by its destructor.
extern CPFontManager* g_pFontManager;

class CPFontManager {
 public:
  using FontMap = CPNameHashMap<CPSmartPtr<SPFont>>;

  static constexpr const char* kFontListFile = "Data\\Fonts\\fonts.dat";
  static constexpr const char* kFontFolder = "Data\\Fonts";
  static constexpr const char* kEffect = "interface.fx";
  // The material order value of the game's interfaces and fonts.
  static constexpr int32_t kMaterialLayer = 200;
  // Indices are 16 bits wide: one object holds at most this many quads.
  static constexpr size_t kMaxQuads = 65536 / 4;

  CPFontManager();
  // Releases every font, then clears the global pointer.
  virtual ~CPFontManager();
  CPFontManager(const CPFontManager&) = delete;
  CPFontManager& operator=(const CPFontManager&) = delete;

  // Reads "fonts.dat" and every font it names, in file order. A font of a
  // name loaded before replaces the earlier one.
  void Load();

  // Replaces the object's geometry with the text in the font: one quad per
  // byte, from the top-left corner (x, y) to the right on one line, with the
  // font's material. No byte has a meaning of its own. For a font the
  // manager does not hold, the object is left with empty lists and its
  // material as it was. Returns the object.
  //
  // A launcher's object takes the text into its render object instead, and
  // gets an empty result (and no change) when its render part is none. There
  // "^" starts a new line back at x, one line height down, and the pen moves
  // by the advance less the glyph margin, so the quads of neighbouring
  // glyphs overlap by the margin and the pen moves by the ink width.
  CPSmartPtr<CPGameObject> LayoutText(CPSmartPtr<CPGameObject> object, float x, float y,
                                      const std::string& fontName, const std::string& text);

  // The font of that name, or null. An unknown name is reported once and
  // keeps an empty entry in the map from then on.
  SPFont* GetFont(const std::string& name);
  const FontMap& GetFonts() const { return m_Fonts; }

  // Appends the quad of one byte with its top-left corner at (x, y): four
  // vertices (top-left, top-right, bottom-right, bottom-left at z = 0, with
  // the glyph's texture coordinates, the normal (0, 0, -1) towards the
  // viewer, opaque white and nothing else) and the six indices of its two
  // triangles, numbered after the vertices already in the list. The caller
  // keeps the list within kMaxQuads quads.
  static void AppendGlyph(const SPFont& font, uint8_t byte, float x, float y, std::vector<SPVertex>& vertices,
                          std::vector<uint16_t>& indices);

 private:
  enum class ELoadResult { Loaded, Skipped, StopLoading };
  CPSmartPtr<CPGameObject> LayoutLauncherText(CPSmartPtr<CPGameObject> object, float x, float y,
                                              const std::string& fontName, const std::string& text);
  static constexpr uint8_t kLineBreak = '^';
  ELoadResult LoadFont(const std::string& name);

  FontMap m_Fonts{100};
};
