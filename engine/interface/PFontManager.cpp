/*
 * Loads the bitmap fonts named in a list file and turns strings into textured quads. Load passes
 * each name to LoadFont, which parses a ".fnt" header and its glyph lines into an SPFont's
 * rectangles and advances and stores the font by name. GetFont looks fonts up. LayoutText writes
 * one quad per byte into a game object's vertex and index arrays; a launcher form goes to
 * LayoutLauncherText instead, which also breaks lines. AppendGlyph builds every quad for both.
 */
#include "engine/interface/PFontManager.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/core/PLog.h"
#include "engine/core/PTextStream.h"
#include "engine/core/PTokenizer.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/render/PMaterial.h"
#include "engine/scene/PRenderObject.h"

CPFontManager* g_pFontManager = nullptr;

namespace {

// The first two tab-separated fields of a line; missing ones are empty.
void SplitLine(const std::string& line, bool quotes, std::string& first, std::string& second) {
  CPTokenizer tokenizer(line, "\t", quotes);
  tokenizer.NextToken(first);
  tokenizer.NextToken(second);
}

}  // namespace

SPFont::SPFont() {
  std::fill(std::begin(advance), std::end(advance), 0.0f);
}

SPFont::~SPFont() = default;

CPFontManager::CPFontManager() {
  g_pFontManager = this;
}

CPFontManager::~CPFontManager() {
  m_Fonts.Clear();
  g_pFontManager = nullptr;
}

void CPFontManager::Load() {
  CPDataFile list(kFontListFile);
  if (FAILED(list.Load())) {
    LogPrint(GetLog(), 0, "Cannot load %s; no fonts are loaded\n", kFontListFile);
    return;
  }
  CPTextStream stream(list.GetData(), list.GetSize());
  std::string name;
  while (stream.ReadLine(name)) {
    // A skipped font lets the list go on. Only a header that ends early or has a wrong key stops
    // the remaining names.
    if (LoadFont(name) == ELoadResult::StopLoading) {
      LogPrint(GetLog(), 0, "%s: no further fonts are loaded after \"%s\"\n", kFontListFile, name.c_str());
      return;
    }
  }
}

CPFontManager::ELoadResult CPFontManager::LoadFont(const std::string& name) {
  const std::string fileName = std::string(kFontFolder) + "\\" + name + ".fnt";
  CPDataFile file(fileName);
  if (FAILED(file.Load())) {
    LogPrint(GetLog(), 0, "Cannot load %s; the font \"%s\" is skipped\n", fileName.c_str(), name.c_str());
    return ELoadResult::Skipped;
  }
  CPTextStream stream(file.GetData(), file.GetSize());

  // The header: four lines of a key and an integer, in this order.
  static const char* const kKeys[4] = {"width", "height", "x", "y"};
  int32_t header[4] = {};
  for (int i = 0; i < 4; ++i) {
    std::string line, key, value;
    if (!stream.ReadLine(line)) {
      LogPrint(GetLog(), 0, "%s ends before its \"%s\" line\n", fileName.c_str(), kKeys[i]);
      return ELoadResult::StopLoading;
    }
    SplitLine(line, true, key, value);
    if (key != kKeys[i]) {
      LogPrint(GetLog(), 0, "%s: line %d must begin with \"%s\" and a tab: %s\n", fileName.c_str(), i + 1,
               kKeys[i], line.c_str());
      return ELoadResult::StopLoading;
    }
    header[i] = ParseInt(value);
  }
  const int32_t pageWidth = header[0], pageHeight = header[1], cellWidth = header[2], cellHeight = header[3];
  // A page without an area gives no texture coordinates at all.
  if (pageWidth <= 0 || pageHeight <= 0) {
    LogPrint(GetLog(), 0, "%s: the page size %d x %d is not a size; the font \"%s\" is skipped\n",
             fileName.c_str(), pageWidth, pageHeight, name.c_str());
    return ELoadResult::Skipped;
  }

  CPSmartPtr<SPFont> font(new SPFont);
  font->lineHeight = static_cast<float>(cellHeight);
  const float width = static_cast<float>(pageWidth);
  // Example: a 256 x 160 page with 16 x 16 cells gives cellU 0.0625 and cellV 0.1. A glyph in row
  // 2, column 3 with ink width 10 gets left 0.1875, top 0.2, right 0.1875 + 12/256 = 0.234375,
  // bottom 0.3 and an advance of 12.
  const float cellU = static_cast<float>(cellWidth) / width;
  const float cellV = static_cast<float>(cellHeight) / static_cast<float>(pageHeight);

  int glyphLines = 0;
  std::string line, glyph, inkWidth;
  for (int row = 0; row < SPFont::kRows; ++row) {
    for (int column = 0; column < SPFont::kColumns; ++column) {
      if (!stream.ReadLine(line)) continue;
      ++glyphLines;
      // Quotes off: a glyph line may name the double quote itself.
      SplitLine(line, false, glyph, inkWidth);
      // "space" names byte 32; any other field is taken by its first byte. A later line for the
      // same byte overwrites the earlier one's rectangle and advance.
      const uint8_t code = glyph == "space" ? 32 : static_cast<uint8_t>(glyph.c_str()[0]);
      const float w = ParseFloat(inkWidth);
      SPGlyph& g = font->glyphs[code];
      g.left = static_cast<float>(column) * cellU;
      g.top = static_cast<float>(row) * cellV;
      g.right = g.left + (w + SPFont::kGlyphMargin) / width;
      g.bottom = g.top + cellV;
      font->advance[code] = w + SPFont::kGlyphMargin;
    }
  }
  if (glyphLines < SPFont::kCells)
    LogPrint(GetLog(), 0, "%s has %d of %d glyph lines; the missing cells stay empty\n", fileName.c_str(),
             glyphLines, SPFont::kCells);

  if (CPMaterialManager* materials = GetMaterialManager())
    font->material = materials->GetMaterial(kMaterialLayer, kEffect, {name + ".tga"});
  else
    LogPrint(GetLog(), 0, "The font \"%s\" has no material: there is no material cache\n", name.c_str());
  // A font loaded again under the same name replaces the earlier one.
  m_Fonts[name] = font;
  return ELoadResult::Loaded;
}

SPFont* CPFontManager::GetFont(const std::string& name) {
  if (const CPSmartPtr<SPFont>* entry = m_Fonts.Find(name)) return entry->Get();
  LogPrint(GetLog(), 0, "There is no font \"%s\"; its texts stay empty\n", name.c_str());
  // The null entry is cached, so the next lookup of this name finds it and returns null without
  // logging again.
  m_Fonts[name] = nullptr;
  return nullptr;
}

void CPFontManager::AppendGlyph(const SPFont& font, uint8_t byte, float x, float y,
                                std::vector<SPVertex>& vertices, std::vector<uint16_t>& indices) {
  const SPGlyph& g = font.glyphs[byte];
  const float a = font.advance[byte];
  const float h = font.lineHeight;
  // Each quad's indices start at the vertex count before it is appended, so quads share one array.
  const uint16_t base = static_cast<uint16_t>(vertices.size());
  const SPVertex corner = {0, 0, 0, 0, 0, -1, 0xFFFFFFFFu, 0, 0, 0, 0, 0};
  // Corners run top-left, top-right, bottom-right, bottom-left, and the indices below make the
  // triangles 0-1-2 and 0-2-3. Each quad is the full advance wide and one cell high; every other
  // vertex field comes from the template.
  const struct {
    float x, y, u, v;
  } corners[4] = {{x, y, g.left, g.top},
                  {x + a, y, g.right, g.top},
                  {x + a, y + h, g.right, g.bottom},
                  {x, y + h, g.left, g.bottom}};
  for (const auto& c : corners) {
    SPVertex v = corner;
    v.x = c.x;
    v.y = c.y;
    v.u = c.u;
    v.v = c.v;
    vertices.push_back(v);
  }
  for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(base + i));
}

CPSmartPtr<CPGameObject> CPFontManager::LayoutText(CPSmartPtr<CPGameObject> object, float x, float y,
                                                   const std::string& fontName, const std::string& text) {
  if (!object) return object;
  if (object->IsLauncherForm()) return LayoutLauncherText(std::move(object), x, y, fontName, text);
  // Cleared before the font lookup, so an unknown font leaves the object with no quads and the old
  // text disappears.
  object->modelVertices.clear();
  object->indices.clear();

  if (SPFont* font = GetFont(fontName)) {
    object->SetMaterial(font->material);
    size_t count = text.size();
    if (count > kMaxQuads) {
      LogPrint(GetLog(), 0, "A text of %zu bytes is cut to its first %zu: one object holds no more quads\n",
               count, kMaxQuads);
      count = kMaxQuads;
    }
    object->modelVertices.reserve(4 * count);
    object->indices.reserve(6 * count);
    float pen = x;
    // Every byte, a line break included, gets a quad. The pen moves by the full advance, so
    // neighbouring quads touch without overlapping.
    for (size_t i = 0; i < count; ++i) {
      const uint8_t b = static_cast<uint8_t>(text[i]);
      AppendGlyph(*font, b, pen, y, object->modelVertices, object->indices);
      pen += font->advance[b];
    }
  }
  // The world copy is refreshed from the model vertices even when they are empty.
  object->worldVertices = object->modelVertices;
  return object;
}

CPSmartPtr<CPGameObject> CPFontManager::LayoutLauncherText(CPSmartPtr<CPGameObject> object, float x, float y,
                                                           const std::string& fontName, const std::string& text) {
  auto* mesh = dynamic_cast<CPRenderObject*>(object->renderPart.Get());
  // A launcher form whose render part is not a CPRenderObject yields null instead of the object.
  if (mesh == nullptr) return nullptr;
  mesh->modelVertices.clear();
  mesh->indices.clear();

  if (SPFont* font = GetFont(fontName)) {
    mesh->SetMaterial(font->material);
    float penX = x, penY = y;
    size_t quads = 0;
    for (const char c : text) {
      const uint8_t b = static_cast<uint8_t>(c);
      // A line break places no quad and does not count against kMaxQuads; the pen goes back to x
      // and down one cell height.
      if (b == kLineBreak) {
        penX = x;
        penY += font->lineHeight;
        continue;
      }
      if (quads == kMaxQuads) {
        LogPrint(GetLog(), 0, "A text is cut to its first %zu glyphs: one object holds no more quads\n", kMaxQuads);
        break;
      }
      AppendGlyph(*font, b, penX, penY, mesh->modelVertices, mesh->indices);
      ++quads;
      // Unlike the game path, the pen moves by the ink width alone, so the quads' margins overlap:
      // an advance of 12 moves the pen by 10.
      penX += font->advance[b] - SPFont::kGlyphMargin;
    }
  }
  mesh->worldVertices = mesh->modelVertices;
  return object;
}
