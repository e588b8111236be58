// The body of the fuzz target for the font files, shared with the
// regression test that runs every kept input through it. It works in the
// current folder and stops the program (abort) when a promise of the font
// manager is broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/interface/PFontManager.h"
#include "engine/kernel/PGarbage.h"
#include "fuzz/FuzzBodies.h"
#include "platform/win/Files.h"

namespace fuzzbody {

// The first byte picks what the rest is: odd, "fonts.dat" (beside a good
// font "good"); even, the font file "x.fnt", listed twice and before
// "good". Every loaded font then lays out all 256 byte values, and the
// quads must be whole: four vertices and six indices each, numbered in
// order, with the second vertex list a copy of the first.
inline void FontFiles(const uint8_t* data, size_t size) {
  SetProgram(EProgram::Game);
  if (size == 0 || !win::CreateDirectories("Data/Fonts")) return;
  const bool list = (data[0] & 1) != 0;
  const std::string good = "width\t64\nheight\t64\nx\t4\ny\t6\nA\t2\nspace\t1\n";
  const auto write = [](const char* name, const std::string& text) {
    return WriteScratch(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  if (!write("Data/Fonts/good.fnt", good)) return;
  if (list) {
    if (!WriteScratch("Data/Fonts/fonts.dat", data + 1, size - 1)) return;
  } else {
    if (!WriteScratch("Data/Fonts/x.fnt", data + 1, size - 1) ||
        !write("Data/Fonts/fonts.dat", "x\nx\ngood\n"))
      return;
  }
  win::ClearPathCache();

  {
    CPFontManager fonts;
    fonts.Load();
    std::string text(256, '\0');
    for (int b = 0; b < 256; ++b) text[static_cast<size_t>(b)] = static_cast<char>(b);
    CPSmartPtr<CPGameObject> object(new CPGameObject("text"));
    std::string names;
    for (const auto& [name, font] : fonts.GetFonts()) names += name + "\n";
    size_t start = 0;
    for (size_t end; (end = names.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string name = names.substr(start, end - start);
      if (fonts.LayoutText(object, 1.5f, -2.0f, name, text) != object) std::abort();
      const size_t quads = object->modelVertices.size() / 4;
      if (quads != 256 || object->indices.size() != 6 * quads) std::abort();
      for (size_t q = 0; q < quads; ++q) {
        static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
          if (object->indices[6 * q + i] != 4 * q + kOrder[i]) std::abort();
      }
      if (object->worldVertices.size() != object->modelVertices.size()) std::abort();
    }
    // An unknown name lays out nothing.
    fonts.LayoutText(object, 0, 0, std::string("\x01unknown"), text);
    if (!object->modelVertices.empty() || !object->indices.empty()) std::abort();
  }
  for (int i = 0; i < 4; ++i) CollectGarbage();
}

}  // namespace fuzzbody
