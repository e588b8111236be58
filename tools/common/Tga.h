// The pictures the data tools write: uncompressed 32-bit TGA files with
// their top row first, the form every texture reader of the engine takes.
#pragma once

#include <cstdint>
#include <vector>

namespace toolpicture {

// The file bytes of a width x height picture from its pixels, top row
// first, each 0xAARRGGBB.
inline std::vector<uint8_t> TopDownTga(int width, int height, const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;
  tga[12] = static_cast<uint8_t>(width & 0xFF), tga[13] = static_cast<uint8_t>(width >> 8);
  tga[14] = static_cast<uint8_t>(height & 0xFF), tga[15] = static_cast<uint8_t>(height >> 8);
  tga[16] = 32;
  tga[17] = 0x28;
  tga.reserve(tga.size() + pixels.size() * 4);
  for (uint32_t c : pixels)
    tga.insert(tga.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                           static_cast<uint8_t>(c >> 24)});
  return tga;
}

}  // namespace toolpicture
