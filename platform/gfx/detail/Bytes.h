// Little-endian numbers read from the bytes of a file.
#pragma once

#include <cstdint>

namespace gfx::detail {

inline uint32_t Read16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

inline uint32_t Read32(const uint8_t* p) {
  return Read16(p) | (Read16(p + 2) << 16);
}

}  // namespace gfx::detail
