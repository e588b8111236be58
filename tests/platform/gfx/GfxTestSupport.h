// Helpers for the renderer layer's tests: an offscreen device and pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/D3DX9Math.h"

namespace gfxtest {

using namespace gfx;

// The pre-transformed vertex with a colour and one texture pair (0x144).
struct ScreenVertex {
  // Shared fixture and helpers for the renderer tests. DeviceTest creates a 64x48 offscreen device
  // before each test and expects to hold its last reference in TearDown. Tests draw, for instance
  // with DrawScreenRect, then call Read to copy the back buffer into pixels_ and record its size;
  // Pixel indexes that copy row by row and is only meaningful after Read. ScreenVertex and
  // EngineVertex lay out two flexible vertex formats, with static_asserts pinning their byte
  // sizes, and ColorNear compares colours channel by channel.
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
// Position with reciprocal W, one colour and one 2D coordinate pair: 16 + 4 + 8 = 28 bytes,
// matching the struct.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(sizeof(ScreenVertex) == 28);

// The engine's 48-byte vertex (0x2D2).
struct EngineVertex {
  float x, y, z;
  float nx, ny, nz;
  D3DCOLOR diffuse;
  D3DCOLOR specular;
  float u, v;
  float u2, v2;
};
// Position 12, normal 12, two colours 8 and two 2D coordinate pairs 16: 48 bytes.
constexpr DWORD kEngineFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
static_assert(sizeof(EngineVertex) == 48);

inline int Channel(D3DCOLOR c, int shift) {
  // Shift 24, 16, 8 or 0 picks the A, R, G or B byte; e.g. 0xFF8040C0 with shift 8 gives 0x40.
  return static_cast<int>((c >> shift) & 0xFF);
}

// Colours equal within a tolerance per channel (A, R, G, B).
inline ::testing::AssertionResult ColorNear(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 2) {
  for (int shift : {24, 16, 8, 0}) {
    // Each channel is checked on its own: at the default tolerance of 2, 0xFF808082 matches
    // 0xFF808080 but 0xFF808083 does not.
    if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance) {
      char text[96];
      std::snprintf(text, sizeof text, "0x%08X differs from 0x%08X by more than %d", actual, expected,
                    tolerance);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr UINT kWidth = 64, kHeight = 48;

  void SetUp() override {
    ASSERT_EQ(CreateOffscreenDevice(kWidth, kHeight, &device_), D3D_OK);
    ASSERT_NE(device_, nullptr);
  }
  void TearDown() override {
    if (device_) {
      // Zero means no other reference to the device outlives the test.
      EXPECT_EQ(device_->Release(), 0u);
    }
  }

  void Read() {
    UINT w = 0, h = 0;
    ASSERT_EQ(device_->ReadBackBuffer(&pixels_, &w, &h), D3D_OK);
    // Width and height come from the device, so Pixel and Ink follow the actual back buffer size.
    width_ = w, height_ = h;
  }
  // Row-major index y * width + x; at() throws on an index past the buffer, e.g. when Read was
  // never called and pixels_ is empty.
  D3DCOLOR Pixel(UINT x, UINT y) const { return pixels_.at(static_cast<size_t>(y) * width_ + x); }

  // A screen-space rectangle as a triangle strip, clockwise on screen.
  void DrawScreenRect(float left, float top, float right, float bottom, D3DCOLOR color, float z = 0.5f) {
    // Corners are shifted by half a pixel so the edges fall between pixel centres and the quad
    // covers exactly the pixels [left, right) x [top, bottom); texture coordinates run from 0 to 1
    // across it.
    ScreenVertex v[4] = {{left - 0.5f, top - 0.5f, z, 1, color, 0, 0},
                         {right - 0.5f, top - 0.5f, z, 1, color, 1, 0},
                         {left - 0.5f, bottom - 0.5f, z, 1, color, 0, 1},
                         {right - 0.5f, bottom - 0.5f, z, 1, color, 1, 1}};
    ASSERT_EQ(device_->SetFVF(kScreenFvf), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
  }

  IDirect3DDevice9* device_ = nullptr;
  std::vector<D3DCOLOR> pixels_;
  UINT width_ = 0, height_ = 0;
};

}  // namespace gfxtest
