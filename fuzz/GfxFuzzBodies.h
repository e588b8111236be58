// The bodies of the renderer layer's fuzz targets, shared with the
// regression test that replays the inputs kept under fuzz/regressions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/D3DX9Tex.h"
#include "platform/gfx/EffectDialect.h"

namespace fuzzbody {

// The input is an effect file in our dialect.
inline void EffectDialect(const uint8_t* data, size_t size) {
  gfx::effect::EffectSource source;
  std::string errors;
  const bool ok = gfx::effect::ParseEffect(reinterpret_cast<const char*>(data), size, &source, &errors);
  // A failure always says why; a success says nothing.
  if (ok == errors.empty()) return;
  __builtin_trap();
}

// The input is a DDS file.
inline void Dds(const uint8_t* data, size_t size) {
  gfx::DdsImage image;
  if (gfx::ReadDds(data, size, &image) != gfx::D3D_OK) return;
  // One surface per face and level, none of them empty.
  if (image.surfaces.size() != (image.cube ? 6u : 1u) * image.levels) __builtin_trap();
  for (const auto& surface : image.surfaces)
    if (surface.empty()) __builtin_trap();
}

// The input is a picture file of any kind the texture loader reads (TGA,
// PNG, JPG, BMP, DDS), as the script function GetTextureSize measures it.
inline void PictureFile(const uint8_t* data, size_t size) {
  gfx::D3DXIMAGE_INFO info{};
  if (FAILED(gfx::D3DXGetImageInfoFromFileInMemory(data, static_cast<gfx::UINT>(size), &info))) return;
  // A picture that reads has a size and at least one level.
  if (info.Width == 0 || info.Height == 0 || info.MipLevels == 0) __builtin_trap();
}

}  // namespace fuzzbody
