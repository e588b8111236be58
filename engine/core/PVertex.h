// The engine's one vertex record: 48 bytes, flexible vertex format 0x2D2
// (position, normal, diffuse and specular colour, two texture-coordinate
// pairs). Scene geometry is kept, transformed and written in this layout;
// indices into it are unsigned 16-bit triangle lists.
#pragma once

#include <cstdint>

struct SPVertex {
  // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2.
  static constexpr uint32_t kFormat = 0x2D2;

  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;   // ARGB, alpha in the top byte
  uint32_t specular;  // ARGB
  float u, v;
  float u2, v2;
};

static_assert(sizeof(SPVertex) == 48, "the vertex record is 48 bytes");
