// zrvpicture: draws the flat pictures of the demo interface (the texture a
// layout cuts its windows, buttons and cursor from) from a readable recipe,
// and writes them as uncompressed 32-bit TGA files, top row first.
//
//   zrvpicture <recipe> <tga file>
//
// The recipe is read with the engine's line reader (comments and blank
// lines are skipped); each line is a command and its numbers, separated by
// blanks, colours as AARRGGBB in hexadecimal:
//
//   size <width> <height>                      first: the picture, all clear
//   fill <x> <y> <w> <h> <colour>              a filled rectangle
//   frame <x> <y> <w> <h> <thickness> <colour> the border of a rectangle
//
// Rectangles are cut to the picture. Any other line is an error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/PTextStream.h"
#include "platform/win/Files.h"

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // ARGB

  void Fill(int x, int y, int w, int h, uint32_t colour) {
    for (int row = std::max(y, 0); row < std::min(y + h, height); ++row)
      for (int column = std::max(x, 0); column < std::min(x + w, width); ++column)
        pixels[static_cast<size_t>(row) * width + column] = colour;
  }
};

bool ParseInt(const std::string& text, long low, long high, int& out) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

bool ParseColour(const std::string& text, uint32_t& out) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (text.size() != 8 || *end != '\0') return false;
  out = static_cast<uint32_t>(value);
  return true;
}

// One recipe line into the picture; false with a message for a bad line.
bool Apply(const std::string& line, Picture& picture) {
  std::istringstream in(line);
  std::vector<std::string> words{std::istream_iterator<std::string>(in),
                                 std::istream_iterator<std::string>()};
  const std::string& command = words[0];
  int n[5] = {};
  uint32_t colour = 0;
  if (command == "size" && words.size() == 3 && ParseInt(words[1], 1, 4096, n[0]) &&
      ParseInt(words[2], 1, 4096, n[1])) {
    picture.width = n[0];
    picture.height = n[1];
    picture.pixels.assign(static_cast<size_t>(n[0]) * n[1], 0);
    return true;
  }
  if (picture.pixels.empty()) return false;
  if (command == "fill" && words.size() == 6) {
    for (int i = 0; i < 4; ++i)
      if (!ParseInt(words[i + 1], -4096, 4096, n[i])) return false;
    if (!ParseColour(words[5], colour)) return false;
    picture.Fill(n[0], n[1], n[2], n[3], colour);
    return true;
  }
  if (command == "frame" && words.size() == 7) {
    for (int i = 0; i < 5; ++i)
      if (!ParseInt(words[i + 1], -4096, 4096, n[i])) return false;
    if (!ParseColour(words[6], colour)) return false;
    const int x = n[0], y = n[1], w = n[2], h = n[3], t = n[4];
    picture.Fill(x, y, w, t, colour);
    picture.Fill(x, y + h - t, w, t, colour);
    picture.Fill(x, y, t, h, colour);
    picture.Fill(x + w - t, y, t, h, colour);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zrvpicture <recipe> <tga file>\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "zrvpicture: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string recipe((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  Picture picture;
  CPTextStream stream(recipe.data(), static_cast<int32_t>(recipe.size()));
  std::string line;
  while (stream.ReadLine(line)) {
    if (!Apply(line, picture)) {
      std::fprintf(stderr, "zrvpicture: %s: bad line \"%s\"\n", argv[1], line.c_str());
      return 1;
    }
  }
  if (picture.pixels.empty()) {
    std::fprintf(stderr, "zrvpicture: %s has no size line\n", argv[1]);
    return 1;
  }

  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;
  tga[12] = static_cast<uint8_t>(picture.width & 0xFF), tga[13] = static_cast<uint8_t>(picture.width >> 8);
  tga[14] = static_cast<uint8_t>(picture.height & 0xFF), tga[15] = static_cast<uint8_t>(picture.height >> 8);
  tga[16] = 32;
  tga[17] = 0x28;  // 8 alpha bits, top row first
  for (uint32_t c : picture.pixels)
    tga.insert(tga.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                           static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 24)});
  if (!win::WriteFileAtomic(argv[2], tga.data(), tga.size())) {
    std::fprintf(stderr, "zrvpicture: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
