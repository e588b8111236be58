// The Direct3D object: the adapter's display modes (from SDL), device-type
// checks and device creation.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/detail/DeviceGL.h"
#include "platform/win/Window.h"

namespace gfx {
namespace {

// Window handles are the window layer's; it knows their SDL windows.
void* WindowLayerResolver(HWND window) {
  // Asks the window layer for the SDL window behind a handle; a null result makes CreateDevice
  // fail.
  return win::GetNativeWindow(static_cast<win::HWND>(window));
}
// Atomic so that SetWindowResolver can swap the function while CreateDevice loads it.
std::atomic<WindowResolver> g_resolver{&WindowLayerResolver};

// The only formats accepted for display modes and device-type checks.
bool IsDisplayFormat(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}

// The back-buffer formats a display format can present: itself and its
// variant with alpha.
bool Presentable(D3DFORMAT display, D3DFORMAT backBuffer) {
  if (backBuffer == display) return true;
  return (display == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8) ||
         (display == D3DFMT_X1R5G5B5 && backBuffer == D3DFMT_A1R5G5B5);
}

// Reports one adapter, index 0; every adapter-taking method rejects other indices.
class Direct3D9 final : public win::RefCounted<IDirect3D9> {
 public:
  // Records whether SDL video started, so the destructor quits the subsystem only after a
  // successful init.
  Direct3D9() { videoReady_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
  ~Direct3D9() override {
    if (videoReady_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  UINT GetAdapterCount() override { return 1; }

  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    if (adapter != 0 || !IsDisplayFormat(format)) return 0;
    return static_cast<UINT>(Modes(format).size());
  }

  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
    if (adapter != 0 || !out || !IsDisplayFormat(format)) return D3DERR_INVALIDCALL;
    // The list is rebuilt from SDL on each call, so a mode index is only meaningful while SDL's
    // list stays the same.
    std::vector<D3DDISPLAYMODE> modes = Modes(format);
    if (mode >= modes.size()) return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
  }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    SDL_DisplayMode mode{};
    // The mode is always reported as X8R8G8B8, whatever pixel format SDL gives.
    if (!videoReady_ || SDL_GetDesktopDisplayMode(0, &mode) != 0) return D3DERR_NOTAVAILABLE;
    *out = {static_cast<UINT>(mode.w), static_cast<UINT>(mode.h), static_cast<UINT>(mode.refresh_rate),
            D3DFMT_X8R8G8B8};
    return D3D_OK;
  }

  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          BOOL windowed) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(displayFormat)) return D3DERR_NOTAVAILABLE;
    // A windowed device may leave the back-buffer format unknown.
    if (windowed && backBufferFormat == D3DFMT_UNKNOWN) return D3D_OK;
    return Presentable(displayFormat, backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT format) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    // Only textures, cube textures and surfaces are checked, and only by format; usage and
    // adapterFormat play no part.
    if (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_CUBETEXTURE ||
        resourceType == D3DRTYPE_SURFACE)
      return detail::DescribeFormat(format).supported ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    // Limits that hold for any OpenGL 3.3 driver; a device reports its own.
    *caps = {};
    caps->DeviceType = type;
    caps->MaxTextureWidth = caps->MaxTextureHeight = 4096;
    caps->MaxAnisotropy = 1;
    caps->MaxActiveLights = detail::kShaderLights;
    caps->MaxTextureBlendStages = kMaxTextureStages;
    caps->MaxSimultaneousTextures = kMaxSamplers;
    caps->MaxPrimitiveCount = 0xFFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->MaxStreams = 1;
    return D3D_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !params) return D3DERR_INVALIDCALL;
    // hDeviceWindow wins over the focus window. When both are null, the device renders offscreen.
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    if (!window) return CreateOffscreen(params, device);
    void* sdlWindow = g_resolver.load()(window);
    if (!sdlWindow) return D3DERR_INVALIDCALL;
    return CreateWindowDevice(sdlWindow, params, device);
  }

  // Static so that CreateOffscreenDevice can use it without a Direct3D object. *device receives
  // whatever Create wrote, even on failure.
  static HRESULT CreateOffscreen(D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    std::string error;
    auto context = detail::CreateSurfacelessContext(&error);
    if (!context) {
      std::fprintf(stderr, "gfx: no offscreen OpenGL context: %s\n", error.c_str());
      return D3DERR_NOTAVAILABLE;
    }
    detail::DeviceGL* result = nullptr;
    HRESULT hr = detail::DeviceGL::Create(std::move(context), params, &result);
    *device = result;
    return hr;
  }

 private:
  // SDL can list the same size and refresh rate more than once, so duplicates are dropped. Each
  // mode is tagged with the requested format, and entries SDL fails to return or reports with no
  // size are skipped.
  std::vector<D3DDISPLAYMODE> Modes(D3DFORMAT format) const {
    std::vector<D3DDISPLAYMODE> modes;
    if (!videoReady_) return modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode m{};
      if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
      D3DDISPLAYMODE mode{static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate),
                          format};
      bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& o) {
        return o.Width == mode.Width && o.Height == mode.Height && o.RefreshRate == mode.RefreshRate;
      });
      if (!seen) modes.push_back(mode);
    }
    return modes;
  }

  bool videoReady_ = false;
};

}  // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  // A mismatched SDK version gives null rather than an object.
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  return new Direct3D9();
}

// Fixed parameters: an X8R8G8B8 back buffer, a D24S8 depth-stencil and immediate presentation, at
// the given size.
HRESULT CreateOffscreenDevice(UINT width, UINT height, IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = nullptr;
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferWidth = width;
  params.BackBufferHeight = height;
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.Windowed = TRUE;
  params.EnableAutoDepthStencil = TRUE;
  params.AutoDepthStencilFormat = D3DFMT_D24S8;
  params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return Direct3D9::CreateOffscreen(&params, device);
}

void SetWindowResolver(WindowResolver resolver) {
  // Passing null restores the window layer's resolver.
  g_resolver = resolver ? resolver : &WindowLayerResolver;
}

// Takes the SDL window directly and skips the resolver; it is also the path CreateDevice takes
// once it has resolved a handle.
HRESULT CreateWindowDevice(void* sdlWindow, D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = nullptr;
  if (!sdlWindow || !params) return D3DERR_INVALIDCALL;
  std::string error;
  auto context = detail::CreateWindowContext(sdlWindow, &error);
  if (!context) {
    std::fprintf(stderr, "gfx: no OpenGL context on the window: %s\n", error.c_str());
    return D3DERR_NOTAVAILABLE;
  }
  detail::DeviceGL* result = nullptr;
  HRESULT hr = detail::DeviceGL::Create(std::move(context), params, &result);
  *device = result;
  return hr;
}

}  // namespace gfx
