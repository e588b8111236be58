// A fixture for the font tests: the game program with an offscreen device, a
// fresh data folder with the demo effects, the material cache, and a font
// manager.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/interface/PFontManager.h"
#include "engine/render/PMaterial.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace fonttest {

// A ".fnt" file: the four header lines and the glyph lines, each ended by a
// line feed.
inline std::string Fnt(int width, int height, int cellWidth, int cellHeight,
                       const std::vector<std::string>& glyphLines) {
  std::string out = "width\t" + std::to_string(width) + "\nheight\t" + std::to_string(height) + "\nx\t" +
                    std::to_string(cellWidth) + "\ny\t" + std::to_string(cellHeight) + "\n";
  for (const std::string& line : glyphLines) out += line + "\n";
  return out;
}

class FontTest : public rendertest::GameResourceTest {
 protected:
  void SetUp() override {
    GameResourceTest::SetUp();
    fonts_ = std::make_unique<CPFontManager>();
  }

  void TearDown() override {
    fonts_.reset();
    GameResourceTest::TearDown();
  }

  // A fresh font manager in place of the old one.
  void ResetFonts() {
    fonts_.reset();
    Collect();
    fonts_ = std::make_unique<CPFontManager>();
  }

  void WriteList(const std::string& text) { WriteData("Data/Fonts/fonts.dat", text); }
  void WriteFont(const std::string& name, const std::string& fnt) {
    WriteData("Data/Fonts/" + name + ".fnt", fnt);
  }
  // The font's page: a picture of one colour.
  void WritePage(const std::string& name, int width, int height, gfx::D3DCOLOR color = 0xFFFFFFFF) {
    WriteData("Data/Textures/" + name + ".tga", rendertest::SolidTga(width, height, color));
  }

  // The loaded font of that name, or null; the lookup adds no entry.
  SPFont* Font(const std::string& name) const {
    const CPSmartPtr<SPFont>* entry = fonts_->GetFonts().Find(name);
    return entry ? entry->Get() : nullptr;
  }

  std::unique_ptr<CPFontManager> fonts_;
};

}  // namespace fonttest
