// zrvpicture: draws the generated pictures of the demo data and writes them
// as uncompressed 32-bit TGA files, top row first.
//
//   zrvpicture <recipe> <tga file>
//   zrvpicture explosion <columns> <rows> <cell size> <tga file>
//
// The first form draws the flat pictures of the demo interface (the texture a
// layout cuts its windows, buttons and cursor from) from a readable recipe,
// read with the engine's line reader (comments and blank lines are skipped);
// each line is a command and its numbers, separated by blanks, colours as
// AARRGGBB in hexadecimal:
//
//   size <width> <height>                      first: the picture, all clear
//   fill <x> <y> <w> <h> <colour>              a filled rectangle
//   frame <x> <y> <w> <h> <thickness> <colour> the border of a rectangle
//
// Rectangles are cut to the picture. Any other line is an error.
//
// The second form draws an explosion as a grid of columns x rows square
// pictures of the given size in pixels, row by row, the way the shooter's
// explosions step through them: a white-hot ball that swells, cools through
// yellow and orange to red and fades out. Each picture's border stays
// transparent, so neighbouring pictures never bleed into each other when
// filtered.
#include <algorithm>
#include <cmath>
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
#include "tools/TgaWriter.h"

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

bool ToInt(const char* text, int& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 4096) return false;
  out = static_cast<int>(value);
  return true;
}

uint8_t Byte(float value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// One picture of the explosion at its progress p (0 at the start, 1 at
// the end), pixel (x, y) of a cell of the size.
uint32_t ExplosionPixel(float p, int x, int y, int size) {
  const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
  const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
  const float radius = 0.3f + 0.5f * p;
  // Lobes that turn as it grows, so that the ball is not a plain disc.
  const float wobble = 1.0f + 0.15f * std::sin(5.0f * std::atan2(dy, dx) + 6.0f * p);
  const float d = std::sqrt(dx * dx + dy * dy) / (radius * wobble);
  const float intensity = std::pow(std::clamp(1.0f - d, 0.0f, 1.0f), 0.8f) * (1.0f - 0.9f * p);
  const float heat = intensity * (1.0f - 0.6f * p);
  const uint8_t a = Byte(intensity);
  const uint8_t r = Byte(0.4f + 1.2f * heat);
  const uint8_t g = Byte(1.4f * heat);
  const uint8_t b = Byte(1.5f * heat * heat);
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

int DrawRecipe(char** argv) {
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

  const std::vector<uint8_t> tga = tools::TopDownTga(picture.width, picture.height, picture.pixels);
  if (!win::WriteFileAtomic(argv[2], tga.data(), tga.size())) {
    std::fprintf(stderr, "zrvpicture: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

int DrawExplosion(int argc, char** argv) {
  int columns = 0, rows = 0, cell = 0;
  if (argc != 6 || !ToInt(argv[2], columns) || !ToInt(argv[3], rows) ||
      !ToInt(argv[4], cell) || columns * cell > 4096 || rows * cell > 4096) {
    std::fprintf(stderr, "usage: zrvpicture explosion <columns> <rows> <cell size> <tga file>\n");
    return 2;
  }
  const int width = columns * cell, height = rows * cell;
  const int frames = columns * rows;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  for (int frame = 0; frame < frames; ++frame) {
    const float p = frames > 1 ? static_cast<float>(frame) / static_cast<float>(frames - 1) : 0.0f;
    const int left = frame % columns * cell, top = frame / columns * cell;
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x)
        pixels[static_cast<size_t>(top + y) * width + left + x] = ExplosionPixel(p, x, y, cell);
  }
  const std::vector<uint8_t> tga = tools::TopDownTga(width, height, pixels);
  if (!win::WriteFileAtomic(argv[5], tga.data(), tga.size())) {
    std::fprintf(stderr, "zrvpicture: cannot write %s\n", argv[5]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "explosion") return DrawExplosion(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: zrvpicture <recipe> <tga file>\n"
                 "       zrvpicture explosion <columns> <rows> <cell size> <tga file>\n");
    return 2;
  }
  return DrawRecipe(argv);
}
