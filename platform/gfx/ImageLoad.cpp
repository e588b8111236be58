// D3DX texture loading from memory: decoding, scaling to the asked size,
// mip chains and format conversion, then one upload per level.
#include <squish.h>
#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/D3DX9Tex.h"
#include "platform/gfx/detail/Bytes.h"
#include "platform/gfx/detail/DeviceGL.h"

namespace gfx {
namespace {

// Largest width or height accepted. Decode checks a picture's size against it before decoding any
// pixels, and the create functions check the planned texture size against it.
constexpr UINT kMaxImageSize = 16384;

// 32-bit pixels in A8R8G8B8 memory order (B, G, R, A), rows top first.
struct Pixels {
  UINT width = 0, height = 0;
  std::vector<uint8_t> bgra;
};

// Smallest power of two that is not below v, found by doubling from 1; 0 and 1 both give 1.
// Example: 300 doubles 1, 2, …, 256, 512 and returns 512, while 256 returns 256.
UINT NextPow2(UINT v) {
  UINT p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Counts levels while halving the larger side down to 1. Example: 256x64 keeps going while 256 >>
// levels is above zero, stops at 256 >> 9 == 0, and returns 9 (256, 128, …, 1).
UINT FullChain(UINT w, UINT h) {
  UINT levels = 1;
  while ((std::max(w, h) >> levels) > 0) ++levels;
  return levels;
}

bool IsCompressed(D3DFORMAT f) {
  return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// Only meaningful for the block formats: DXT2 shares DXT3's block layout, and DXT4 and DXT5 both
// fall through to kDxt5.
int SquishFlags(D3DFORMAT f) {
  if (f == D3DFMT_DXT1) return squish::kDxt1;
  if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) return squish::kDxt3;
  return squish::kDxt5;
}

// Swaps bytes 0 and 2 of each 4-byte pixel, which turns BGRA into RGBA and back; a trailing
// partial pixel is left as it is.
void SwapRedBlue(std::vector<uint8_t>& p) {
  for (size_t i = 0; i + 3 < p.size(); i += 4) std::swap(p[i], p[i + 2]);
}

// Expands one block-compressed level into w*h*4 bytes.
Pixels Decompress(D3DFORMAT format, UINT w, UINT h, const uint8_t* blocks) {
  Pixels px{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  squish::DecompressImage(px.bgra.data(), static_cast<int>(w), static_cast<int>(h), blocks,
                          SquishFlags(format));
  SwapRedBlue(px.bgra);  // squish gives R, G, B, A
  return px;
}

// Only the low byte of filter picks the method, so flag bits above it are ignored. A same-size
// request returns a copy unchanged whatever the filter.
Pixels Resize(const Pixels& in, UINT w, UINT h, DWORD filter) {
  if (in.width == w && in.height == h) return in;
  Pixels out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0)};
  switch (filter & 0xFF) {
    case D3DX_FILTER_NONE:
      // No scaling: the picture sits at the top left, the rest is transparent black.
      for (UINT y = 0; y < std::min(h, in.height); ++y)
        std::memcpy(&out.bgra[static_cast<size_t>(y) * w * 4],
                    &in.bgra[static_cast<size_t>(y) * in.width * 4], std::min(w, in.width) * 4);
      return out;
    // Nearest sample: the source index is floor(dest * srcSize / destSize), computed in 64 bits so
    // 16384 * 16384 cannot overflow. Example: a width of 4 halved to 2 takes x 0 from 0 and x 1
    // from 2.
    case D3DX_FILTER_POINT:
      for (UINT y = 0; y < h; ++y) {
        UINT sy = static_cast<UINT>((static_cast<uint64_t>(y) * in.height) / h);
        for (UINT x = 0; x < w; ++x) {
          UINT sx = static_cast<UINT>((static_cast<uint64_t>(x) * in.width) / w);
          std::memcpy(&out.bgra[(static_cast<size_t>(y) * w + x) * 4],
                      &in.bgra[(static_cast<size_t>(sy) * in.width + sx) * 4], 4);
        }
      }
      return out;
    // BOX gets stb's box filter and every other value gets triangle. The arguments give packed
    // rows (stride 0), 4 channels with alpha in byte 3 (the A of BGRA), clamped edges and linear
    // color.
    default: {
      stbir_filter f = (filter & 0xFF) == D3DX_FILTER_BOX ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE;
      stbir_resize_uint8_generic(in.bgra.data(), static_cast<int>(in.width), static_cast<int>(in.height), 0,
                                 out.bgra.data(), static_cast<int>(w), static_cast<int>(h), 0, 4, 3, 0,
                                 STBIR_EDGE_CLAMP, f, STBIR_COLORSPACE_LINEAR, nullptr);
      return out;
    }
  }
}

// Keeps the top bits of an 8-bit channel and moves them to shift. Example: v=200, bits=5, shift=11
// gives 200>>3 = 25, and 25<<11 = 51200.
uint16_t Pack(uint8_t v, int bits, int shift) {
  return static_cast<uint16_t>((v >> (8 - bits)) << shift);
}

// Pixels in the target format's memory layout.
bool Convert(const Pixels& px, D3DFORMAT format, std::vector<uint8_t>* out) {
  // n pixels of input. Formats not listed return false, so BuildFace fails the whole face instead
  // of uploading bytes in the wrong layout.
  const size_t n = static_cast<size_t>(px.width) * px.height;
  const uint8_t* p = px.bgra.data();
  // Writes one 16-bit value at pixel i in the machine's byte order.
  auto put16 = [out](size_t i, uint16_t v) { std::memcpy(out->data() + i * 2, &v, 2); };
  switch (format) {
    // The BGRA working buffer already is the A8R8G8B8 memory order. X8 formats keep the alpha byte
    // as it came.
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      *out = px.bgra;
      return true;
    // A8B8G8R8 is RGBA in memory, so only red and blue trade places.
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
      *out = px.bgra;
      SwapRedBlue(*out);
      return true;
    // Red goes to the top 5 bits, green to the middle 6 and blue to the low 5. Example: white
    // gives 0xF800 | 0x07E0 | 0x001F = 0xFFFF.
    case D3DFMT_R5G6B5:
      out->resize(n * 2);
      for (size_t i = 0; i < n; ++i)
        put16(i, Pack(p[i * 4 + 2], 5, 11) | Pack(p[i * 4 + 1], 6, 5) | Pack(p[i * 4], 5, 0));
      return true;
    // X1R5G5B5 fills bit 15 from alpha like A1R5G5B5, so an alpha of 128 or more sets it.
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5:
      out->resize(n * 2);
      for (size_t i = 0; i < n; ++i)
        put16(i, Pack(p[i * 4 + 3], 1, 15) | Pack(p[i * 4 + 2], 5, 10) | Pack(p[i * 4 + 1], 5, 5) |
                     Pack(p[i * 4], 5, 0));
      return true;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      out->resize(n * 2);
      for (size_t i = 0; i < n; ++i)
        put16(i, Pack(p[i * 4 + 3], 4, 12) | Pack(p[i * 4 + 2], 4, 8) | Pack(p[i * 4 + 1], 4, 4) |
                     Pack(p[i * 4], 4, 0));
      return true;
    // Luminance weights 77 + 150 + 29 sum to 256, and the +128 rounds before the shift. Example:
    // white gives (255*256 + 128) >> 8 = 255.
    case D3DFMT_L8:
      out->resize(n);
      for (size_t i = 0; i < n; ++i)
        (*out)[i] = static_cast<uint8_t>((p[i * 4 + 2] * 77 + p[i * 4 + 1] * 150 + p[i * 4] * 29 + 128) >> 8);
      return true;
    case D3DFMT_A8:
      out->resize(n);
      for (size_t i = 0; i < n; ++i) (*out)[i] = p[i * 4 + 3];
      return true;
    // Byte 0 holds the same luminance as L8 and byte 1 holds alpha.
    case D3DFMT_A8L8:
      out->resize(n * 2);
      for (size_t i = 0; i < n; ++i) {
        (*out)[i * 2] =
            static_cast<uint8_t>((p[i * 4 + 2] * 77 + p[i * 4 + 1] * 150 + p[i * 4] * 29 + 128) >> 8);
        (*out)[i * 2 + 1] = p[i * 4 + 3];
      }
      return true;
    // squish reads RGBA, so the copy is swapped first. The output is sized by LevelBytes and
    // zeroed before squish writes the blocks.
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: {
      std::vector<uint8_t> rgba = px.bgra;
      SwapRedBlue(rgba);
      out->assign(detail::LevelBytes(format, px.width, px.height), 0);
      squish::CompressImage(rgba.data(), static_cast<int>(px.width), static_cast<int>(px.height), out->data(),
                            SquishFlags(format));
      return true;
    }
    default:
      return false;
  }
}

// The image reader's other formats, which are no pictures of ours.
constexpr D3DXIMAGE_FILEFORMAT kForeign = ~D3DXIMAGE_FILEFORMAT{0};

// The file's format, told from its first bytes as the image reader tells it
// (the reader tries each format in a fixed order and decodes with the first
// that matches; a file that matches none is read as TGA, which has no mark).
D3DXIMAGE_FILEFORMAT Sniff(const uint8_t* d, size_t size) {
  // DDS is recognised first, by its four-byte mark.
  if (size >= 4 && std::memcmp(d, "DDS ", 4) == 0) return D3DXIFF_DDS;
  // A JPEG starts with one or more 0xFF bytes followed by 0xD8. Example: FF D8 stops with fill=1,
  // and d[1]==0xD8 gives JPG.
  size_t fill = 0;
  while (fill < size && d[fill] == 0xFF) ++fill;
  if (fill > 0 && fill < size && d[fill] == 0xD8) return D3DXIFF_JPG;
  if (size >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return D3DXIFF_PNG;
  // "BM" alone is not enough: the header size at offset 14 must be one of the listed sizes.
  // Otherwise the file goes on to the checks below and, failing them, is read as TGA.
  if (size >= 18 && d[0] == 'B' && d[1] == 'M') {
    const uint32_t header = detail::Read32(d + 14);
    if (header == 12 || header == 40 || header == 56 || header == 108 || header == 124) return D3DXIFF_BMP;
  }
  // Any of these marks gives kForeign, which Decode refuses with D3DXERR_INVALIDDATA before the
  // image reader sees the bytes.
  static constexpr const char* kOthers[] = {"GIF87a", "GIF89a", "8BPS",         "\x53\x80\xF6\x34",
                                            "P5",     "P6",     "#?RADIANCE\n", "#?RGBE\n"};
  for (const char* mark : kOthers) {
    const size_t length = std::strlen(mark);
    if (size >= length && std::memcmp(d, mark, length) == 0) return kForeign;
  }
  // Everything else is treated as TGA; SmallestFile then still has to accept its claimed size.
  return D3DXIFF_TGA;
}

// The fewest bytes a whole file of that format and size can take: a file
// that claims more pixels than its bytes can hold is cut short, and the
// image reader would fill the rest with zeros (a few bytes could ask for a
// picture of a gigabyte). The bounds are loose enough for any real file:
// TGA packets hold at most 128 pixels, BMP rows are stored whole, deflate
// makes at most 1032 bytes of one and a JPEG block takes at least a bit.
uint64_t SmallestFile(D3DXIMAGE_FILEFORMAT kind, const uint8_t* d, size_t size, uint64_t w, uint64_t h) {
  // Decode only calls this after both sides are at most 16384, so w*h fits easily in 64 bits.
  const uint64_t pixels = w * h;
  switch (kind) {
    // Reads the TGA header fields: id length at 0, colour map type at 1, image type at 2 (8 and up
    // is run-length), map length at 5, entry bits at 7 and pixel bits at 16. Example: 256x256 at
    // 24 bits, run-length coded, needs at least 512 packets of 4 bytes, so 18 + 2048 bytes.
    case D3DXIFF_TGA: {
      if (size < 18) return 18;
      const bool indexed = d[1] != 0;
      const bool packed = d[2] >= 8;
      const uint64_t pixelBytes = (d[16] + 7u) / 8u;
      const uint64_t palette = indexed ? detail::Read16(d + 5) * ((d[7] + 7u) / 8u) : 0;
      const uint64_t data = packed ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
      return 18 + d[0] + palette + data;
    }
    // Rows are padded to 4 bytes. Example: a row 100 pixels wide at 24 bits needs (2400+31)/32*4 =
    // 300 bytes. Header bytes are not counted, which keeps the bound loose.
    case D3DXIFF_BMP: {
      if (size < 30) return 30;
      // The old short header keeps the bit count earlier.
      const uint64_t bits = detail::Read32(d + 14) == 12 ? detail::Read16(d + 24) : detail::Read16(d + 28);
      return (w * bits + 31) / 32 * 4 * h;
    }
    // Each row has a filter byte plus at least one bit per pixel, divided by deflate's best ratio.
    // Example: 16384x16384 needs about 16384*2049/1032 ≈ 32530 bytes.
    case D3DXIFF_PNG:
      return h * (1 + (w + 7) / 8) / 1032;
    // Example: 16384x16384 must be at least 262144 bytes long.
    case D3DXIFF_JPG:
      return pixels / 1024;
    // DDS and foreign kinds get no bound here.
    default:
      return 0;
  }
}

// A decoded file: either a DDS image or one picture.
struct Source {
  // Decode fills info for both kinds of file. dds is read only when isDds is set, and picture only
  // when it is not.
  D3DXIMAGE_INFO info{};
  DdsImage dds;
  bool isDds = false;
  Pixels picture;
};

HRESULT Decode(const void* data, UINT size, Source* src) {
  // Null or empty input is refused before any format check.
  if (!data || size == 0) return D3DERR_INVALIDCALL;
  const auto* bytes = static_cast<const uint8_t*>(data);
  D3DXIMAGE_FILEFORMAT kind = Sniff(bytes, size);
  src->info.ImageFileFormat = kind;
  src->info.Depth = 1;
  // A DDS keeps its own sizes, level count, format and cube flag; only the generic image path goes
  // through the size and SmallestFile checks below.
  if (kind == D3DXIFF_DDS) {
    HRESULT hr = ReadDds(data, size, &src->dds);
    if (FAILED(hr)) return hr;
    src->isDds = true;
    src->info.Width = src->dds.width;
    src->info.Height = src->dds.height;
    src->info.MipLevels = src->dds.levels;
    src->info.Format = src->dds.format;
    src->info.ResourceType = src->dds.cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    return D3D_OK;
  }
  if (kind == kForeign) return D3DXERR_INVALIDDATA;
  int w = 0, h = 0, comp = 0;
  // stbi_info reads only the header, so oversized or truncated files are rejected before stbi_load
  // allocates the whole picture.
  if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &comp) || w <= 0 || h <= 0 ||
      static_cast<UINT>(w) > kMaxImageSize || static_cast<UINT>(h) > kMaxImageSize ||
      size < SmallestFile(kind, bytes, size, static_cast<uint64_t>(w), static_cast<uint64_t>(h)))
    return D3DXERR_INVALIDDATA;
  // Requests 4 channels whatever the file holds; comp still reports the file's own channel count,
  // which picks the format below.
  stbi_uc* rgba = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &comp, 4);
  if (!rgba) return D3DXERR_INVALIDDATA;
  src->picture.width = static_cast<UINT>(w);
  src->picture.height = static_cast<UINT>(h);
  src->picture.bgra.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
  stbi_image_free(rgba);
  // stb returns RGBA, and everything downstream works in BGRA.
  SwapRedBlue(src->picture.bgra);
  src->info.Width = static_cast<UINT>(w);
  src->info.Height = static_cast<UINT>(h);
  src->info.MipLevels = 1;
  // Grey+alpha (2) and RGBA (4) files report A8R8G8B8; the rest report X8R8G8B8.
  src->info.Format = (comp == 2 || comp == 4) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  src->info.ResourceType = D3DRTYPE_TEXTURE;
  return D3D_OK;
}

// The size, level count and format the texture is created with and every face is built to.
struct Plan {
  UINT width, height, levels;
  D3DFORMAT format;
};

// 0 and D3DX_DEFAULT round the file size up to a power of two, the two keep-size values keep it,
// and anything else is taken as asked. Example: a 300-pixel file with D3DX_DEFAULT gives 512.
UINT PickSize(UINT asked, UINT file) {
  if (asked == 0 || asked == D3DX_DEFAULT) return NextPow2(file);
  if (asked == D3DX_DEFAULT_NONPOW2 || asked == D3DX_FROM_FILE) return file;
  return asked;
}

// D3DFMT_UNKNOWN keeps the file's format. The level count is capped at the full chain for the
// planned size. Example: 512x512 has a chain of 10, so asking for 20 gives 10, and D3DX_FROM_FILE
// on a one-level picture gives 1.
Plan MakePlan(const Source& src, UINT width, UINT height, UINT mipLevels, D3DFORMAT format) {
  Plan plan;
  plan.width = PickSize(width, src.info.Width);
  plan.height = PickSize(height, src.info.Height);
  plan.format = format == D3DFMT_UNKNOWN ? src.info.Format : format;
  UINT full = FullChain(plan.width, plan.height);
  if (mipLevels == 0 || mipLevels == D3DX_DEFAULT) {
    plan.levels = full;
  } else if (mipLevels == D3DX_FROM_FILE) {
    plan.levels = std::min(src.info.MipLevels, full);
  } else {
    plan.levels = std::min(mipLevels, full);
  }
  return plan;
}

// The levels of one face in the plan's format.
HRESULT BuildFace(const Source& src, UINT face, const Plan& plan, DWORD filter, DWORD mipFilter,
                  D3DCOLOR colorKey, std::vector<std::vector<uint8_t>>* levels) {
  // Fills levels with one byte vector per level, level 0 first, each already in plan.format.
  levels->clear();
  if (src.isDds) {
    const DdsImage& dds = src.dds;
    // Surfaces are stored face by face with dds.levels entries each. A non-cube file gives face 0
    // for every face asked for, so a cube built from it repeats one picture on all six faces.
    const UINT f = dds.cube ? face : 0;
    // The file's levels are copied untouched only when format, size and level count already fit
    // and no colour key has to be applied; anything else is rebuilt from the top level.
    bool direct = dds.format == plan.format && dds.width == plan.width && dds.height == plan.height &&
                  plan.levels <= dds.levels && colorKey == 0;
    if (direct) {
      for (UINT l = 0; l < plan.levels; ++l)
        levels->push_back(dds.surfaces[static_cast<size_t>(f) * dds.levels + l]);
      return D3D_OK;
    }
  }
  Pixels top;
  if (src.isDds) {
    const DdsImage& dds = src.dds;
    // Only the top level is read; smaller levels are regenerated from it below.
    const auto& surface = dds.surfaces[static_cast<size_t>(dds.cube ? face : 0) * dds.levels];
    top = IsCompressed(dds.format) ? Decompress(dds.format, dds.width, dds.height, surface.data())
                                   : Pixels{dds.width, dds.height, surface};
  } else {
    top = src.picture;
  }
  // Compares each pixel's 4 bytes, read as one number, with the key and makes matches transparent
  // black. On a little-endian machine BGRA bytes read as an A8R8G8B8 value, so a key of 0xFFFF00FF
  // clears opaque magenta. A key of 0 means no keying.
  if (colorKey != 0) {
    for (size_t i = 0; i + 3 < top.bgra.size(); i += 4) {
      uint32_t v;
      std::memcpy(&v, &top.bgra[i], 4);
      if (v == colorKey) std::memset(&top.bgra[i], 0, 4);
    }
  }
  // D3DX_DEFAULT means triangle for scaling the picture and box for building the smaller levels.
  if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_TRIANGLE;
  if (mipFilter == D3DX_DEFAULT) mipFilter = D3DX_FILTER_BOX;
  // Level 0 is scaled straight from the file's size to the planned size.
  Pixels level = Resize(top, plan.width, plan.height, filter);
  for (UINT l = 0; l < plan.levels; ++l) {
    if (l > 0) {
      // Each level halves the one before it, never below 1, e.g. 8x2, 4x1, 2x1, 1x1. NONE cannot
      // shrink a picture, so point sampling stands in for it.
      DWORD f = (mipFilter & 0xFF) == D3DX_FILTER_NONE ? D3DX_FILTER_POINT : mipFilter;
      level = Resize(level, std::max<UINT>(1, level.width / 2), std::max<UINT>(1, level.height / 2), f);
    }
    std::vector<uint8_t> converted;
    // One unsupported target format fails the face, and with it the whole texture.
    if (!Convert(level, plan.format, &converted)) return D3DERR_INVALIDCALL;
    levels->push_back(std::move(converted));
  }
  return D3D_OK;
}

}  // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
  // Decodes the whole file just to report its info; nothing is kept.
  if (!info) return D3DERR_INVALIDCALL;
  Source src;
  HRESULT hr = Decode(data, size, &src);
  if (SUCCEEDED(hr)) *info = src.info;
  return hr;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* info, void* palette,
                                            IDirect3DTexture9** texture) {
  // The out pointer is checked first so it can be nulled before any other failure.
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  // Palettes are not supported, so passing one is an invalid call.
  if (!device || palette) return D3DERR_INVALIDCALL;
  Source src;
  HRESULT hr = Decode(data, size, &src);
  if (FAILED(hr)) return hr;
  // A cube DDS cannot be loaded as a 2D texture.
  if (src.isDds && src.dds.cube) return D3DXERR_INVALIDDATA;
  Plan plan = MakePlan(src, width, height, mipLevels, format);
  // Checked after MakePlan because explicit sizes come straight from the caller.
  if (plan.width == 0 || plan.height == 0 || plan.width > kMaxImageSize || plan.height > kMaxImageSize)
    return D3DERR_INVALIDCALL;
  std::vector<std::vector<uint8_t>> levels;
  hr = BuildFace(src, 0, plan, filter, mipFilter, colorKey, &levels);
  if (FAILED(hr)) return hr;
  IDirect3DTexture9* result = nullptr;
  hr =
      device->CreateTexture(plan.width, plan.height, plan.levels, usage, plan.format, pool, &result, nullptr);
  if (FAILED(hr)) return hr;
  // Levels reach GL through the texture's storage, as face 0 and level l.
  auto* gl = dynamic_cast<detail::TextureGL*>(result);
  for (UINT l = 0; l < levels.size() && gl; ++l) gl->Storage().Upload(0, l, levels[l].data());
  // info describes the file, not the texture that was made.
  if (info) *info = src.info;
  *texture = result;
  return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture) {
  // Defaults: power-of-two size, full mip chain, the file's format, managed pool, default filters
  // and no colour key.
  return D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                             D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                             nullptr, nullptr, texture);
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size,
                                                UINT edge, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                D3DCOLOR colorKey, D3DXIMAGE_INFO* info, void* palette,
                                                IDirect3DCubeTexture9** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || palette) return D3DERR_INVALIDCALL;
  Source src;
  HRESULT hr = Decode(data, size, &src);
  if (FAILED(hr)) return hr;
  // One edge is asked for both sides, and height is then forced to width so the cube is square.
  // The level count is capped again for the square. Example: a 64x256 file gives width 64 and a
  // chain of 9 for 64x256, then height becomes 64 and the cap to 64x64 leaves 7.
  Plan plan = MakePlan(src, edge, edge, mipLevels, format);
  plan.height = plan.width;
  plan.levels = std::min(plan.levels, FullChain(plan.width, plan.width));
  if (plan.width == 0 || plan.width > kMaxImageSize) return D3DERR_INVALIDCALL;
  IDirect3DCubeTexture9* result = nullptr;
  hr = device->CreateCubeTexture(plan.width, plan.levels, usage, plan.format, pool, &result, nullptr);
  if (FAILED(hr)) return hr;
  auto* gl = dynamic_cast<detail::CubeTextureGL*>(result);
  // Faces are built and uploaded one at a time. A failure releases the partly filled texture so
  // the caller gets nothing.
  for (UINT face = 0; face < 6; ++face) {
    std::vector<std::vector<uint8_t>> levels;
    hr = BuildFace(src, face, plan, filter, mipFilter, colorKey, &levels);
    if (FAILED(hr)) {
      result->Release();
      return hr;
    }
    for (UINT l = 0; l < levels.size() && gl; ++l) gl->Storage().Upload(face, l, levels[l].data());
  }
  if (info) *info = src.info;
  *texture = result;
  return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                              IDirect3DCubeTexture9** texture) {
  // Same defaults as the 2D loader, with one size standing for the cube's edge.
  return D3DXCreateCubeTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                 D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                                 0, nullptr, nullptr, texture);
}

}  // namespace gfx
