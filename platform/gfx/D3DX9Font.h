// D3DX's font for screen text (the statistics line): FreeType with DejaVu
// Sans Mono, whatever face name is asked. Texts are Windows-1251 bytes.
// Drawing leaves every device state as it was.
#pragma once

#include "platform/gfx/D3D9.h"

namespace gfx {

class ID3DXSprite;  // no sprite batching here: DrawText takes null

constexpr UINT FW_NORMAL = 400;
constexpr UINT FW_BOLD = 700;

// DrawText formats.
constexpr DWORD DT_TOP = 0x0;
constexpr DWORD DT_LEFT = 0x0;
constexpr DWORD DT_CENTER = 0x1;
constexpr DWORD DT_RIGHT = 0x2;
constexpr DWORD DT_VCENTER = 0x4;
constexpr DWORD DT_BOTTOM = 0x8;
constexpr DWORD DT_WORDBREAK = 0x10;
constexpr DWORD DT_SINGLELINE = 0x20;
constexpr DWORD DT_EXPANDTABS = 0x40;
constexpr DWORD DT_NOCLIP = 0x100;
constexpr DWORD DT_CALCRECT = 0x400;

struct D3DXFONT_DESC {
  INT Height;  // cell height in pixels; negative: character (em) height
  UINT Width;  // average character width, 0 for the face's own
  UINT Weight;
  UINT MipLevels;
  BOOL Italic;
  BYTE CharSet;
  BYTE OutputPrecision;
  BYTE Quality;
  BYTE PitchAndFamily;
  char FaceName[32];
};

class ID3DXFont : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT GetDesc(D3DXFONT_DESC* desc) = 0;
  // Draws `count` bytes (-1: up to the terminating zero) into the rectangle
  // (back-buffer pixels); returns the height of the text, 0 on failure.
  // DT_CALCRECT measures into the rectangle instead of drawing.
  virtual INT DrawText(ID3DXSprite* sprite, const char* text, INT count, RECT* rect, DWORD format,
                       D3DCOLOR color) = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

HRESULT D3DXCreateFontIndirect(IDirect3DDevice9* device, const D3DXFONT_DESC* desc, ID3DXFont** font);
HRESULT D3DXCreateFont(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels,
                       BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily,
                       const char* faceName, ID3DXFont** font);

}  // namespace gfx
