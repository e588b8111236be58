// D3DX's texture loading from files in memory: TGA, JPG, PNG and BMP
// (through stb_image) and DDS (DXT1/3/5 and uncompressed, with mip chains
// and cube maps). Pictures are top row first whatever the file's order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/D3D9.h"

namespace gfx {

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
constexpr UINT D3DX_FROM_FILE = 0xFFFFFFFDu;

constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;
constexpr DWORD D3DX_FILTER_MIRROR_U = 0x10000;
constexpr DWORD D3DX_FILTER_MIRROR_V = 0x20000;
constexpr DWORD D3DX_FILTER_MIRROR = 0x70000;
constexpr DWORD D3DX_FILTER_DITHER = 0x80000;

using D3DXIMAGE_FILEFORMAT = DWORD;
constexpr D3DXIMAGE_FILEFORMAT D3DXIFF_BMP = 0;
constexpr D3DXIMAGE_FILEFORMAT D3DXIFF_JPG = 1;
constexpr D3DXIMAGE_FILEFORMAT D3DXIFF_TGA = 2;
constexpr D3DXIMAGE_FILEFORMAT D3DXIFF_PNG = 3;
constexpr D3DXIMAGE_FILEFORMAT D3DXIFF_DDS = 4;

struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// D3DXERR_INVALIDDATA for data that is no picture we read (or is cut short).
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// Sizes and mip levels of D3DX_DEFAULT (or 0) take the file's size rounded
// up to powers of two (scaled with the filter) and a full mip chain;
// D3DX_DEFAULT_NONPOW2 keeps the size, D3DX_FROM_FILE the file's size and
// mip levels. Format D3DFMT_UNKNOWN keeps the file's format (X8R8G8B8 or
// A8R8G8B8 for pictures, the DDS format for DDS files). A non-zero colour
// key turns pixels of exactly that colour (0xAARRGGBB) transparent black.
// The palette argument is not used (no paletted formats) and must be null.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* info, void* palette, IDirect3DTexture9** texture);
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture);

// A cube texture from a DDS cube map; a plain picture fills all six faces.
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size,
                                                UINT edge, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                D3DCOLOR colorKey, D3DXIMAGE_INFO* info, void* palette,
                                                IDirect3DCubeTexture9** texture);
HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                              IDirect3DCubeTexture9** texture);

// The DDS reader on its own (also for tools and fuzzing): the faces (1 or
// 6), each with its mip levels in the file's format, rows top first.
struct DdsImage {
  D3DFORMAT format = D3DFMT_UNKNOWN;  // DXT1/3/5, A8R8G8B8 or X8R8G8B8
  UINT width = 0, height = 0, levels = 0;
  bool cube = false;
  std::vector<std::vector<uint8_t>> surfaces;  // face-major: face * levels + level
};
HRESULT ReadDds(const void* data, size_t size, DdsImage* image);

}  // namespace gfx
