// The Direct3D object: format checks, modes and device creation on a
// window (SDL's offscreen video driver) or offscreen.
#include <SDL.h>

#include "tests/platform/gfx/GfxTestSupport.h"

namespace gfxtest {
namespace {

TEST(Direct3D, SdkVersionMustMatch) {
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->GetAdapterCount(), 1u);
  EXPECT_EQ(d3d->Release(), 0u);
}

// The checks follow the order in which the renderer probes back-buffer formats. Each check passes
// the same format as display and back buffer, with FALSE for windowed, so it asks about full
// screen.
TEST(Direct3D, BackBufferFormatsTheRendererTries) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  auto check = [d3d](D3DFORMAT f) { return d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, f, f, FALSE); };
  // The first 16-bit format that passes is X1R5G5B5; the 32-bit one X8R8G8B8:
  // formats with alpha are no display formats.
  EXPECT_EQ(check(D3DFMT_X1R5G5B5), D3D_OK);
  EXPECT_EQ(check(D3DFMT_A1R5G5B5), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(check(D3DFMT_R5G6B5), D3D_OK);
  EXPECT_EQ(check(D3DFMT_A8R8G8B8), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(check(D3DFMT_X8R8G8B8), D3D_OK);
  // An X8R8G8B8 display still takes an A8R8G8B8 back buffer. In windowed mode (TRUE) the back
  // buffer may be D3DFMT_UNKNOWN.
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN, TRUE), D3D_OK);
  // DXT5 textures are expected to be available on the X8R8G8B8 adapter format.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5),
            D3D_OK);
  // Modes come from SDL's display list, each once per format.
  UINT count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
  // Every index below the reported count must enumerate a mode of the asked format with a non-zero
  // width.
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
    EXPECT_GT(mode.Width, 0u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  }
  D3DDISPLAYMODE none{};
  // The index equal to count is one past the last mode, so enumeration refuses it.
  EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &none), D3DERR_INVALIDCALL);
  // Alpha formats list no modes, just as CheckDeviceType refused them as display formats.
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
  d3d->Release();
}

// Builds windowed parameters with one discarded back buffer, a D16 depth buffer and immediate
// presentation. BackBufferFormat stays zero, which is D3DFMT_UNKNOWN; CreateDevice writes the
// chosen format back, as NoWindowGivesAnOffscreenDevice checks. A width and height of 0 leave the
// size to the window.
D3DPRESENT_PARAMETERS Windowed(UINT w, UINT h, HWND window) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = w;
  pp.BackBufferHeight = h;
  pp.BackBufferCount = 1;
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  pp.hDeviceWindow = window;
  return pp;
}

TEST(Direct3D, NoWindowGivesAnOffscreenDevice) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  // With no focus window and no device window, the device renders offscreen at the given 40x30.
  D3DPRESENT_PARAMETERS pp = Windowed(40, 30, nullptr);
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);  // the desktop's format
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  std::vector<D3DCOLOR> pixels;
  UINT w = 0, h = 0;
  // ReadBackBuffer returns the presented back buffer as D3DCOLORs with its size, so the cleared
  // colour is expected at pixel 0.
  device->ReadBackBuffer(&pixels, &w, &h);
  EXPECT_EQ(w, 40u);
  EXPECT_EQ(pixels[0], 0xFF123456u);
  device->Release();
  // A full-screen device needs a window and a size.
  D3DPRESENT_PARAMETERS bad = Windowed(0, 0, nullptr);
  // Zero width and height with no window leave nothing to size from, so creation fails. The output
  // pointer is set back to nullptr even though it still held the released device.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &bad, &device), D3DERR_INVALIDCALL);
  EXPECT_EQ(device, nullptr);
  d3d->Release();
}

// The fixture gives each test a hidden 320x240 SDL window on an initialised video subsystem.
// TearDown undoes SetUp in reverse order.
class WindowDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // SDL_WINDOW_OPENGL is needed, since WindowsWithoutOpenGLAreRefused shows that a window
    // without it is refused.
    window_ = SDL_CreateWindow("gfx test", 0, 0, 320, 240, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    // These tests hand the device a bare SDL window as its handle.
    SetWindowResolver([](HWND window) { return window; });
  }
  void TearDown() override {
    // Clearing the resolver keeps the identity mapping from reaching tests outside this fixture.
    SetWindowResolver(nullptr);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_Window* window_ = nullptr;
};

TEST_F(WindowDeviceTest, DrawsPresentsAndResetsOnTheWindow) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  // A zero size with a focus window takes the window's 320x240, which is written back into pp.
  D3DPRESENT_PARAMETERS pp = Windowed(0, 0, nullptr);  // the window's size
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, 320u);
  EXPECT_EQ(pp.BackBufferHeight, 240u);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->EndScene(), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  // A new back-buffer size goes through Reset.
  pp = Windowed(160, 120, window_);
  // A new size goes through Reset, and the readback afterwards reports the new width of 160.
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  std::vector<D3DCOLOR> pixels;
  UINT w = 0, h = 0;
  device->ReadBackBuffer(&pixels, &w, &h);
  EXPECT_EQ(w, 160u);
  EXPECT_EQ(pixels.back(), 0xFFFF0000u);

  // Full screen and back, both through Reset.
  D3DPRESENT_PARAMETERS full = Windowed(320, 240, window_);
  full.Windowed = FALSE;
  full.BackBufferFormat = D3DFMT_X8R8G8B8;
  // A full-screen Reset either succeeds and sets SDL's full-screen flag on the window, or returns
  // D3DERR_NOTAVAILABLE. After success, a windowed Reset must clear the flag again.
  HRESULT hr = device->Reset(&full);
  if (hr == D3D_OK) {
    EXPECT_TRUE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
    pp = Windowed(320, 240, window_);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_FALSE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
  } else {
    EXPECT_EQ(hr, D3DERR_NOTAVAILABLE);  // a video driver without full screen
  }
  // Release returns the remaining reference count, so 0 shows that the Resets left no extra
  // references.
  EXPECT_EQ(device->Release(), 0u);
  d3d->Release();
}

TEST_F(WindowDeviceTest, WindowsWithoutOpenGLAreRefused) {
  SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(plain, nullptr);
  D3DPRESENT_PARAMETERS pp = Windowed(64, 64, plain);
  IDirect3DDevice9* device = nullptr;
  // A window created without SDL_WINDOW_OPENGL is refused with D3DERR_NOTAVAILABLE, and the output
  // pointer stays null.
  EXPECT_EQ(CreateWindowDevice(plain, &pp, &device), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device, nullptr);
  SDL_DestroyWindow(plain);
}

}  // namespace
}  // namespace gfxtest
