// Our reader of DirectDraw surface files: the 128-byte header, then every
// face's mip chain. Compressed blocks stay as they are; uncompressed
// pixels of any bit masks become A8R8G8B8 (or X8R8G8B8 without alpha).
#include <cstring>

#include "platform/gfx/D3DX9Tex.h"
#include "platform/gfx/detail/Bytes.h"
#include "platform/gfx/detail/DeviceGL.h"

namespace gfx {
namespace {

using detail::Read32;

// Bit flags tested against the header's flags, pixel-format flags and caps2 fields read below.
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPixelAlphaPixels = 0x1;
constexpr uint32_t kPixelAlpha = 0x2;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;
// Upper bound on width and height, checked before any level sizes are worked out from them.
constexpr UINT kMaxSize = 16384;

// Scales a masked channel to 8 bits; a missing channel gives `missing`.
struct Channel {
  // Finds the mask's lowest set bit as the shift and the channel's largest value as max. For a
  // mask of 0xF800, shift is 11 and max is 31.
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit Channel(uint32_t m) : mask(m) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    max = mask >> shift;
  }
  uint8_t Get(uint32_t v, uint8_t missing) const {
    if (!mask) return missing;
    uint32_t c = (v & mask) >> shift;
    // Rounds c * 255 / max to the nearest value: with max 31, c = 31 gives 255 and c = 16 gives
    // 132. The 64-bit product keeps a full 32-bit channel from overflowing.
    return static_cast<uint8_t>((static_cast<uint64_t>(c) * 255 + max / 2) / max);
  }
};

}  // namespace

// The image is reset first. On failure format stays unknown, but surfaces may still hold the
// levels read so far.
HRESULT ReadDds(const void* data, size_t size, DdsImage* image) {
  if (!data || !image) return D3DERR_INVALIDCALL;
  *image = DdsImage{};
  const auto* d = static_cast<const uint8_t*>(data);
  // The header must hold the 4-byte magic, then a declared header size of 124; 128 bytes in all.
  if (size < 128 || std::memcmp(d, "DDS ", 4) != 0 || Read32(d + 4) != 124) return D3DXERR_INVALIDDATA;
  const uint32_t flags = Read32(d + 8);
  // The header stores height before width.
  const UINT height = Read32(d + 12), width = Read32(d + 16);
  const uint32_t mipCount = Read32(d + 28);
  const uint32_t pfFlags = Read32(d + 80), fourCC = Read32(d + 84), bitCount = Read32(d + 88);
  const uint32_t masks[4] = {Read32(d + 92), Read32(d + 96), Read32(d + 100), Read32(d + 104)};
  const uint32_t caps2 = Read32(d + 112);
  if (width == 0 || height == 0 || width > kMaxSize || height > kMaxSize) return D3DXERR_INVALIDDATA;
  if (caps2 & kCaps2Volume) return D3DXERR_INVALIDDATA;
  const bool cube = (caps2 & kCaps2Cube) != 0;
  // A cube map must flag all six faces and be square; otherwise the file is rejected.
  if (cube && ((caps2 & kCaps2AllFaces) != kCaps2AllFaces || width != height)) return D3DXERR_INVALIDDATA;

  // Counts the levels down to 1 by 1. For 256 by 64, the loop stops once 256 >> 9 is 0, giving 9
  // levels.
  UINT full = 1;
  while ((std::max(width, height) >> full) > 0) ++full;
  // A mip count is used only when its flag is set and the count is non-zero, and it is clamped to
  // the full chain; otherwise one level is read.
  UINT levels = (flags & kFlagMipCount) && mipCount > 0 ? std::min<UINT>(mipCount, full) : 1;

  D3DFORMAT format;
  UINT bytesPerPixel = 0;
  if (pfFlags & kPixelFourCC) {
    if (fourCC == D3DFMT_DXT1 || fourCC == D3DFMT_DXT3 || fourCC == D3DFMT_DXT5) {
      format = fourCC;
    } else if (fourCC == D3DFMT_DXT2) {
      format = D3DFMT_DXT3;
    } else if (fourCC == D3DFMT_DXT4) {
      format = D3DFMT_DXT5;
    } else {
      return D3DXERR_INVALIDDATA;
    }
  } else if (pfFlags & (kPixelRgb | kPixelLuminance | kPixelAlpha)) {
    // bitCount must be a whole number of bytes from 1 to 4, since pixels are assembled byte by
    // byte below.
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return D3DXERR_INVALIDDATA;
    bytesPerPixel = bitCount / 8;
    // Alpha needs both an alpha flag and a non-zero alpha mask; otherwise the output is X8R8G8B8.
    bool alpha = (pfFlags & (kPixelAlphaPixels | kPixelAlpha)) && masks[3] != 0;
    format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  } else {
    return D3DXERR_INVALIDDATA;
  }

  const UINT faces = cube ? 6 : 1;
  size_t offset = 128;
  image->surfaces.reserve(static_cast<size_t>(faces) * levels);
  const Channel r(masks[0]), g(masks[1]), b(masks[2]),
      a((pfFlags & (kPixelAlphaPixels | kPixelAlpha)) ? masks[3] : 0);
  const bool luminance = (pfFlags & kPixelLuminance) != 0;
  // Alpha flagged without RGB or luminance: colour is black and only alpha is carried.
  const bool alphaOnly = (pfFlags & kPixelAlpha) && !(pfFlags & (kPixelRgb | kPixelLuminance));
  for (UINT face = 0; face < faces; ++face) {
    for (UINT level = 0; level < levels; ++level) {
      // Each level halves, but never below 1: level 7 of a 256 by 64 image is 2 by 1.
      UINT w = std::max<UINT>(1, width >> level), h = std::max<UINT>(1, height >> level);
      // A zero byte count per pixel marks the compressed formats, whose blocks are copied as they
      // are.
      if (bytesPerPixel == 0) {
        size_t bytes = detail::LevelBytes(format, w, h);
        // offset never passes size, because each step checks before it advances, so size - offset
        // cannot wrap.
        if (size - offset < bytes) return D3DXERR_INVALIDDATA;
        image->surfaces.emplace_back(d + offset, d + offset + bytes);
        offset += bytes;
        continue;
      }
      size_t bytes = static_cast<size_t>(w) * h * bytesPerPixel;
      if (size - offset < bytes) return D3DXERR_INVALIDDATA;
      std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
      const uint8_t* src = d + offset;
      for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        uint32_t v = 0;
        for (UINT k = 0; k < bytesPerPixel; ++k)
          v |= static_cast<uint32_t>(src[i * bytesPerPixel + k]) << (8 * k);
        uint8_t* p = &out[i * 4];
        if (alphaOnly) {
          p[0] = p[1] = p[2] = 0;
          p[3] = a.Get(v, 255);
        } else if (luminance) {
          p[0] = p[1] = p[2] = r.Get(v, 0);
          p[3] = a.Get(v, 255);
        } else {
          // Bytes are written as B, G, R, A, the A8R8G8B8 order in little-endian memory.
          p[0] = b.Get(v, 0), p[1] = g.Get(v, 0), p[2] = r.Get(v, 0), p[3] = a.Get(v, 255);
        }
      }
      image->surfaces.push_back(std::move(out));
      offset += bytes;
    }
  }
  image->format = format;
  image->width = width;
  image->height = height;
  image->levels = levels;
  image->cube = cube;
  return D3D_OK;
}

}  // namespace gfx
