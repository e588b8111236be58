/*
 * Implements two GLContext kinds: an offscreen OpenGL 3.3 core context on an EGL surfaceless
 * display, and the context of an SDL window. Offscreen contexts share one reference-counted EGL
 * display. AcquireDisplay initialises it on first use, and ReleaseDisplay terminates it when the
 * count returns to zero, so each successful acquire needs exactly one release. Both factories make
 * the new context current before returning it and report failures through the error string.
 */
#include "platform/gfx/detail/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

namespace gfx::detail {
namespace {

// One EGL display serves every offscreen context; it is terminated when the
// last context goes, since terminating it kills all contexts on it.
struct SharedDisplay {
  EGLDisplay display = EGL_NO_DISPLAY;
  // Counts live acquisitions; display is meaningful only while this is above zero.
  int users = 0;
};
SharedDisplay g_display;

// Later callers reuse the display and bump the count. The first caller looks up the extension
// entry point, opens the surfaceless platform display and initialises it; on any failure the count
// stays 0.
EGLDisplay AcquireDisplay(std::string* error) {
  if (g_display.users > 0) {
    ++g_display.users;
    return g_display.display;
  }
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    *error = "EGL has no eglGetPlatformDisplayEXT";
    return EGL_NO_DISPLAY;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    *error = "no EGL surfaceless display";
    return EGL_NO_DISPLAY;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    *error = "eglInitialize failed";
    return EGL_NO_DISPLAY;
  }
  g_display.display = display;
  g_display.users = 1;
  return display;
}

// Must follow a successful AcquireDisplay; the last release terminates the display and resets it.
void ReleaseDisplay() {
  if (--g_display.users == 0) {
    eglTerminate(g_display.display);
    g_display.display = EGL_NO_DISPLAY;
  }
}

class SurfacelessContext : public GLContext {
 public:
  SurfacelessContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  // Unbinds the context if it is current on this thread, destroys it and releases EGL's per-thread
  // state, then gives up this context's share of the display.
  ~SurfacelessContext() override {
    if (eglGetCurrentContext() == context_)
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglReleaseThread();
    ReleaseDisplay();
  }
  bool MakeCurrent() override {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  // There is no surface, so swapping and the swap interval do nothing and the size reads 0 by 0.
  void Swap() override {}
  void SetSwapInterval(int) override {}
  void DrawableSize(int* width, int* height) override { *width = *height = 0; }
  void* Window() override { return nullptr; }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

class WindowContext : public GLContext {
 public:
  WindowContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
  // Unbinds the context from the window before deleting it.
  ~WindowContext() override {
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
  }
  // SDL returns 0 on success.
  bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
  void Swap() override { SDL_GL_SwapWindow(window_); }
  void SetSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
  void DrawableSize(int* width, int* height) override { SDL_GL_GetDrawableSize(window_, width, height); }
  void* Window() override { return window_; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
};

}  // namespace

std::unique_ptr<GLContext> CreateSurfacelessContext(std::string* error) {
  EGLDisplay display = AcquireDisplay(error);
  if (display == EGL_NO_DISPLAY) return nullptr;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    *error = "EGL cannot bind OpenGL";
    ReleaseDisplay();
    return nullptr;
  }
  // Asks for any OpenGL-renderable config; if none is found, the context is created with
  // EGL_NO_CONFIG_KHR.
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  EGLConfig chosen = EGL_NO_CONFIG_KHR;
  if (eglChooseConfig(display, configAttribs, &config, 1, &count) && count > 0) chosen = config;
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                   3,
                                   EGL_CONTEXT_MINOR_VERSION,
                                   3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                   EGL_NONE};
  EGLContext context = eglCreateContext(display, chosen, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    *error = "eglCreateContext failed for OpenGL 3.3 core";
    ReleaseDisplay();
    return nullptr;
  }
  auto result = std::make_unique<SurfacelessContext>(display, context);
  // Returning here destroys result, and its destructor frees the context and gives back the
  // display share.
  if (!result->MakeCurrent()) {
    *error = "eglMakeCurrent failed";
    return nullptr;
  }
  return result;
}

std::unique_ptr<GLContext> CreateWindowContext(void* sdlWindow, std::string* error) {
  auto* window = static_cast<SDL_Window*>(sdlWindow);
  if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
    *error = "the window was not created for OpenGL";
    return nullptr;
  }
  // These attributes must be set before SDL_GL_CreateContext, which reads them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    *error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
    return nullptr;
  }
  auto result = std::make_unique<WindowContext>(window, context);
  if (!result->MakeCurrent()) {
    *error = std::string("SDL_GL_MakeCurrent: ") + SDL_GetError();
    return nullptr;
  }
  return result;
}

}  // namespace gfx::detail
