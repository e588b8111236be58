// Textures from files in memory: each picture format's orientation and
// colours, scaling to powers of two, mip chains, DDS with DXT blocks.
#include <squish.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/gfx/D3DX9Tex.h"
#include "tests/platform/gfx/GfxTestSupport.h"

namespace gfxtest {
namespace {

// A picture as R, G, B, A bytes, rows top first.
struct Rgba {
  // Builds small pictures in memory, writes them out as PNG, BMP, JPEG, TGA or DDS bytes, and
  // loads them through the texture creation calls on the offscreen device. Quadrants gives each
  // corner a known colour, so a texel or screen pixel read near a corner shows both orientation
  // and colour. Texels reads a level back by locking it, and DrawTexture draws a texture over the
  // whole target and calls Read. Other tests cover size rounding, mip chains, level of detail,
  // colour keys and the refusal of bad files; the DDS tests build their headers by hand and
  // compress blocks with squish.
  int width, height;
  // Four bytes per pixel in R, G, B, A order: width * height * 4 in all.
  std::vector<uint8_t> bytes;
  D3DCOLOR At(int x, int y) const {
    const uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
    // Packs R, G, B, A at p[0..3] into 0xAARRGGBB, taking alpha from p[3].
    return D3DCOLOR_ARGB(p[3], p[0], p[1], p[2]);
  }
};

// Four coloured quadrants: red, green / blue, white (opaque), or with
// alpha 0x40 in the white one.
Rgba Quadrants(int size, bool alpha) {
  Rgba img{size, size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint8_t* p = &img.bytes[(static_cast<size_t>(y) * size + x) * 4];
      // The halves split at size / 2: for size 6, columns 3 to 5 form the right half.
      bool right = x >= size / 2, bottom = y >= size / 2;
      D3DCOLOR c = !bottom ? (!right ? 0xFFFF0000 : 0xFF00FF00) : (!right ? 0xFF0000FF : 0xFFFFFFFF);
      if (alpha && bottom && right) c = 0x40FFFFFF;
      // Splits 0xAARRGGBB into bytes stored as R, G, B, A, the inverse of Rgba::At.
      p[0] = (c >> 16) & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = c & 0xFF, p[3] = c >> 24;
    }
  }
  return img;
}

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  // Write callback for stb_image_write: appends each chunk to the vector passed as context, so a
  // whole file collects in memory.
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> Png(const Rgba& img) {
  std::vector<uint8_t> out;
  // Four channels with a row stride of width * 4, so the PNG keeps its alpha.
  stbi_write_png_to_func(Append, &out, img.width, img.height, 4, img.bytes.data(), img.width * 4);
  return out;
}
std::vector<uint8_t> Bmp(const Rgba& img) {  // 24-bit, rows stored bottom first
  std::vector<uint8_t> rgb;
  // Drops every fourth byte, the alpha, leaving R, G, B triples for a 24-bit BMP.
  for (size_t i = 0; i < img.bytes.size(); i += 4)
    rgb.insert(rgb.end(), {img.bytes[i], img.bytes[i + 1], img.bytes[i + 2]});
  std::vector<uint8_t> out;
  stbi_write_bmp_to_func(Append, &out, img.width, img.height, 3, rgb.data());
  return out;
}
std::vector<uint8_t> Jpg(const Rgba& img) {
  std::vector<uint8_t> out;
  // Quality 100 still loses precision, which is why the JPEG case gets a tolerance of 40.
  stbi_write_jpg_to_func(Append, &out, img.width, img.height, 4, img.bytes.data(), 100);
  return out;
}
// An uncompressed 32-bit TGA with its own header, rows top first or bottom first.
std::vector<uint8_t> Tga(const Rgba& img, bool topFirst) {
  // An 18-byte header, zero-filled: no ID field and no colour map.
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // true colour
  // Width and height are little-endian 16-bit fields at bytes 12 and 14.
  out[12] = img.width & 0xFF, out[13] = img.width >> 8;
  out[14] = img.height & 0xFF, out[15] = img.height >> 8;
  // 32 bits per pixel.
  out[16] = 32;
  // The low bits give 8 bits of alpha per pixel; bit 0x20 marks rows stored top first.
  out[17] = 8 | (topFirst ? 0x20 : 0);
  for (int row = 0; row < img.height; ++row) {
    // A bottom-first file writes the last picture row first.
    int y = topFirst ? row : img.height - 1 - row;
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = &img.bytes[(static_cast<size_t>(y) * img.width + x) * 4];
      // TGA stores its pixels as B, G, R, A.
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  return out;
}

class TextureLoadTest : public DeviceTest {
 protected:
  // The size applies to both width and height; mips, format and colour key pass straight through,
  // and the texture goes in the managed pool. A failed load records a test failure and returns the
  // pointer as the call left it, which is null if the call never set it.
  IDirect3DTexture9* Load(const std::vector<uint8_t>& file, UINT size = D3DX_DEFAULT, UINT mips = 1,
                          D3DXIMAGE_INFO* info = nullptr, D3DFORMAT format = D3DFMT_UNKNOWN,
                          D3DCOLOR key = 0) {
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device_, file.data(), static_cast<UINT>(file.size()), size, size, mips, 0, format, D3DPOOL_MANAGED,
        D3DX_DEFAULT, D3DX_DEFAULT, key, info, nullptr, &texture);
    EXPECT_EQ(hr, D3D_OK);
    return texture;
  }

  // Level texels as 0xAARRGGBB, read back from GL.
  std::vector<D3DCOLOR> Texels(IDirect3DTexture9* texture, UINT level = 0) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    // Texels only handles 32-bit texels; compressed levels cannot be read this way.
    EXPECT_TRUE(desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Copies row by row because the locked pitch may be wider than width * 4.
    std::vector<D3DCOLOR> texels(static_cast<size_t>(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
      std::memcpy(&texels[static_cast<size_t>(y) * desc.Width],
                  static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                  desc.Width * 4);
    texture->UnlockRect(level);
    return texels;
  }

  // Draws the texture over the whole target with point sampling.
  void DrawTexture(IDirect3DBaseTexture9* texture) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetTexture(0, texture);
    // SELECTARG1 with the stage's first argument, the texture by default, takes the colour from
    // the texture alone.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DrawScreenRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
    // Unbinding leaves later draws on the device untextured.
    device_->SetTexture(0, nullptr);
    Read();
  }
};

TEST_F(TextureLoadTest, EachPictureFormatKeepsOrientationAndColours) {
  const Rgba img = Quadrants(8, false);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    D3DXIMAGE_FILEFORMAT kind;
    int tolerance;
  };
  // Only JPEG is lossy, so only it gets a non-zero tolerance.
  Case cases[] = {{"png", Png(img), D3DXIFF_PNG, 0},
                  {"bmp", Bmp(img), D3DXIFF_BMP, 0},
                  {"tga top first", Tga(img, true), D3DXIFF_TGA, 0},
                  {"tga bottom first", Tga(img, false), D3DXIFF_TGA, 0},
                  {"jpg", Jpg(img), D3DXIFF_JPG, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXIMAGE_INFO info{};
    IDirect3DTexture9* texture = Load(c.file, D3DX_DEFAULT, 1, &info);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(info.ImageFileFormat, c.kind);
    EXPECT_EQ(info.Width, 8u);
    std::vector<D3DCOLOR> t = Texels(texture);
    ASSERT_EQ(t.size(), 64u);
    // In the 8x8 picture, texel (1, 1) lies in the top-left quadrant, (6, 1) in the top right, (1,
    // 6) in the bottom left and (6, 6) in the bottom right.
    EXPECT_TRUE(ColorNear(t[1 * 8 + 1], 0xFFFF0000, c.tolerance));
    EXPECT_TRUE(ColorNear(t[1 * 8 + 6], 0xFF00FF00, c.tolerance));
    EXPECT_TRUE(ColorNear(t[6 * 8 + 1], 0xFF0000FF, c.tolerance));
    // Alpha is forced to 0xFF so that formats without alpha compare on colour alone.
    EXPECT_TRUE(ColorNear(t[6 * 8 + 6] | 0xFF000000, 0xFFFFFFFF, c.tolerance));
    // Drawn on screen the first row is on top as well.
    DrawTexture(texture);
    // The 8x8 texture is stretched over 64x48: (2, 2) samples the red quadrant and (61, 45) the
    // white one.
    EXPECT_TRUE(ColorNear(Pixel(2, 2), 0xFFFF0000, c.tolerance));
    EXPECT_TRUE(ColorNear(Pixel(kWidth - 3, kHeight - 3), 0xFFFFFFFF, c.tolerance));
    texture->Release();
  }
}

TEST_F(TextureLoadTest, AlphaInTheFileGivesAnAlphaFormat) {
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* texture = Load(Png(Quadrants(4, true)), D3DX_DEFAULT, 1, &info);
  ASSERT_NE(texture, nullptr);
  // Alpha 0x40 in the file gives an alpha format; texel 15 is (3, 3), in the bottom-right quadrant
  // of the 4x4 picture.
  EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(Texels(texture)[15], 0x40FFFFFFu);
  texture->Release();
  IDirect3DTexture9* opaque = Load(Bmp(Quadrants(4, false)), D3DX_DEFAULT, 1, &info);
  // A 24-bit BMP has no alpha, so the format is X8R8G8B8.
  EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
  opaque->Release();
}

TEST_F(TextureLoadTest, DefaultSizesRoundUpToPowersOfTwo) {
  Rgba img{3, 5, std::vector<uint8_t>(3 * 5 * 4, 0x80)};
  // Every byte 0x80, then each fourth byte (alpha) set to 0xFF: opaque flat grey 0xFF808080.
  for (size_t i = 3; i < img.bytes.size(); i += 4) img.bytes[i] = 0xFF;
  std::vector<uint8_t> png = Png(img);
  D3DSURFACE_DESC desc{};
  D3DXIMAGE_INFO info{};
  // The default size rounds 3 up to 4 and 5 up to 8, and default mips build the full chain down to
  // 1x1.
  IDirect3DTexture9* scaled = Load(png, D3DX_DEFAULT, D3DX_DEFAULT, &info);
  scaled->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Height, 8u);
  EXPECT_EQ(info.Width, 3u);  // the file's size
  EXPECT_EQ(info.Height, 5u);
  EXPECT_EQ(scaled->GetLevelCount(), 4u);  // 4x8, 2x4, 1x2, 1x1
  scaled->GetLevelDesc(3, &desc);
  EXPECT_EQ(desc.Width, 1u);
  // A flat grey stays flat grey through the scaling and the mip chain.
  EXPECT_TRUE(ColorNear(Texels(scaled, 0)[13], 0xFF808080, 1));
  // Level 2 is 1x2, and index 1 is its second texel.
  EXPECT_TRUE(ColorNear(Texels(scaled, 2)[1], 0xFF808080, 1));
  scaled->Release();

  // NONPOW2 keeps the file's 3x5.
  IDirect3DTexture9* exact = Load(png, D3DX_DEFAULT_NONPOW2);
  exact->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 3u);
  EXPECT_EQ(desc.Height, 5u);
  exact->Release();

  // An explicit size is used as given, for both width and height.
  IDirect3DTexture9* asked = Load(png, 16);
  asked->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 16u);
  asked->Release();
}

TEST_F(TextureLoadTest, ScalingKeepsThePictureInPlace) {
  // 6x6 quadrants scaled to 8x8: each corner keeps its colour.
  IDirect3DTexture9* texture = Load(Png(Quadrants(6, false)));
  std::vector<D3DCOLOR> t = Texels(texture);
  // Indices 0, 7, 56 and 63 are the four corners of the 8x8 level.
  EXPECT_TRUE(ColorNear(t[0], 0xFFFF0000, 8));
  EXPECT_TRUE(ColorNear(t[7], 0xFF00FF00, 8));
  EXPECT_TRUE(ColorNear(t[56], 0xFF0000FF, 8));
  EXPECT_TRUE(ColorNear(t[63], 0xFFFFFFFF, 8));
  texture->Release();
}

TEST_F(TextureLoadTest, LevelOfDetailSkipsTheFinestLevels) {
  IDirect3DTexture9* texture = Load(Png(Quadrants(8, false)), D3DX_DEFAULT, D3DX_DEFAULT);
  // 8x8 gives levels of 8, 4, 2 and 1: four in all.
  EXPECT_EQ(texture->GetLevelCount(), 4u);
  // SetLOD returns the previous level of detail, 0 for a new texture.
  EXPECT_EQ(texture->SetLOD(2), 0u);
  EXPECT_EQ(texture->GetLOD(), 2u);
  // Level 2 is 2x2, each texel one quadrant: the picture looks the same.
  device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  // With a mip filter set, sampling starts at level 2, the 2x2 one, instead of level 0.
  DrawTexture(texture);
  EXPECT_TRUE(ColorNear(Pixel(2, 2), 0xFFFF0000, 2));
  EXPECT_TRUE(ColorNear(Pixel(kWidth - 3, 2), 0xFF00FF00, 2));
  texture->Release();
}

TEST_F(TextureLoadTest, ColourKeyTurnsTransparent) {
  IDirect3DTexture9* texture =
      Load(Png(Quadrants(4, false)), D3DX_DEFAULT, 1, nullptr, D3DFMT_A8R8G8B8, 0xFF00FF00);
  std::vector<D3DCOLOR> t = Texels(texture);
  // Texel 3 is (3, 0), in the green top-right quadrant, so it becomes transparent black.
  EXPECT_EQ(t[3], 0u);
  EXPECT_EQ(t[0], 0xFFFF0000u);
  texture->Release();
}

TEST_F(TextureLoadTest, BadDataIsRefused) {
  IDirect3DTexture9* texture = nullptr;
  const char junk[] = "certainly not a picture at all";
  // Bytes that no reader recognises give INVALIDDATA and leave the output null.
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device_, junk, sizeof junk, &texture), D3DXERR_INVALIDDATA);
  EXPECT_EQ(texture, nullptr);
  // Zero length is an invalid call rather than invalid data.
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device_, junk, 0, &texture), D3DERR_INVALIDCALL);
  std::vector<uint8_t> png = Png(Quadrants(8, false));
  // Half a PNG has a valid header but truncated data.
  png.resize(png.size() / 2);
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device_, png.data(), static_cast<UINT>(png.size()), &texture),
            D3DXERR_INVALIDDATA);
}

// A run-length TGA of one row of `width` red pixels, in packets of at most
// 128 pixels: the smallest file a picture of that size can be.
std::vector<uint8_t> PackedRedRow(int width) {
  std::vector<uint8_t> out(18, 0);
  // Type 10 is run-length true colour.
  out[2] = 10;  // run-length true colour
  out[12] = width & 0xFF, out[13] = width >> 8;
  // Height 1, with 32 bits per pixel and rows top first below.
  out[14] = 1;
  out[16] = 32;
  out[17] = 8 | 0x20;
  // Counts down in steps of 128; the last packet takes whatever remains.
  for (int left = width; left > 0; left -= 128) {
    const int run = std::min(left, 128);
    // Each packet is a header byte with 0x80 set and run - 1 in the low seven bits, then one pixel
    // in B, G, R, A order: opaque red.
    out.insert(out.end(), {static_cast<uint8_t>(0x80 | (run - 1)), 0x00, 0x00, 0xFF, 0xFF});
  }
  return out;
}

// A picture whose header asks for more pixels than its bytes hold is cut
// short: it is refused before anything is decoded, however large it claims
// to be. The image reader's formats that are no pictures of ours are refused
// too.
TEST(PictureFiles, CutShortOrForeignFilesAreRefused) {
  const uint8_t hugeTga[] = {0x00, 0x00, 0x02, 0x00, 0x02, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
                             0x20, 0xfc, 0x28, 0x10, 0x20, 0x30, 0x00, 0xff, 0x00, 0xff, 0xff, 0x00, 0x00};
  // A 64x64 TGA cut in half: the header is intact, the pixel data short.
  std::vector<uint8_t> halfTga = Tga(Quadrants(64, true), true);
  halfTga.resize(halfTga.size() / 2);
  // 4096 pixels in 32 packets of 128.
  std::vector<uint8_t> shortPacked = PackedRedRow(4096);
  shortPacked[14] = 0, shortPacked[15] = 0x10;  // 4096 rows in the bytes of one
  std::vector<uint8_t> halfBmp = Bmp(Quadrants(64, false));
  halfBmp.resize(halfBmp.size() / 2);
  const uint8_t gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
                         0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02,
                         0x02, 0x44, 0x01, 0x00, 0x3B};
  const char ppm[] = "P6\n1 1\n255\n\xff\x00\x00";
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {{"a TGA of 26 bytes claiming 8192 x 10492", {std::begin(hugeTga), std::end(hugeTga)}},
                        {"half a TGA", halfTga},
                        {"a run-length TGA claiming 4096 rows", shortPacked},
                        {"half a BMP", halfBmp},
                        {"a GIF", {std::begin(gif), std::end(gif)}},
                        {"a PPM", {ppm, ppm + sizeof ppm - 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXIMAGE_INFO info{};
    // The info call alone must refuse each case, so refusal does not wait for a texture to be
    // made.
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(c.file.data(), static_cast<UINT>(c.file.size()), &info),
              D3DXERR_INVALIDDATA);
  }
  // A run-length file at the fewest bytes its size allows still reads.
  const std::vector<uint8_t> packed = PackedRedRow(300);
  // 300 pixels need packets of 128, 128 and 44: three packets of five bytes after the 18-byte
  // header.
  EXPECT_EQ(packed.size(), 18u + 3 * 5);
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(packed.data(), static_cast<UINT>(packed.size()), &info), D3D_OK);
  EXPECT_EQ(info.Width, 300u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
}

// ---- DDS ----
std::vector<uint8_t> DdsHeader(UINT width, UINT height, UINT mips, uint32_t fourCC, uint32_t caps2 = 0) {
  // 128 bytes: the four-byte magic followed by a header whose own size, 124, is written at offset
  // 4.
  std::vector<uint8_t> h(128, 0);
  auto put = [&h](size_t at, uint32_t v) { std::memcpy(&h[at], &v, 4); };
  std::memcpy(h.data(), "DDS ", 4);
  put(4, 124);
  // Flags 0x1007 mark caps, height, width and pixel format as present; 0x20000 adds the mip count.
  put(8, 0x1007 | (mips > 1 ? 0x20000 : 0));
  put(12, height);
  put(16, width);
  put(28, mips);
  // The pixel format starts at 76 with its own size, 32; flag 0x4 says a FourCC follows at 84,
  // while 0x40 says uncompressed RGB, with bit count and masks from offset 88.
  put(76, 32);
  put(80, fourCC ? 0x4 : 0x40);
  put(84, fourCC);
  // Caps 0x1000 marks a texture; caps2 at 112 carries the cube-map bits.
  put(108, 0x1000);
  put(112, caps2);
  return h;
}

std::vector<uint8_t> Compress(const Rgba& img, int flags) {
  // squish sizes the block buffer: DXT1 takes 8 bytes per 4x4 block, so 8x8 makes 4 blocks and 32
  // bytes.
  std::vector<uint8_t> blocks(squish::GetStorageRequirements(img.width, img.height, flags));
  squish::CompressImage(img.bytes.data(), img.width, img.height, blocks.data(), flags);
  return blocks;
}

TEST_F(TextureLoadTest, DdsDxt1UploadsItsBlocks) {
  Rgba img = Quadrants(8, false);
  std::vector<uint8_t> blocks = Compress(img, squish::kDxt1);
  // The FourCC field takes the format value itself.
  std::vector<uint8_t> file = DdsHeader(8, 8, 1, D3DFMT_DXT1);
  file.insert(file.end(), blocks.begin(), blocks.end());
  D3DXIMAGE_INFO info{};
  // D3DX_FROM_FILE takes the mip count from the header, one level here.
  IDirect3DTexture9* texture = Load(file, D3DX_DEFAULT, D3DX_FROM_FILE, &info);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_DXT1);
  // The blocks read back from GL exactly as the file held them.
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // The pitch of a DXT1 level covers one row of blocks: 2 blocks of 8 bytes across 8 pixels is 16.
  EXPECT_EQ(locked.Pitch, 16);
  // Without scaling, the blocks reach the texture unchanged.
  EXPECT_EQ(std::memcmp(locked.pBits, blocks.data(), blocks.size()), 0);
  texture->UnlockRect(0);
  DrawTexture(texture);
  EXPECT_TRUE(ColorNear(Pixel(2, 2), 0xFFFF0000, 8));
  EXPECT_TRUE(ColorNear(Pixel(kWidth - 3, 2), 0xFF00FF00, 8));
  EXPECT_TRUE(ColorNear(Pixel(2, kHeight - 3), 0xFF0000FF, 8));
  texture->Release();
}

TEST_F(TextureLoadTest, DdsDxt5KeepsAlphaAndMipChain) {
  Rgba top = Quadrants(8, true), next = Quadrants(4, true);
  // Two levels, 8x8 and 4x4, each compressed separately and appended in order after the header.
  std::vector<uint8_t> file = DdsHeader(8, 8, 2, D3DFMT_DXT5);
  for (const Rgba* img : {&top, &next}) {
    std::vector<uint8_t> blocks = Compress(*img, squish::kDxt5);
    file.insert(file.end(), blocks.begin(), blocks.end());
  }
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* texture = Load(file, D3DX_DEFAULT, D3DX_FROM_FILE, &info);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(info.MipLevels, 2u);
  EXPECT_EQ(texture->GetLevelCount(), 2u);
  // Blend the texture's alpha over blue: the white quadrant is a quarter opaque.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  // Source-over blending: result = source * alpha + destination * (1 - alpha).
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device_->SetTexture(0, texture);
  DrawScreenRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
  device_->SetTexture(0, nullptr);
  Read();
  // The white quadrant has alpha 0x40, about a quarter, over blue: red and green come to about
  // 0xFF / 4 = 0x40, and blue stays 0xFF.
  EXPECT_TRUE(ColorNear(Pixel(kWidth - 3, kHeight - 3), D3DCOLOR_XRGB(0x40, 0x40, 0xFF), 6));
  EXPECT_TRUE(ColorNear(Pixel(2, 2), 0xFFFF0000, 6));
  texture->Release();

  // Asked for a full chain, the missing levels are made from the pixels.
  IDirect3DTexture9* full = Load(file, D3DX_DEFAULT, D3DX_DEFAULT);
  // D3DX_DEFAULT asks for the full chain of 8, 4, 2 and 1, two levels more than the file holds.
  EXPECT_EQ(full->GetLevelCount(), 4u);
  full->Release();
}

TEST_F(TextureLoadTest, DdsScaledToPowersOfTwoIsDecodedAndRecoded) {
  Rgba img = Quadrants(12, false);
  std::vector<uint8_t> blocks = Compress(img, squish::kDxt1);
  // 12 is not a power of two, so the default size scales to 16 and the blocks must be decoded,
  // rescaled and compressed again.
  std::vector<uint8_t> file = DdsHeader(12, 12, 1, D3DFMT_DXT1);
  file.insert(file.end(), blocks.begin(), blocks.end());
  IDirect3DTexture9* texture = Load(file);
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 16u);
  // The result keeps the file's compressed format.
  EXPECT_EQ(desc.Format, D3DFMT_DXT1);
  DrawTexture(texture);
  // Tolerance 12 covers two rounds of block compression plus rescaling.
  EXPECT_TRUE(ColorNear(Pixel(2, 2), 0xFFFF0000, 12));
  texture->Release();
}

TEST_F(TextureLoadTest, DdsUncompressedMasks) {
  // 16-bit 5:6:5 pixels.
  std::vector<uint8_t> file = DdsHeader(2, 1, 1, 0);
  // 5:6:5 masks: red in the top 5 bits, green in the middle 6 and blue in the low 5.
  uint32_t bits = 16, r = 0xF800, g = 0x07E0, b = 0x001F;
  std::memcpy(&file[88], &bits, 4);
  std::memcpy(&file[92], &r, 4);
  std::memcpy(&file[96], &g, 4);
  std::memcpy(&file[100], &b, 4);
  // Little-endian 16-bit pixels: 0xF800 is full red and 0x001F full blue.
  file.insert(file.end(), {0x00, 0xF8, 0x1F, 0x00});  // red, blue
  // NONPOW2 keeps the size at 2x1, so texels 0 and 1 are the two pixels.
  IDirect3DTexture9* texture = Load(file, D3DX_DEFAULT_NONPOW2);
  ASSERT_NE(texture, nullptr);
  std::vector<D3DCOLOR> t = Texels(texture);
  // Full 5-bit and 6-bit channels expand to 0xFF, and a format without alpha reads as opaque.
  EXPECT_EQ(t[0], 0xFFFF0000u);
  EXPECT_EQ(t[1], 0xFF0000FFu);
  texture->Release();
}

TEST_F(TextureLoadTest, DdsCubeMapFillsSixFaces) {
  // caps2 0x200 marks a cube map and 0xFC00 marks all six faces present.
  std::vector<uint8_t> file = DdsHeader(4, 4, 1, D3DFMT_DXT1, 0x200 | 0xFC00);
  for (int face = 0; face < 6; ++face) {
    // Each 4x4 DXT1 face is one 8-byte block, and the faces follow one another.
    std::vector<uint8_t> blocks = Compress(Quadrants(4, false), squish::kDxt1);
    file.insert(file.end(), blocks.begin(), blocks.end());
  }
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(
      D3DXCreateCubeTextureFromFileInMemory(device_, file.data(), static_cast<UINT>(file.size()), &cube),
      D3D_OK);
  D3DSURFACE_DESC desc{};
  cube->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
  cube->Release();
  // A cube map is not a 2D texture.
  IDirect3DTexture9* flat = nullptr;
  // The 2D loader refuses a cube file rather than taking one of its faces.
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device_, file.data(), static_cast<UINT>(file.size()), &flat),
            D3DXERR_INVALIDDATA);
}

TEST(DdsReader, RefusesCutAndOddFiles) {
  Rgba img = Quadrants(8, false);
  std::vector<uint8_t> blocks = Compress(img, squish::kDxt5);
  std::vector<uint8_t> file = DdsHeader(8, 8, 1, D3DFMT_DXT5);
  file.insert(file.end(), blocks.begin(), blocks.end());
  DdsImage image;
  EXPECT_EQ(ReadDds(file.data(), file.size(), &image), D3D_OK);
  // DXT5 takes 16 bytes per 4x4 block: 8x8 makes 4 blocks, 64 bytes.
  EXPECT_EQ(image.surfaces.at(0).size(), 64u);
  // Every cut leaves the file invalid, never read past its end.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{127}, size_t{128}, file.size() - 1})
    EXPECT_EQ(ReadDds(file.data(), cut, &image), D3DXERR_INVALIDDATA) << cut;
  // Width 2^30 with no pixel bytes behind the header is refused.
  std::vector<uint8_t> huge = DdsHeader(1u << 30, 8, 1, D3DFMT_DXT1);
  EXPECT_EQ(ReadDds(huge.data(), huge.size(), &image), D3DXERR_INVALIDDATA);
  // A FourCC the reader does not handle is refused.
  std::vector<uint8_t> unknown = DdsHeader(8, 8, 1, MAKEFOURCC('A', 'T', 'I', '2'));
  EXPECT_EQ(ReadDds(unknown.data(), unknown.size(), &image), D3DXERR_INVALIDDATA);
  // A mip count beyond the chain is capped to the chain.
  std::vector<uint8_t> many = DdsHeader(1, 1, 40, 0);
  // 32-bit pixels with mask 0xFF at offset 92, then one pixel of four bytes.
  uint32_t bits = 32, mask = 0xFF;
  std::memcpy(&many[88], &bits, 4);
  std::memcpy(&many[92], &mask, 4);
  many.insert(many.end(), {1, 2, 3, 4});
  EXPECT_EQ(ReadDds(many.data(), many.size(), &image), D3D_OK);
  // A 1x1 picture has a chain of one level, so 40 is capped to 1.
  EXPECT_EQ(image.levels, 1u);
}

}  // namespace
}  // namespace gfxtest
