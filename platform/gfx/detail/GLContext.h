// The OpenGL contexts under a device: EGL surfaceless (offscreen) or an SDL
// window's context. Private to platform/gfx.
#pragma once

#include <memory>
#include <string>

namespace gfx::detail {

class GLContext {
 public:
  virtual ~GLContext() = default;
  // Makes the context current on this thread.
  virtual bool MakeCurrent() = 0;
  // Shows the window's default framebuffer (nothing offscreen).
  virtual void Swap() = 0;
  virtual void SetSwapInterval(int interval) = 0;
  // The window's drawable size (0, 0 offscreen).
  virtual void DrawableSize(int* width, int* height) = 0;
  // The SDL window, or null.
  virtual void* Window() = 0;
};

std::unique_ptr<GLContext> CreateSurfacelessContext(std::string* error);
std::unique_ptr<GLContext> CreateWindowContext(void* sdlWindow, std::string* error);

}  // namespace gfx::detail
