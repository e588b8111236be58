// The picture tool: draws the demo data's generated pictures.
//
//   zrvpicture explosion <columns> <rows> <cell size> <tga file>
//
// draws an explosion as a grid of columns x rows square pictures of the
// given size in pixels, row by row, the way the shooter's explosions step
// through them: a white-hot ball that swells, cools through yellow and
// orange to red and fades out. Each picture's border stays transparent, so
// neighbouring pictures never bleed into each other when filtered.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/Files.h"
#include "tools/common/Tga.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  int columns = 0, rows = 0, cell = 0;
  if (argc != 6 || std::string(argv[1]) != "explosion" || !ToInt(argv[2], columns) || !ToInt(argv[3], rows) ||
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
  const std::vector<uint8_t> tga = toolpicture::TopDownTga(width, height, pixels);
  if (!win::WriteFileAtomic(argv[5], tga.data(), tga.size())) {
    std::fprintf(stderr, "zrvpicture: cannot write %s\n", argv[5]);
    return 1;
  }
  return 0;
}
