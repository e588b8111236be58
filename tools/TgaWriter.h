// The picture files our data tools write: uncompressed 32-bit TGA with 8
// alpha bits and the top row first, which the texture loader reads as they
// are.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// The file bytes of a width x height picture from its ARGB pixels, top row
// first.
inline std::vector<uint8_t> TopDownTga(int width, int height, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;  // uncompressed true colour
  tga[12] = static_cast<uint8_t>(width & 0xFF), tga[13] = static_cast<uint8_t>(width >> 8);
  tga[14] = static_cast<uint8_t>(height & 0xFF), tga[15] = static_cast<uint8_t>(height >> 8);
  tga[16] = 32;
  tga[17] = 0x28;  // 8 alpha bits, top row first
  tga.reserve(tga.size() + 4 * argb.size());
  for (uint32_t c : argb)
    tga.insert(tga.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                           static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 24)});
  return tga;
}

}  // namespace tools
