/*
 * Emulates a Direct3D 9 device on OpenGL 3.3 or later with clip control, drawing into an
 * off-screen framebuffer that Present blits, flipped and scaled, into the window. Set and Get
 * calls only record render, stage and sampler states, transforms, lights and bindings in arrays,
 * and mark dirty flags or bump generation counters. At draw time PrepareDraw turns that state into
 * GL: raster state diffed against the last applied copy, samplers, texture bindings, a generated
 * fixed-function program looked up by an FFKey, and only the uniforms whose generation moved since
 * that program last saw them. Bound resources hold bind references that ReleaseBindings and the
 * setters drop. MakeCurrent has to run before GL calls because one thread-local pointer decides
 * whether the device's context must be switched in.
 */
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gfx/D3DX9Math.h"
#include "platform/gfx/detail/DeviceGL.h"

namespace gfx::detail {
namespace {

// The device whose context was last made current on this thread; MakeCurrent compares against it
// to skip needless switches.
thread_local DeviceGL* g_current = nullptr;
// Set only while a device's destructor runs.
DeviceGL* g_destroying = nullptr;

// Float render and sampler states are stored as their bit pattern in a DWORD; this reads the
// pattern back. Example: 0x3F800000 gives 1.0f.
float AsFloat(DWORD v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}
DWORD AsDword(float f) {
  DWORD v;
  std::memcpy(&v, &f, sizeof v);
  return v;
}

// D3DCOLOR is ARGB in a 32-bit value; out is RGBA from 0 to 1. Example: 0x80FF0000 gives (1, 0, 0,
// 0.502).
void ColorToFloats(D3DCOLOR c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Unknown factors become GL_ONE. BLENDFACTOR uses the constant colour set by glBlendColor in
// ApplyRasterState.
GLenum GlBlend(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
      return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
      return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
      return GL_ONE;
  }
}

// ADD and unknown operations become GL_FUNC_ADD.
GLenum GlBlendOp(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
      return GL_MIN;
    case D3DBLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

// ALWAYS and every unknown value become GL_ALWAYS.
GLenum GlCompare(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER:
      return GL_NEVER;
    case D3DCMP_LESS:
      return GL_LESS;
    case D3DCMP_EQUAL:
      return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
      return GL_LEQUAL;
    case D3DCMP_GREATER:
      return GL_GREATER;
    case D3DCMP_NOTEQUAL:
      return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

// D3D's INCRSAT and DECRSAT clamp, like GL_INCR and GL_DECR; the plain D3D INCR and DECR wrap, so
// they map to the _WRAP operations.
GLenum GlStencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO:
      return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
      return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
      return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
      return GL_DECR;
    case D3DSTENCILOP_INVERT:
      return GL_INVERT;
    case D3DSTENCILOP_INCR:
      return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

// WRAP and unknown modes repeat. BORDER samples the border colour that ApplySamplers sets on each
// sampler.
GLenum GlAddress(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
      return GL_MIRROR_CLAMP_TO_EDGE;
    default:
      return GL_REPEAT;
  }
}

// The winding OpenGL sees for a triangle that is clockwise on the screen,
// with the picture's first row on top (GL_UPPER_LEFT clip origin).
constexpr GLenum kScreenClockwise = GL_CW;

// Auto depth formats accepted by ApplyPresentation; CreateBackBuffer gives a 24-bit depth with
// 8-bit stencil whichever one is named.
bool IsDepthFormat(D3DFORMAT f) {
  return f == D3DFMT_D16 || f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D32 || f == D3DFMT_D15S1 ||
         f == D3DFMT_D16_LOCKABLE;
}

// Accepted back buffer formats. The colour storage is RGBA8 for all of them, and the format only
// decides whether ReadBackBuffer keeps alpha.
bool IsBackBufferFormat(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
         f == D3DFMT_A1R5G5B5;
}

D3DMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

// Returns 0 after printing the log and source, so callers test for 0; a failed shader object is
// deleted here.
GLuint CompileShader(GLenum type, const std::string& source) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "gfx: fixed-function shader does not compile:\n%s\n%s\n", log, text);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// ---- creation and teardown --------------------------------------------------------------
DeviceGL::DeviceGL(std::unique_ptr<GLContext> context) : context_(std::move(context)) {
  // Records this device as current on the constructing thread, so InitGL's GL calls go to whatever
  // context is current without a switch.
  g_current = this;
}

// Order matters: GL objects come first, then the back buffer from the presentation parameters,
// then the default states, whose viewport needs the back buffer size. On any failure the device is
// released and *out stays null.
HRESULT DeviceGL::Create(std::unique_ptr<GLContext> context, D3DPRESENT_PARAMETERS* params, DeviceGL** out) {
  if (!context || !params || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  auto* device = new DeviceGL(std::move(context));
  if (!device->InitGL()) {
    device->Release();
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT hr = device->ApplyPresentation(params);
  if (FAILED(hr)) {
    device->Release();
    return hr;
  }
  device->ResetStates();
  *out = device;
  return D3D_OK;
}

bool DeviceGL::InitGL() {
  // epoxy reports versions times ten, e.g. 33 for 3.3 and 46 for 4.6.
  if (epoxy_gl_version() < 33) {
    std::fprintf(stderr, "gfx: OpenGL 3.3 is needed, the driver gives %d.%d\n", epoxy_gl_version() / 10,
                 epoxy_gl_version() % 10);
    return false;
  }
  // Clip control is core from 4.5 and an extension before it. Without it the top-left origin and
  // 0..1 depth set below are not available.
  if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
    std::fprintf(stderr, "gfx: the OpenGL driver has no clip control\n");
    return false;
  }
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // One vertex array object stays bound for the device's life; ApplyVertexInput only changes its
  // attribute pointers.
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  // Streaming buffers that DrawPrimitiveUP and DrawIndexedPrimitiveUP append to.
  glGenBuffers(1, &upVertices_);
  glGenBuffers(1, &upIndices_);
  // One sampler object per unit, bound once; ApplySamplers only changes their parameters.
  glGenSamplers(kMaxSamplers, samplers_);
  for (UINT i = 0; i < kMaxSamplers; ++i) glBindSampler(i, samplers_[i]);
  // The anisotropy limit is queried only where anisotropic filtering exists; ApplySamplers and
  // GetDeviceCaps read maxAnisotropy_.
  if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);
  }
  streamsBuffers_ = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage");
  // Byte alignment lets rows of any width, such as a 3-pixel L8 row, upload and read back without
  // padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Flat shading takes its colour from a triangle's first vertex, as Direct3D does.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // Values used when the FVF has no diffuse, specular or normal: white diffuse, black specular and
  // a zero normal. InvalidateGLState sets them again.
  glVertexAttrib4f(kAttribDiffuse, 1, 1, 1, 1);
  glVertexAttrib4f(kAttribSpecular, 0, 0, 0, 0);
  glVertexAttrib3f(kAttribNormal, 0, 0, 0);
  // Any GL error raised during setup fails device creation.
  return glGetError() == GL_NO_ERROR;
}

DeviceGL::~DeviceGL() {
  // The context is made current first so every deletion below reaches this device's objects.
  // Bindings are released before the context is destroyed.
  g_destroying = this;
  MakeCurrent();
  ReleaseBindings();
  for (auto& [key, program] : programs_) glDeleteProgram(program.program);
  glDeleteSamplers(kMaxSamplers, samplers_);
  glDeleteBuffers(1, &upVertices_);
  glDeleteBuffers(1, &upIndices_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteFramebuffers(1, &fbo_);
  glDeleteRenderbuffers(1, &colorBuffer_);
  glDeleteRenderbuffers(1, &depthBuffer_);
  context_.reset();
  // Clears the thread's pointer so a later device cannot skip its own MakeCurrent.
  if (g_current == this) g_current = nullptr;
  g_destroying = nullptr;
}

ULONG DeviceGL::Release() {
  // The device deletes itself when the count reaches zero; the returned count is 0 in that case.
  ULONG refs = --refs_;
  if (refs == 0) delete this;
  return refs;
}

void DeviceGL::MakeCurrent() {
  // Switches contexts only when another device was the last one current on this thread.
  if (g_current != this) {
    context_->MakeCurrent();
    g_current = this;
  }
}

void DeviceGL::ReleaseBindings() {
  // Each slot is emptied before BindRelease runs, so the device never keeps a pointer to a
  // resource the release may have freed.
  for (UINT i = 0; i < kMaxSamplers; ++i) {
    if (textures_[i]) {
      TextureBinding* t = textures_[i];
      textures_[i] = nullptr;
      textureInterfaces_[i] = nullptr;
      t->BindRelease();
    }
  }
  if (stream_.buffer) {
    auto* b = stream_.buffer;
    stream_ = {};
    b->BindRelease();
  }
  if (indices_) {
    auto* b = indices_;
    indices_ = nullptr;
    b->BindRelease();
  }
  // All texture, vertex and key state is marked stale so the next draw rebinds from scratch.
  textureDirty_ = 0xFF;
  vertexDirty_ = true;
  keyDirty_ = true;
}

bool DeviceGL::WindowMinimized() const {
  auto* window = static_cast<SDL_Window*>(context_->Window());
  return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED);
}

// Rejects zero sizes and sizes above the renderbuffer limit. The same size with existing objects
// keeps them; otherwise the storage is reallocated on the existing names.
bool DeviceGL::CreateBackBuffer(UINT width, UINT height) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  if (width == 0 || height == 0 || width > static_cast<UINT>(maxSize) || height > static_cast<UINT>(maxSize))
    return false;
  // Nothing is cleared on this path, so the old contents survive.
  if (fbo_ && width == width_ && height == height_) return true;
  if (!fbo_) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colorBuffer_);
    glGenRenderbuffers(1, &depthBuffer_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
  // Depth and stencil storage is made even when no auto depth was asked for; hasDepth_ gates its
  // use instead.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  // A new back buffer starts black with the far depth.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // These direct GL calls no longer match the cached raster state, so the next draw reapplies all
  // of it.
  raster_.valid = false;
  width_ = width;
  height_ = height;
  return true;
}

HRESULT DeviceGL::ApplyPresentation(D3DPRESENT_PARAMETERS* params) {
  // Works on a copy: the caller's struct and params_ get the adjusted values only when everything
  // succeeds.
  D3DPRESENT_PARAMETERS p = *params;
  auto* window = static_cast<SDL_Window*>(context_->Window());
  if (p.BackBufferCount > 3) return D3DERR_INVALIDCALL;
  // A back buffer count of 0 means 1; more than 3 is refused.
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
  // An unknown format is allowed only when windowed, and becomes X8R8G8B8.
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) {
    if (!p.Windowed) return D3DERR_INVALIDCALL;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
  }
  if (!IsBackBufferFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
  if (window) {
    if (p.Windowed) {
      if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window, 0);
      if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
        int w = 0, h = 0;
        context_->DrawableSize(&w, &h);
        // A zero drawable size still gives a 1-pixel buffer.
        if (p.BackBufferWidth == 0) p.BackBufferWidth = static_cast<UINT>(std::max(w, 1));
        if (p.BackBufferHeight == 0) p.BackBufferHeight = static_cast<UINT>(std::max(h, 1));
      }
    } else {
      // Full screen needs an explicit size, which becomes the display mode; the refresh rate is
      // changed only when one is given.
      if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
      SDL_DisplayMode mode{};
      SDL_GetWindowDisplayMode(window, &mode);
      mode.w = static_cast<int>(p.BackBufferWidth);
      mode.h = static_cast<int>(p.BackBufferHeight);
      if (p.FullScreen_RefreshRateInHz) mode.refresh_rate = static_cast<int>(p.FullScreen_RefreshRateInHz);
      SDL_SetWindowDisplayMode(window, &mode);
      if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
        std::fprintf(stderr, "gfx: cannot switch to full screen: %s\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
      }
    }
    // Only IMMEDIATE turns vsync off; every other interval swaps at interval 1.
    context_->SetSwapInterval(p.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  } else if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
    return D3DERR_INVALIDCALL;
  }
  MakeCurrent();
  if (!CreateBackBuffer(p.BackBufferWidth, p.BackBufferHeight)) return D3DERR_OUTOFVIDEOMEMORY;
  // Depth tests, depth writes, stencil and depth clears are all gated on this flag.
  hasDepth_ = p.EnableAutoDepthStencil != FALSE;
  params_ = p;
  *params = p;
  return D3D_OK;
}

void DeviceGL::ResetStates() {
  // Float states are stored as bit patterns, so 1.0f is kept as its DWORD form.
  static const DWORD kFloatOne = AsDword(1.0f);
  std::fill(std::begin(rs_), std::end(rs_), 0);
  // Depth testing starts on only when an auto depth buffer was requested.
  rs_[D3DRS_ZENABLE] = hasDepth_ ? D3DZB_TRUE : D3DZB_FALSE;
  rs_[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs_[D3DRS_ZWRITEENABLE] = TRUE;
  rs_[D3DRS_LASTPIXEL] = TRUE;
  rs_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs_[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs_[D3DRS_FOGEND] = kFloatOne;
  rs_[D3DRS_FOGDENSITY] = kFloatOne;
  rs_[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs_[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs_[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs_[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs_[D3DRS_STENCILMASK] = 0xFFFFFFFF;
  rs_[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs_[D3DRS_CLIPPING] = TRUE;
  rs_[D3DRS_LIGHTING] = TRUE;
  rs_[D3DRS_COLORVERTEX] = TRUE;
  rs_[D3DRS_LOCALVIEWER] = TRUE;
  rs_[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs_[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs_[D3DRS_POINTSIZE] = kFloatOne;
  rs_[D3DRS_POINTSIZE_MIN] = kFloatOne;
  rs_[D3DRS_POINTSIZE_MAX] = AsDword(64.0f);
  rs_[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs_[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs_[D3DRS_COLORWRITEENABLE] = 0xF;
  rs_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs_[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  rs_[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs_[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  rs_[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  // Stage 0 modulates texture colour with the current colour and takes alpha from the texture;
  // every later stage starts disabled, which ends the stage chain in ComputeKey.
  for (UINT s = 0; s < kMaxTextureStages; ++s) {
    std::fill(std::begin(tss_[s]), std::end(tss_[s]), 0);
    tss_[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    tss_[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    tss_[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
    tss_[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    tss_[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    tss_[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    tss_[s][D3DTSS_TEXCOORDINDEX] = s;
    tss_[s][D3DTSS_COLORARG0] = D3DTA_CURRENT;
    tss_[s][D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    tss_[s][D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  for (UINT s = 0; s < kMaxSamplers; ++s) {
    std::fill(std::begin(samp_[s]), std::end(samp_[s]), 0);
    samp_[s][D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    samp_[s][D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    samp_[s][D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    samp_[s][D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    samp_[s][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    samp_[s][D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    samp_[s][D3DSAMP_MAXANISOTROPY] = 1;
  }
  // World, view, projection and all texture matrices start as identity.
  world_ = view_ = proj_ = Identity();
  for (auto& m : texMatrix_) m = Identity();
  material_ = {};
  lights_.clear();
  ReleaseBindings();
  fvf_ = 0;
  // Covers the whole back buffer, which is why this has to run after CreateBackBuffer.
  viewport_ = {0, 0, width_, height_, 0.0f, 1.0f};
  scissor_ = {0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
  inScene_ = false;
  keyDirty_ = rasterDirty_ = vertexDirty_ = true;
  samplerDirty_ = textureDirty_ = 0xFF;
  // Generations are bumped, not reset, so every cached program sees a difference and uploads all
  // its uniforms again.
  ++transformGen_, ++texMatrixGen_, ++viewportGen_, ++lightGen_, ++materialGen_, ++miscGen_;
}

// ---- presentation -----------------------------------------------------------------------
HRESULT DeviceGL::TestCooperativeLevel() {
  // Only a full-screen window can be lost: minimising it loses the device, and restoring it leaves
  // D3DERR_DEVICENOTRESET until Reset is called.
  if (context_->Window() && !params_.Windowed) {
    if (WindowMinimized()) {
      loss_ = Loss::kLost;
    } else if (loss_ == Loss::kLost) {
      loss_ = Loss::kNotReset;
    }
  }
  switch (loss_) {
    case Loss::kLost:
      return D3DERR_DEVICELOST;
    case Loss::kNotReset:
      return D3DERR_DEVICENOTRESET;
    default:
      return D3D_OK;
  }
}

HRESULT DeviceGL::Reset(D3DPRESENT_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  // A full-screen device cannot be reset while its window is minimised.
  if (context_->Window() && !params->Windowed && WindowMinimized()) return D3DERR_DEVICELOST;
  MakeCurrent();
  HRESULT hr = ApplyPresentation(params);
  if (FAILED(hr)) return hr;
  // A reset returns all states and bindings to their defaults.
  ResetStates();
  loss_ = Loss::kNone;
  // The GL-side caches are rebuilt from known bindings so later draws do not trust stale ones.
  InvalidateGLState();
  return D3D_OK;
}

HRESULT DeviceGL::Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirty) {
  // Only whole-buffer presents to the device's own window are supported.
  if (source || dest || overrideWindow || dirty) return D3DERR_INVALIDCALL;
  if (FAILED(TestCooperativeLevel())) return D3DERR_DEVICELOST;
  MakeCurrent();
  if (context_->Window()) {
    int w = 0, h = 0;
    context_->DrawableSize(&w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The blit is clipped by the scissor test, so it is turned off and the raster cache marked
    // stale for the next draw.
    glDisable(GL_SCISSOR_TEST);
    raster_.valid = false;
    // Our rows are top first; the window's are bottom first.
    GLenum filter =
        (static_cast<UINT>(w) == width_ && static_cast<UINT>(h) == height_) ? GL_NEAREST : GL_LINEAR;
    // The destination rectangle runs from y = h down to 0, which flips the picture vertically.
    glBlitFramebuffer(0, 0, static_cast<GLint>(width_), static_cast<GLint>(height_), 0, h, w, 0,
                      GL_COLOR_BUFFER_BIT, filter);
    context_->Swap();
    // Rebinds the back buffer so later draws and clears go into it, not the window.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  } else {
    // Without a window nothing is shown; the flush only submits the queued work.
    glFlush();
  }
  return D3D_OK;
}

HRESULT DeviceGL::ReadBackBuffer(std::vector<D3DCOLOR>* pixels, UINT* width, UINT* height) {
  if (!pixels) return D3DERR_INVALIDCALL;
  MakeCurrent();
  pixels->resize(static_cast<size_t>(width_) * height_);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  // BGRA with 8_8_8_8_REV gives each pixel as one ARGB number, the layout of D3DCOLOR, with rows
  // in the buffer's top-first order.
  glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, pixels->data());
  bool hasAlpha = params_.BackBufferFormat == D3DFMT_A8R8G8B8 || params_.BackBufferFormat == D3DFMT_A1R5G5B5;
  // Formats without alpha report it as opaque. Example: 0x00336699 becomes 0xFF336699.
  if (!hasAlpha) {
    for (auto& p : *pixels) p |= 0xFF000000u;
  }
  if (width) *width = width_;
  if (height) *height = height_;
  return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

HRESULT DeviceGL::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  MakeCurrent();
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  *caps = {};
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->AdapterOrdinal = 0;
  caps->MaxTextureWidth = caps->MaxTextureHeight = static_cast<DWORD>(maxTexture);
  caps->MaxAnisotropy = static_cast<DWORD>(maxAnisotropy_);
  caps->MaxActiveLights = kShaderLights;
  caps->MaxTextureBlendStages = kMaxTextureStages;
  caps->MaxSimultaneousTextures = kMaxSamplers;
  caps->MaxPrimitiveCount = 0xFFFFFF;
  caps->MaxVertexIndex = 0xFFFFFF;
  // SetStreamSource accepts stream 0 only, hence one stream.
  caps->MaxStreams = 1;
  return D3D_OK;
}

// ---- resources --------------------------------------------------------------------------
namespace {

// A new resource to its caller, or D3DERR_OUTOFVIDEOMEMORY when its GL
// storage could not be made.
template <class Made, class Interface>
HRESULT HandOut(Made* made, Interface** out) {
  // Resources whose GL storage failed are released here, so the caller never receives a half-made
  // object.
  if (!made->Storage().Valid()) {
    made->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *out = made;
  return D3D_OK;
}

}  // namespace

HRESULT DeviceGL::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, void** shared) {
  if (!texture || shared || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  // Formats that DescribeFormat does not support are refused before any GL work.
  if (!DescribeFormat(format).supported) return D3DERR_INVALIDCALL;
  MakeCurrent();
  return HandOut(new TextureGL(this, width, height, levels, usage, format, pool), texture);
}

HRESULT DeviceGL::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** texture, void** shared) {
  if (!texture || shared || edge == 0) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!DescribeFormat(format).supported) return D3DERR_INVALIDCALL;
  MakeCurrent();
  return HandOut(new CubeTextureGL(this, edge, levels, usage, format, pool), texture);
}

HRESULT DeviceGL::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, void** shared) {
  if (!buffer || shared || length == 0) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  // With an FVF the buffer must hold at least one vertex.
  if (fvf && length < FvfVertexSize(fvf)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  return HandOut(new VertexBufferGL(this, length, usage, fvf, pool), buffer);
}

HRESULT DeviceGL::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, void** shared) {
  if (!buffer || shared || length == 0) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  // Only 16-bit and 32-bit indices are accepted.
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  MakeCurrent();
  return HandOut(new IndexBufferGL(this, length, usage, format, pool), buffer);
}

// ---- scene and clear --------------------------------------------------------------------
HRESULT DeviceGL::BeginScene() {
  // Only tracks nesting; a second BeginScene without EndScene is refused.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT DeviceGL::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT DeviceGL::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                        DWORD stencil) {
  // rects is required when count is non-zero, and at least one target flag must be set.
  if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
    return D3DERR_INVALIDCALL;
  // Depth and stencil can only be cleared when auto depth was requested.
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !hasDepth_) return D3DERR_INVALIDCALL;
  MakeCurrent();
  BindBackBuffer();
  GLbitfield bits = 0;
  if (flags & D3DCLEAR_TARGET) {
    float c[4];
    ColorToFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    // Clears ignore the current write masks, so they are opened here; the raster cache is marked
    // stale right after so the next draw puts the masks back.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    // Depth is clamped to 0..1, and only the low byte of the stencil value is used.
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glDepthMask(GL_TRUE);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    glStencilMask(0xFF);
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  raster_.valid = false;
  // Clears stay inside the viewport (and the scissor rectangle when on).
  LONG left = static_cast<LONG>(viewport_.X), top = static_cast<LONG>(viewport_.Y);
  LONG right = left + static_cast<LONG>(viewport_.Width), bottom = top + static_cast<LONG>(viewport_.Height);
  if (rs_[D3DRS_SCISSORTESTENABLE]) {
    left = std::max(left, scissor_.left), top = std::max(top, scissor_.top);
    right = std::min(right, scissor_.right), bottom = std::min(bottom, scissor_.bottom);
  }
  // Clearing one rectangle at a time uses the scissor box. D3D coordinates go straight into
  // glScissor because row 0 of the buffer is the picture's top row here.
  glEnable(GL_SCISSOR_TEST);
  // Each rectangle is cut to the allowed box first and skipped when nothing is left. Example: a
  // 640x480 viewport cuts (600,400)-(700,500) to (600,400)-(640,480).
  auto clearBox = [&](LONG l, LONG t, LONG r, LONG b) {
    l = std::max(l, left), t = std::max(t, top), r = std::min(r, right), b = std::min(b, bottom);
    if (r <= l || b <= t) return;
    glScissor(l, t, r - l, b - t);
    glClear(bits);
  };
  if (count == 0) {
    clearBox(left, top, right, bottom);
  } else {
    for (DWORD i = 0; i < count; ++i) clearBox(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
  }
  return D3D_OK;
}

// Drops cached bindings that name this buffer, so a buffer that later gets the same GL name is
// bound again instead of being taken as already bound.
void DeviceGL::ForgetBuffer(GLuint name) {
  if (boundArrayBuffer_ == name) boundArrayBuffer_ = 0;
  if (boundElementBuffer_ == name) boundElementBuffer_ = 0;
  if (vertexInput_.buffer == name) {
    vertexInput_ = {};
    vertexDirty_ = true;
  }
}

// Same for textures: the stage is marked dirty so ApplyTextures binds it again.
void DeviceGL::ForgetTexture(GLuint name) {
  for (UINT i = 0; i < kMaxSamplers; ++i) {
    if (boundTextures_[i].name == name) {
      boundTextures_[i] = {};
      textureDirty_ |= 1u << i;
    }
  }
}

void DeviceGL::BindBackBuffer() {
  MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// Rebinds the objects the device keeps bound for its life and forgets every cached binding,
// program and vertex layout, so the next draw reapplies all of them.
void DeviceGL::InvalidateGLState() {
  MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glBindVertexArray(vao_);
  for (UINT i = 0; i < kMaxSamplers; ++i) glBindSampler(i, samplers_[i]);
  glVertexAttrib4f(kAttribDiffuse, 1, 1, 1, 1);
  glVertexAttrib4f(kAttribSpecular, 0, 0, 0, 0);
  glVertexAttrib3f(kAttribNormal, 0, 0, 0);
  raster_.valid = false;
  boundProgram_ = 0;
  glUseProgram(0);
  boundArrayBuffer_ = boundElementBuffer_ = 0;
  vertexInput_ = {};
  vertexDirty_ = true;
  for (auto& b : boundTextures_) b = {};
  for (UINT i = 0; i < kMaxSamplers; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  }
  textureDirty_ = 0xFF;
  samplerDirty_ = 0xFF;
}

// ---- states -----------------------------------------------------------------------------
HRESULT DeviceGL::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  // Each change bumps a generation so UploadUniforms resends only what moved.
  if (state == D3DTS_WORLD) {
    world_ = *matrix;
    ++transformGen_;
  } else if (state == D3DTS_VIEW) {
    view_ = *matrix;
    ++transformGen_;
    ++lightGen_;  // lights are kept in view space
  } else if (state == D3DTS_PROJECTION) {
    proj_ = *matrix;
    ++transformGen_;
  } else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
    // Texture matrices have their own generation because they are uploaded as a separate block of
    // eight.
    texMatrix_[state - D3DTS_TEXTURE0] = *matrix;
    ++texMatrixGen_;
  } else if (state > D3DTS_WORLD && state < D3DTS_WORLDMATRIX(256)) {
    return D3D_OK;  // vertex blending matrices: not used by the fixed-function emulation
  } else {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT DeviceGL::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  // Unlike SetTransform, the blend matrices other than world 0 cannot be read back.
  if (state == D3DTS_WORLD) {
    *matrix = world_;
  } else if (state == D3DTS_VIEW) {
    *matrix = view_;
  } else if (state == D3DTS_PROJECTION) {
    *matrix = proj_;
  } else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
    *matrix = texMatrix_[state - D3DTS_TEXTURE0];
  } else {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT DeviceGL::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  D3DXMATRIX current;
  HRESULT hr = GetTransform(state, &current);
  if (FAILED(hr)) return hr;
  // The given matrix goes first in D3D's row-vector order. Example: with view V set, passing T
  // stores T * V.
  D3DXMATRIX product = D3DXMATRIX(*matrix) * current;
  return SetTransform(state, &product);
}

HRESULT DeviceGL::SetViewport(const D3DVIEWPORT9* viewport) {
  // The viewport must fit the back buffer, with sums taken in 64 bits. Example: on 800x600, X=700
  // with Width=200 reaches 900 and is refused. Depth must satisfy 0 <= MinZ <= MaxZ <= 1.
  if (!viewport || viewport->Width == 0 || viewport->Height == 0 ||
      static_cast<uint64_t>(viewport->X) + viewport->Width > width_ ||
      static_cast<uint64_t>(viewport->Y) + viewport->Height > height_ || viewport->MinZ < 0.0f ||
      viewport->MaxZ > 1.0f || viewport->MinZ > viewport->MaxZ)
    return D3DERR_INVALIDCALL;
  viewport_ = *viewport;
  ++viewportGen_;
  rasterDirty_ = true;
  return D3D_OK;
}

HRESULT DeviceGL::GetViewport(D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

HRESULT DeviceGL::SetMaterial(const D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  material_ = *material;
  ++materialGen_;
  return D3D_OK;
}

HRESULT DeviceGL::GetMaterial(D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  *material = material_;
  return D3D_OK;
}

HRESULT DeviceGL::SetLight(DWORD index, const D3DLIGHT9* light) {
  // The index is capped at 4096, the type must be point, spot or directional, and the range must
  // not be negative.
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL || light->Range < 0.0f ||
      index >= 4096)
    return D3DERR_INVALIDCALL;
  // The light list grows to the highest index set; the slots in between stay unset.
  if (index >= lights_.size()) lights_.resize(index + 1);
  lights_[index].light = *light;
  lights_[index].set = true;
  ++lightGen_;
  return D3D_OK;
}

HRESULT DeviceGL::GetLight(DWORD index, D3DLIGHT9* light) {
  if (!light || index >= lights_.size() || !lights_[index].set) return D3DERR_INVALIDCALL;
  *light = lights_[index].light;
  return D3D_OK;
}

HRESULT DeviceGL::LightEnable(DWORD index, BOOL enable) {
  // Disabling a light that was never set is a no-op and does not grow the list.
  if (index >= 4096) return D3DERR_INVALIDCALL;
  if (index >= lights_.size()) {
    if (!enable) return D3D_OK;
    lights_.resize(index + 1);
  }
  LightSlot& slot = lights_[index];
  if (!slot.set) {
    if (!enable) return D3D_OK;
    // Direct3D's default light: white, directional, along +z.
    slot.light = {};
    slot.light.Type = D3DLIGHT_DIRECTIONAL;
    slot.light.Diffuse = {1, 1, 1, 0};
    slot.light.Direction = {0, 0, 1};
    slot.set = true;
  }
  // Generations move only on a real change, so repeated enables do not trigger light uploads.
  if (slot.enabled != (enable != FALSE)) {
    slot.enabled = enable != FALSE;
    ++lightGen_;
  }
  return D3D_OK;
}

HRESULT DeviceGL::GetLightEnable(DWORD index, BOOL* enable) {
  if (!enable || index >= lights_.size() || !lights_[index].set) return D3DERR_INVALIDCALL;
  *enable = lights_[index].enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT DeviceGL::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
  // Repeated values return at once, so redundant calls mark nothing dirty.
  if (rs_[state] == value) return D3D_OK;
  rs_[state] = value;
  // Each state goes to whichever cache depends on it: uniforms (by generation), the shader key,
  // or, for every other state, the raster state.
  switch (state) {
    case D3DRS_AMBIENT:
      ++materialGen_;
      break;
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_ALPHAREF:
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
      ++miscGen_;
      break;
    case D3DRS_LIGHTING:
    case D3DRS_SPECULARENABLE:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_SHADEMODE:
      keyDirty_ = true;
      break;
    default:
      rasterDirty_ = true;
      break;
  }
  return D3D_OK;
}

HRESULT DeviceGL::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value || state >= kRenderStateCount) return D3DERR_INVALIDCALL;
  *value = rs_[state];
  return D3D_OK;
}

HRESULT DeviceGL::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= kMaxSamplers) return D3DERR_INVALIDCALL;
  TextureBinding* binding = nullptr;
  if (texture) {
    // Only the device's own texture classes can be bound; any other interface is an invalid call.
    binding = dynamic_cast<TextureBinding*>(texture);
    if (!binding) return D3DERR_INVALIDCALL;
  }
  if (binding == textures_[stage]) return D3D_OK;
  // The new texture is referenced before the old one is released; binding the same texture again
  // already returned above.
  if (binding) binding->BindAddRef();
  TextureBinding* old = textures_[stage];
  GLenum oldTarget = old ? old->GlTarget() : 0;
  textures_[stage] = binding;
  textureInterfaces_[stage] = texture;
  if (old) old->BindRelease();
  textureDirty_ |= 1u << stage;
  // The shader key records each stage's texture kind, so unbinding, binding first time, or
  // changing between 2D and cube rebuilds it, while swapping for another texture of the same kind
  // only rebinds.
  if (!binding || binding->GlTarget() != oldTarget) keyDirty_ = true;
  if (!old) keyDirty_ = true;
  return D3D_OK;
}

HRESULT DeviceGL::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (!texture || stage >= kMaxSamplers) return D3DERR_INVALIDCALL;
  *texture = textureInterfaces_[stage];
  // The caller gets its own reference, as COM getters do.
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT DeviceGL::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= kMaxTextureStages || type >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
  if (tss_[stage][type] == value) return D3D_OK;
  tss_[stage][type] = value;
  // The per-stage constant is only a uniform; every other stage state changes the generated
  // shader.
  if (type == D3DTSS_CONSTANT) {
    ++miscGen_;
  } else {
    keyDirty_ = true;
  }
  return D3D_OK;
}

HRESULT DeviceGL::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (!value || stage >= kMaxTextureStages || type >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
  *value = tss_[stage][type];
  return D3D_OK;
}

HRESULT DeviceGL::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (sampler >= kMaxSamplers || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
  if (samp_[sampler][type] == value) return D3D_OK;
  samp_[sampler][type] = value;
  // One dirty bit per sampler, so ApplySamplers rewrites only the samplers that changed.
  samplerDirty_ |= 1u << sampler;
  return D3D_OK;
}

HRESULT DeviceGL::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (!value || sampler >= kMaxSamplers || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
  *value = samp_[sampler][type];
  return D3D_OK;
}

HRESULT DeviceGL::SetScissorRect(const RECT* rect) {
  // Inverted rectangles are refused; empty ones are allowed and clip everything.
  if (!rect || rect->right < rect->left || rect->bottom < rect->top) return D3DERR_INVALIDCALL;
  scissor_ = *rect;
  rasterDirty_ = true;
  return D3D_OK;
}

HRESULT DeviceGL::GetScissorRect(RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  *rect = scissor_;
  return D3D_OK;
}

HRESULT DeviceGL::SetFVF(DWORD fvf) {
  if (fvf_ == fvf) return D3D_OK;
  fvf_ = fvf;
  // The FVF changes both the shader key and the vertex attribute layout.
  keyDirty_ = true;
  vertexDirty_ = true;
  return D3D_OK;
}

HRESULT DeviceGL::GetFVF(DWORD* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = fvf_;
  return D3D_OK;
}

HRESULT DeviceGL::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;
  VertexBufferGL* vb = nullptr;
  if (buffer) {
    vb = dynamic_cast<VertexBufferGL*>(buffer);
    if (!vb) return D3DERR_INVALIDCALL;
    // The new buffer is referenced before the old one is released, so setting the same buffer
    // again cannot free it in between.
    vb->BindAddRef();
  }
  VertexBufferGL* old = stream_.buffer;
  stream_ = {vb, offset, stride};
  if (old) old->BindRelease();
  vertexDirty_ = true;
  return D3D_OK;
}

HRESULT DeviceGL::SetIndices(IDirect3DIndexBuffer9* buffer) {
  IndexBufferGL* ib = nullptr;
  if (buffer) {
    ib = dynamic_cast<IndexBufferGL*>(buffer);
    if (!ib) return D3DERR_INVALIDCALL;
    // Same order as SetStreamSource, for the same reason.
    ib->BindAddRef();
  }
  IndexBufferGL* old = indices_;
  indices_ = ib;
  if (old) old->BindRelease();
  return D3D_OK;
}

// ---- drawing ----------------------------------------------------------------------------
void DeviceGL::ApplyRasterState() {
  // Builds the complete desired raster state from the render states, then issues GL calls only for
  // fields that differ from the last applied copy; when that copy is invalid, every field is sent.
  Raster r{};
  r.valid = true;
  // Depth testing and writing also need auto depth, so a device without it never uses the depth
  // buffer.
  r.depthTest = hasDepth_ && rs_[D3DRS_ZENABLE] != D3DZB_FALSE;
  r.depthFunc = GlCompare(rs_[D3DRS_ZFUNC]);
  r.depthWrite = hasDepth_ && rs_[D3DRS_ZWRITEENABLE] != FALSE;
  r.blend = rs_[D3DRS_ALPHABLENDENABLE] != FALSE;
  DWORD src = rs_[D3DRS_SRCBLEND], dst = rs_[D3DRS_DESTBLEND];
  // The BOTH shorthands set both factors and override DESTBLEND.
  if (src == D3DBLEND_BOTHSRCALPHA) src = D3DBLEND_SRCALPHA, dst = D3DBLEND_INVSRCALPHA;
  if (src == D3DBLEND_BOTHINVSRCALPHA) src = D3DBLEND_INVSRCALPHA, dst = D3DBLEND_SRCALPHA;
  r.blendSrc = GlBlend(src);
  r.blendDst = GlBlend(dst);
  r.blendEq = GlBlendOp(rs_[D3DRS_BLENDOP]);
  // Without separate alpha blending, alpha uses the colour factors and equation.
  if (rs_[D3DRS_SEPARATEALPHABLENDENABLE]) {
    r.blendSrcAlpha = GlBlend(rs_[D3DRS_SRCBLENDALPHA]);
    r.blendDstAlpha = GlBlend(rs_[D3DRS_DESTBLENDALPHA]);
    r.blendEqAlpha = GlBlendOp(rs_[D3DRS_BLENDOPALPHA]);
  } else {
    r.blendSrcAlpha = r.blendSrc, r.blendDstAlpha = r.blendDst, r.blendEqAlpha = r.blendEq;
  }
  r.blendFactor = rs_[D3DRS_BLENDFACTOR];
  // D3DCULL_NONE and unknown modes turn culling off.
  r.cull = rs_[D3DRS_CULLMODE] == D3DCULL_CW || rs_[D3DRS_CULLMODE] == D3DCULL_CCW;
  // The face that stays: clockwise ones when counter-clockwise ones are culled.
  GLenum other = kScreenClockwise == GL_CW ? GL_CCW : GL_CW;
  // GL culls back faces, so the front face is set to the winding that must stay: clockwise when
  // counter-clockwise faces are culled, and the other way round.
  r.cullFace = rs_[D3DRS_CULLMODE] == D3DCULL_CW ? other : kScreenClockwise;
  r.polygonMode = rs_[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                  : rs_[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                             : GL_FILL;
  // Bits 0 to 3 enable red, green, blue and alpha writes.
  r.colorMask = rs_[D3DRS_COLORWRITEENABLE] & 0xF;
  r.scissor = rs_[D3DRS_SCISSORTESTENABLE] != FALSE;
  r.scissorBox[0] = scissor_.left, r.scissorBox[1] = scissor_.top;
  r.scissorBox[2] = scissor_.right - scissor_.left, r.scissorBox[3] = scissor_.bottom - scissor_.top;
  r.stencil = hasDepth_ && rs_[D3DRS_STENCILENABLE] != FALSE;
  r.stencilFunc = GlCompare(rs_[D3DRS_STENCILFUNC]);
  r.stencilRef = static_cast<GLint>(rs_[D3DRS_STENCILREF]);
  r.stencilMask = rs_[D3DRS_STENCILMASK];
  r.stencilWriteMask = rs_[D3DRS_STENCILWRITEMASK];
  r.stencilFail = GlStencilOp(rs_[D3DRS_STENCILFAIL]);
  r.stencilZFail = GlStencilOp(rs_[D3DRS_STENCILZFAIL]);
  r.stencilPass = GlStencilOp(rs_[D3DRS_STENCILPASS]);
  r.offsetFactor = AsFloat(rs_[D3DRS_SLOPESCALEDEPTHBIAS]);
  // Depth bias is given as a fraction of the depth range; multiplying by 2^24 turns it into units
  // of a 24-bit buffer. Example: 0.0001 becomes about 1678 units.
  r.offsetUnits = AsFloat(rs_[D3DRS_DEPTHBIAS]) * 16777216.0f;
  r.polygonOffset = r.offsetFactor != 0.0f || r.offsetUnits != 0.0f;
  r.viewport[0] = static_cast<GLint>(viewport_.X), r.viewport[1] = static_cast<GLint>(viewport_.Y);
  r.viewport[2] = static_cast<GLint>(viewport_.Width), r.viewport[3] = static_cast<GLint>(viewport_.Height);
  r.depthRange[0] = viewport_.MinZ, r.depthRange[1] = viewport_.MaxZ;

  const Raster& o = raster_;
  const bool all = !o.valid;
  auto toggle = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
  if (all || o.depthTest != r.depthTest) toggle(GL_DEPTH_TEST, r.depthTest);
  if (all || o.depthFunc != r.depthFunc) glDepthFunc(r.depthFunc);
  if (all || o.depthWrite != r.depthWrite) glDepthMask(r.depthWrite ? GL_TRUE : GL_FALSE);
  if (all || o.blend != r.blend) toggle(GL_BLEND, r.blend);
  if (all || o.blendSrc != r.blendSrc || o.blendDst != r.blendDst || o.blendSrcAlpha != r.blendSrcAlpha ||
      o.blendDstAlpha != r.blendDstAlpha)
    glBlendFuncSeparate(r.blendSrc, r.blendDst, r.blendSrcAlpha, r.blendDstAlpha);
  if (all || o.blendEq != r.blendEq || o.blendEqAlpha != r.blendEqAlpha)
    glBlendEquationSeparate(r.blendEq, r.blendEqAlpha);
  if (all || o.blendFactor != r.blendFactor) {
    float c[4];
    ColorToFloats(r.blendFactor, c);
    glBlendColor(c[0], c[1], c[2], c[3]);
  }
  if (all || o.cull != r.cull) toggle(GL_CULL_FACE, r.cull);
  if (all || o.cullFace != r.cullFace) {
    glCullFace(GL_BACK);
    glFrontFace(r.cullFace);
  }
  if (all || o.polygonMode != r.polygonMode) glPolygonMode(GL_FRONT_AND_BACK, r.polygonMode);
  if (all || o.colorMask != r.colorMask)
    glColorMask(r.colorMask & 1, (r.colorMask >> 1) & 1, (r.colorMask >> 2) & 1, (r.colorMask >> 3) & 1);
  if (all || o.scissor != r.scissor) toggle(GL_SCISSOR_TEST, r.scissor);
  if (all || std::memcmp(o.scissorBox, r.scissorBox, sizeof r.scissorBox) != 0)
    glScissor(r.scissorBox[0], r.scissorBox[1], std::max(0, r.scissorBox[2]), std::max(0, r.scissorBox[3]));
  if (all || o.stencil != r.stencil) toggle(GL_STENCIL_TEST, r.stencil);
  if (all || o.stencilFunc != r.stencilFunc || o.stencilRef != r.stencilRef || o.stencilMask != r.stencilMask)
    glStencilFunc(r.stencilFunc, r.stencilRef, r.stencilMask);
  if (all || o.stencilFail != r.stencilFail || o.stencilZFail != r.stencilZFail ||
      o.stencilPass != r.stencilPass)
    glStencilOp(r.stencilFail, r.stencilZFail, r.stencilPass);
  if (all || o.stencilWriteMask != r.stencilWriteMask) glStencilMask(r.stencilWriteMask);
  if (all || o.polygonOffset != r.polygonOffset) {
    toggle(GL_POLYGON_OFFSET_FILL, r.polygonOffset);
    toggle(GL_POLYGON_OFFSET_LINE, r.polygonOffset);
  }
  if (all || o.offsetFactor != r.offsetFactor || o.offsetUnits != r.offsetUnits)
    glPolygonOffset(r.offsetFactor, r.offsetUnits);
  if (all || std::memcmp(o.viewport, r.viewport, sizeof r.viewport) != 0)
    glViewport(r.viewport[0], r.viewport[1], r.viewport[2], r.viewport[3]);
  if (all || o.depthRange[0] != r.depthRange[0] || o.depthRange[1] != r.depthRange[1])
    glDepthRange(r.depthRange[0], r.depthRange[1]);
  // The applied copy becomes the reference for the next diff.
  raster_ = r;
  rasterDirty_ = false;
}

void DeviceGL::ApplySamplers() {
  for (UINT s = 0; s < kMaxSamplers; ++s) {
    if (!(samplerDirty_ & (1u << s))) continue;
    const DWORD* st = samp_[s];
    GLuint sampler = samplers_[s];
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GlAddress(st[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GlAddress(st[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GlAddress(st[D3DSAMP_ADDRESSW]));
    float border[4];
    ColorToFloats(st[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    DWORD mag = st[D3DSAMP_MAGFILTER], min = st[D3DSAMP_MINFILTER], mip = st[D3DSAMP_MIPFILTER];
    // POINT and NONE sample nearest, and every other magnification filter is linear.
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        (mag == D3DTEXF_POINT || mag == D3DTEXF_NONE) ? GL_NEAREST : GL_LINEAR);
    // The minification and mip filters combine into one GL mode. Example: MIN=LINEAR with
    // MIP=POINT gives GL_LINEAR_MIPMAP_NEAREST, and MIP=NONE gives plain GL_LINEAR, which samples
    // only the base level.
    bool linear = !(min == D3DTEXF_POINT || min == D3DTEXF_NONE);
    GLenum minFilter = linear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT) minFilter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip >= D3DTEXF_LINEAR) minFilter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    // Anisotropy is set only where it exists. It is 1 unless a filter asks for anisotropic, and
    // the state is clamped to the driver's limit.
    if (maxAnisotropy_ > 1.0f) {
      float aniso = 1.0f;
      if (min == D3DTEXF_ANISOTROPIC || mag == D3DTEXF_ANISOTROPIC)
        aniso = std::clamp(static_cast<float>(st[D3DSAMP_MAXANISOTROPY]), 1.0f, maxAnisotropy_);
      glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso);
    }
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(st[D3DSAMP_MIPMAPLODBIAS]));
    // MAXMIPLEVEL is the most detailed level allowed, which GL expresses as a minimum LOD.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(st[D3DSAMP_MAXMIPLEVEL]));
  }
  samplerDirty_ = 0;
}

void DeviceGL::ApplyTextures() {
  for (UINT s = 0; s < kMaxSamplers; ++s) {
    if (!(textureDirty_ & (1u << s))) continue;
    GLenum target = textures_[s] ? textures_[s]->GlTarget() : 0;
    GLuint name = textures_[s] ? textures_[s]->GlName() : 0;
    BoundTexture& b = boundTextures_[s];
    // Stages whose binding already matches are skipped without a GL call.
    if (b.target == target && b.name == name) continue;
    glActiveTexture(GL_TEXTURE0 + s);
    // When the kind changes between 2D and cube, the old target is unbound so the unit does not
    // keep both textures bound.
    if (b.target && b.target != target) glBindTexture(b.target, 0);
    if (target) glBindTexture(target, name);
    b = {target, name};
  }
  textureDirty_ = 0;
}

bool DeviceGL::ApplyVertexInput(GLuint buffer, size_t baseOffset, UINT stride) {
  // Nothing is redone while buffer, offset, stride and FVF match the last layout and nothing
  // marked it dirty.
  if (!vertexDirty_ && vertexInput_.buffer == buffer && vertexInput_.offset == baseOffset &&
      vertexInput_.stride == stride && vertexInput_.fvf == fvf_)
    return true;
  if (boundArrayBuffer_ != buffer) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    boundArrayBuffer_ = buffer;
  }
  // With a buffer bound, GL reads attribute pointers as byte offsets into it, starting at
  // baseOffset.
  auto pointer = [baseOffset](size_t offset) { return reinterpret_cast<const void*>(baseOffset + offset); };
  // Offsets follow the FVF's fixed order: position, blend weights, normal, point size, diffuse,
  // specular, then texture coordinates.
  size_t offset = 0;
  DWORD position = fvf_ & D3DFVF_POSITION_MASK;
  glEnableVertexAttribArray(kAttribPosition);
  // Pretransformed and XYZW positions are 4 floats; all others are 3.
  if (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW) {
    glVertexAttribPointer(kAttribPosition, 4, GL_FLOAT, GL_FALSE, stride, pointer(0));
    offset = 16;
  } else {
    glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, stride, pointer(0));
    offset = 12;
    if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) offset += 4 * ((position - D3DFVF_XYZ) / 2);
  }
  if (fvf_ & D3DFVF_NORMAL) {
    glEnableVertexAttribArray(kAttribNormal);
    glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, stride, pointer(offset));
    offset += 12;
  } else {
    glDisableVertexAttribArray(kAttribNormal);
  }
  // Point size is skipped over; no attribute reads it.
  if (fvf_ & D3DFVF_PSIZE) offset += 4;
  if (fvf_ & D3DFVF_DIFFUSE) {
    glEnableVertexAttribArray(kAttribDiffuse);
    // GL_BGRA with normalised bytes reads a D3DCOLOR's memory order (B, G, R, A) as an RGBA
    // colour.
    glVertexAttribPointer(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, pointer(offset));
    offset += 4;
  } else {
    glDisableVertexAttribArray(kAttribDiffuse);
  }
  if (fvf_ & D3DFVF_SPECULAR) {
    glEnableVertexAttribArray(kAttribSpecular);
    glVertexAttribPointer(kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, pointer(offset));
    offset += 4;
  } else {
    glDisableVertexAttribArray(kAttribSpecular);
  }
  // Each coordinate set has a 2-bit size code at bit 16 + 2*i. Example: code 1 means 3 floats, and
  // the 0 default means 2 floats.
  int texCount = static_cast<int>(std::min<DWORD>((fvf_ & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8));
  for (int i = 0; i < 8; ++i) {
    if (i < texCount) {
      int size = 2;
      switch ((fvf_ >> (i * 2 + 16)) & 3) {
        case D3DFVF_TEXTUREFORMAT1:
          size = 1;
          break;
        case D3DFVF_TEXTUREFORMAT3:
          size = 3;
          break;
        case D3DFVF_TEXTUREFORMAT4:
          size = 4;
          break;
        default:
          break;
      }
      glEnableVertexAttribArray(kAttribTexCoord0 + i);
      glVertexAttribPointer(kAttribTexCoord0 + i, size, GL_FLOAT, GL_FALSE, stride, pointer(offset));
      offset += 4 * size;
    } else {
      glDisableVertexAttribArray(kAttribTexCoord0 + i);
    }
  }
  // Saved so the next draw with the same input can skip all of this.
  vertexInput_ = {buffer, baseOffset, stride, fvf_};
  vertexDirty_ = false;
  return true;
}

FFKey DeviceGL::ComputeKey() const {
  FFKey k;
  // Zeroing covers padding too, so keys from equal states are equal byte for byte.
  std::memset(&k, 0, sizeof k);
  // Only FVF bits that change the shader are kept, such as position, normal, colours and texture
  // counts and sizes; point size is dropped.
  k.fvf = fvf_ & (D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                  D3DFVF_TEXCOUNT_MASK | 0xFFFF0000u);
  const bool rhw = (fvf_ & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  k.specularEnable = rs_[D3DRS_SPECULARENABLE] != FALSE;
  // Pretransformed vertices are never lit.
  k.lighting = !rhw && rs_[D3DRS_LIGHTING] != FALSE;
  if (k.lighting) {
    k.localViewer = rs_[D3DRS_LOCALVIEWER] != FALSE;
    k.normalizeNormals = rs_[D3DRS_NORMALIZENORMALS] != FALSE;
    const bool colorVertex = rs_[D3DRS_COLORVERTEX] != FALSE;
    // A colour source falls back to the material when vertex colours are off or the vertex lacks
    // that colour. Example: DIFFUSEMATERIALSOURCE=COLOR1 with no diffuse in the FVF gives
    // MATERIAL.
    auto resolve = [&](DWORD source) -> uint8_t {
      if (!colorVertex) return D3DMCS_MATERIAL;
      if (source == D3DMCS_COLOR1 && (fvf_ & D3DFVF_DIFFUSE)) return D3DMCS_COLOR1;
      if (source == D3DMCS_COLOR2 && (fvf_ & D3DFVF_SPECULAR)) return D3DMCS_COLOR2;
      return D3DMCS_MATERIAL;
    };
    k.diffuseSource = resolve(rs_[D3DRS_DIFFUSEMATERIALSOURCE]);
    k.ambientSource = resolve(rs_[D3DRS_AMBIENTMATERIALSOURCE]);
    k.specularSource = resolve(rs_[D3DRS_SPECULARMATERIALSOURCE]);
    k.emissiveSource = resolve(rs_[D3DRS_EMISSIVEMATERIALSOURCE]);
  }
  if (rs_[D3DRS_FOGENABLE]) {
    DWORD table = rs_[D3DRS_FOGTABLEMODE], vertex = rs_[D3DRS_FOGVERTEXMODE];
    // Table fog wins. Vertex fog is used only for untransformed vertices, and otherwise fog comes
    // from the specular alpha.
    if (table >= D3DFOG_EXP && table <= D3DFOG_LINEAR) {
      k.fogMode = static_cast<uint8_t>(table);
    } else if (!rhw && vertex >= D3DFOG_EXP && vertex <= D3DFOG_LINEAR) {
      k.fogMode = static_cast<uint8_t>(vertex);
      k.fogRange = rs_[D3DRS_RANGEFOGENABLE] != FALSE;
    } else {
      k.fogMode = static_cast<uint8_t>(FogMode::kFromSpecularAlpha);
    }
  }
  // Only comparisons that can reject pixels go into the key; ALWAYS leaves alphaFunc at 0, which
  // means no test.
  if (rs_[D3DRS_ALPHATESTENABLE] && rs_[D3DRS_ALPHAFUNC] >= D3DCMP_NEVER &&
      rs_[D3DRS_ALPHAFUNC] < D3DCMP_ALWAYS)
    k.alphaFunc = static_cast<uint8_t>(rs_[D3DRS_ALPHAFUNC]);
  k.flatShade = rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  for (UINT s = 0; s < kMaxTextureStages; ++s) {
    const DWORD* t = tss_[s];
    // The chain ends at the first disabled or unknown colour operation, and stages after it are
    // ignored.
    if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE || t[D3DTSS_COLOROP] == 0 || t[D3DTSS_COLOROP] > D3DTOP_LERP)
      break;
    auto& st = k.stages[s];
    st.colorOp = static_cast<uint8_t>(t[D3DTSS_COLOROP]);
    st.colorArg0 = static_cast<uint8_t>(t[D3DTSS_COLORARG0]);
    st.colorArg1 = static_cast<uint8_t>(t[D3DTSS_COLORARG1]);
    st.colorArg2 = static_cast<uint8_t>(t[D3DTSS_COLORARG2]);
    st.alphaOp = static_cast<uint8_t>(t[D3DTSS_ALPHAOP] > D3DTOP_LERP ? D3DTOP_DISABLE : t[D3DTSS_ALPHAOP]);
    st.alphaArg0 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG0]);
    st.alphaArg1 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG1]);
    st.alphaArg2 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG2]);
    st.resultArg = static_cast<uint8_t>(t[D3DTSS_RESULTARG]);
    // 0 means no texture, 1 a 2D texture and 2 a cube map.
    if (textures_[s]) st.texType = textures_[s]->GlTarget() == GL_TEXTURE_CUBE_MAP ? 2 : 1;
    DWORD index = t[D3DTSS_TEXCOORDINDEX];
    // The low 16 bits pick the coordinate set, capped at 7. Generation mode and transform count
    // are capped at 4 and apply only to untransformed vertices.
    st.texCoordSet = static_cast<uint8_t>(std::min<DWORD>(index & 0xFFFF, 7));
    if (!rhw) {
      st.texGen = static_cast<uint8_t>(std::min<DWORD>((index >> 16) & 0xF, 4));
      DWORD flags = t[D3DTSS_TEXTURETRANSFORMFLAGS];
      st.transformCount = static_cast<uint8_t>(std::min<DWORD>(flags & 0xFF, 4));
      st.projected = (flags & D3DTTFF_PROJECTED) != 0;
    }
    k.stageCount = static_cast<uint8_t>(s + 1);
  }
  return k;
}

DeviceGL::Program* DeviceGL::BuildProgram(const FFKey& key) {
  FFSource source = GenerateFixedFunction(key);
  GLuint vs = CompileShader(GL_VERTEX_SHADER, source.vertex);
  GLuint fs = CompileShader(GL_FRAGMENT_SHADER, source.fragment);
  // A program that does not compile or link gives nullptr; PrepareDraw turns that into
  // D3DERR_DRIVERINTERNALERROR.
  if (!vs || !fs) {
    glDeleteShader(vs);
    glDeleteShader(fs);
    return nullptr;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // The shader objects can go once linked; the program keeps what it needs.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "gfx: fixed-function program does not link:\n%s\n", log);
    glDeleteProgram(program);
    return nullptr;
  }
  Program p;
  p.program = program;
  // Uniforms the generated source does not use give -1, and GL ignores uploads to -1.
  auto loc = [program](const char* name) { return glGetUniformLocation(program, name); };
  p.worldView = loc("uWorldView");
  p.proj = loc("uProj");
  p.normalMatrix = loc("uNormalMatrix");
  p.viewport = loc("uViewport");
  p.texMatrix = loc("uTexMatrix");
  p.lightCount = loc("uLightCount");
  p.lightPosType = loc("uLightPosType");
  p.lightDirRange = loc("uLightDirRange");
  p.lightDiffuse = loc("uLightDiffuse");
  p.lightSpecular = loc("uLightSpecular");
  p.lightAmbient = loc("uLightAmbient");
  p.lightAtten = loc("uLightAtten");
  p.lightSpot = loc("uLightSpot");
  p.matDiffuse = loc("uMatDiffuse");
  p.matAmbient = loc("uMatAmbient");
  p.matSpecular = loc("uMatSpecular");
  p.matEmissive = loc("uMatEmissive");
  p.matPower = loc("uMatPower");
  p.ambient = loc("uAmbient");
  p.tfactor = loc("uTFactor");
  p.stageConst = loc("uStageConst");
  p.alphaRef = loc("uAlphaRef");
  p.fogColor = loc("uFogColor");
  p.fogParams = loc("uFogParams");
  // The program is bound so each texture uniform uTexN can be pointed at unit N; boundProgram_
  // follows so the cache stays true.
  glUseProgram(program);
  boundProgram_ = program;
  for (int s = 0; s < kStages; ++s) {
    std::string name = "uTex" + std::to_string(s);
    GLint l = loc(name.c_str());
    if (l >= 0) glUniform1i(l, s);
  }
  return &programs_.emplace(key, p).first->second;
}

DeviceGL::Program* DeviceGL::CurrentProgram() {
  // The key is rebuilt only when marked dirty. A failed build leaves program_ null, so each later
  // draw tries again.
  if (keyDirty_ || !program_) {
    key_ = ComputeKey();
    keyDirty_ = false;
    auto it = programs_.find(key_);
    program_ = it != programs_.end() ? &it->second : BuildProgram(key_);
  }
  return program_;
}

void DeviceGL::UpdateLightCache() {
  if (lightCacheGen_ == lightGen_) return;
  lightCacheGen_ = lightGen_;
  // Lights are kept in view space, which is why SetTransform bumps lightGen_ when the view
  // changes.
  const D3DXMATRIX view(view_);
  int n = 0;
  for (const LightSlot& slot : lights_) {
    // Only the first kShaderLights enabled lights reach the shader; the rest are skipped.
    if (!slot.enabled || n >= kShaderLights) continue;
    const D3DLIGHT9& l = slot.light;
    D3DXVECTOR3 pos(l.Position), dir(l.Direction);
    D3DXVec3TransformCoord(&pos, &pos, &view);
    D3DXVec3TransformNormal(&dir, &dir, &view);
    D3DXVec3Normalize(&dir, &dir);
    // Directional lights send a range of 0.
    float range = l.Type == D3DLIGHT_DIRECTIONAL ? 0.0f : l.Range;
    float* p = lightPosType_[n];
    p[0] = pos.x, p[1] = pos.y, p[2] = pos.z, p[3] = static_cast<float>(l.Type);
    float* d = lightDirRange_[n];
    d[0] = dir.x, d[1] = dir.y, d[2] = dir.z, d[3] = range;
    std::memcpy(lightDiffuse_[n], &l.Diffuse, 16);
    std::memcpy(lightSpecular_[n], &l.Specular, 16);
    std::memcpy(lightAmbient_[n], &l.Ambient, 16);
    float* a = lightAtten_[n];
    a[0] = l.Attenuation0, a[1] = l.Attenuation1, a[2] = l.Attenuation2, a[3] = l.Falloff;
    // Spot cones are stored as cosines of the half angles. Example: Theta = π/2 gives cos(π/4) ≈
    // 0.707.
    lightSpot_[n][0] = std::cos(l.Theta / 2.0f);
    lightSpot_[n][1] = std::cos(l.Phi / 2.0f);
    ++n;
  }
  lightCount_ = n;
}

void DeviceGL::UploadUniforms(Program& p) {
  if (p.transformGen != transformGen_) {
    p.transformGen = transformGen_;
    D3DXMATRIX worldView = D3DXMATRIX(world_) * D3DXMATRIX(view_);
    glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &worldView._11);
    glUniformMatrix4fv(p.proj, 1, GL_FALSE, &proj_._11);
    if (p.normalMatrix >= 0) {
      // Normals go through the inverse transpose of the world-view matrix.
      D3DXMATRIX m3 = worldView, inverse;
      // Translation and the projective column are cleared so only the 3x3 part is inverted. A
      // singular matrix, such as one with a zero scale, falls back to identity.
      m3._41 = m3._42 = m3._43 = 0.0f;
      m3._14 = m3._24 = m3._34 = 0.0f;
      m3._44 = 1.0f;
      if (!D3DXMatrixInverse(&inverse, nullptr, &m3)) D3DXMatrixIdentity(&inverse);
      float n[9] = {inverse._11, inverse._21, inverse._31, inverse._12, inverse._22,
                    inverse._32, inverse._13, inverse._23, inverse._33};
      glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, n);
    }
  }
  if (p.texMatrixGen != texMatrixGen_) {
    p.texMatrixGen = texMatrixGen_;
    if (p.texMatrix >= 0) glUniformMatrix4fv(p.texMatrix, 8, GL_FALSE, &texMatrix_[0]._11);
  }
  if (p.viewportGen != viewportGen_) {
    p.viewportGen = viewportGen_;
    glUniform4f(p.viewport, static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height));
  }
  // Programs without lighting have no light-count uniform and skip all light uploads.
  if (p.lightGen != lightGen_ && p.lightCount >= 0) {
    p.lightGen = lightGen_;
    UpdateLightCache();
    glUniform1i(p.lightCount, lightCount_);
    if (lightCount_ > 0) {
      glUniform4fv(p.lightPosType, lightCount_, &lightPosType_[0][0]);
      glUniform4fv(p.lightDirRange, lightCount_, &lightDirRange_[0][0]);
      glUniform4fv(p.lightDiffuse, lightCount_, &lightDiffuse_[0][0]);
      if (p.lightSpecular >= 0) glUniform4fv(p.lightSpecular, lightCount_, &lightSpecular_[0][0]);
      glUniform4fv(p.lightAmbient, lightCount_, &lightAmbient_[0][0]);
      glUniform4fv(p.lightAtten, lightCount_, &lightAtten_[0][0]);
      glUniform2fv(p.lightSpot, lightCount_, &lightSpot_[0][0]);
    }
  }
  if (p.materialGen != materialGen_) {
    p.materialGen = materialGen_;
    glUniform4fv(p.matDiffuse, 1, &material_.Diffuse.r);
    glUniform4fv(p.matAmbient, 1, &material_.Ambient.r);
    glUniform4fv(p.matSpecular, 1, &material_.Specular.r);
    glUniform4fv(p.matEmissive, 1, &material_.Emissive.r);
    glUniform1f(p.matPower, material_.Power);
    float ambient[4];
    // The AMBIENT render state bumps materialGen_ in SetRenderState, which is why it is sent with
    // the material.
    ColorToFloats(rs_[D3DRS_AMBIENT], ambient);
    glUniform4fv(p.ambient, 1, ambient);
  }
  if (p.miscGen != miscGen_) {
    p.miscGen = miscGen_;
    float c[4];
    ColorToFloats(rs_[D3DRS_TEXTUREFACTOR], c);
    glUniform4fv(p.tfactor, 1, c);
    if (p.stageConst >= 0) {
      float consts[kStages][4];
      for (int s = 0; s < kStages; ++s) ColorToFloats(tss_[s][D3DTSS_CONSTANT], consts[s]);
      glUniform4fv(p.stageConst, kStages, &consts[0][0]);
    }
    // The alpha reference is sent as 0..255, not normalised. Example: 0x80 becomes 128.0.
    glUniform1f(p.alphaRef, static_cast<float>(rs_[D3DRS_ALPHAREF] & 0xFF));
    ColorToFloats(rs_[D3DRS_FOGCOLOR], c);
    glUniform4fv(p.fogColor, 1, c);
    glUniform4f(p.fogParams, AsFloat(rs_[D3DRS_FOGSTART]), AsFloat(rs_[D3DRS_FOGEND]),
                AsFloat(rs_[D3DRS_FOGDENSITY]), 0.0f);
  }
}

const BuiltinState& DeviceGL::Builtins() {
  // One number stands for both the transform and light generations; the combined matrices and the
  // light copies are rebuilt only when it moves.
  if (builtinGen_ != transformGen_ + lightGen_ * 0x10000) {
    builtinGen_ = transformGen_ + lightGen_ * 0x10000;
    UpdateLightCache();
    builtins_.world = world_;
    builtins_.view = view_;
    builtins_.projection = proj_;
    D3DXMATRIX wv = D3DXMATRIX(world_) * D3DXMATRIX(view_);
    builtins_.worldView = wv;
    builtins_.worldViewProjection = wv * D3DXMATRIX(proj_);
    builtins_.lightCount = lightCount_;
    for (int i = 0; i < lightCount_; ++i) {
      auto& l = builtins_.lights[i];
      std::memcpy(l.positionType, lightPosType_[i], 16);
      std::memcpy(l.directionRange, lightDirRange_[i], 16);
      std::memcpy(l.diffuse, lightDiffuse_[i], 16);
      std::memcpy(l.specular, lightSpecular_[i], 16);
      std::memcpy(l.ambient, lightAmbient_[i], 16);
      std::memcpy(l.attenuation, lightAtten_[i], 16);
      std::memcpy(l.spot, lightSpot_[i], 8);
    }
  }
  return builtins_;
}

HRESULT DeviceGL::PrepareDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, GLenum* mode, GLsizei* count) {
  // Turns primitive counts into vertex counts. Example: 10 strip triangles need 12 vertices and 5
  // lines in a list need 10.
  uint64_t n = primitiveCount;
  switch (type) {
    case D3DPT_POINTLIST:
      *mode = GL_POINTS;
      break;
    case D3DPT_LINELIST:
      *mode = GL_LINES, n *= 2;
      break;
    case D3DPT_LINESTRIP:
      *mode = GL_LINE_STRIP, n += 1;
      break;
    case D3DPT_TRIANGLELIST:
      *mode = GL_TRIANGLES, n *= 3;
      break;
    case D3DPT_TRIANGLESTRIP:
      *mode = GL_TRIANGLE_STRIP, n += 2;
      break;
    case D3DPT_TRIANGLEFAN:
      *mode = GL_TRIANGLE_FAN, n += 2;
      break;
    default:
      return D3DERR_INVALIDCALL;
  }
  // The count must fit the GLsizei passed to GL.
  if (n > 0x7FFFFFFF) return D3DERR_INVALIDCALL;
  *count = static_cast<GLsizei>(n);
  // Raster state, samplers and textures are applied before the program on both the hook path and
  // the fixed-function path.
  if (rasterDirty_ || !raster_.valid) ApplyRasterState();
  if (samplerDirty_) ApplySamplers();
  if (textureDirty_) ApplyTextures();
  if (hook_) {
    hook_->Apply(*this);
    boundProgram_ = 0;  // the hook bound its own
    return D3D_OK;
  }
  // Uniform uploads happen only after the program is bound, because glUniform calls write to the
  // bound program.
  Program* program = CurrentProgram();
  if (!program) return D3DERR_DRIVERINTERNALERROR;
  if (boundProgram_ != program->program) {
    glUseProgram(program->program);
    boundProgram_ = program->program;
  }
  UploadUniforms(*program);
  return D3D_OK;
}

// A draw needs a position format and a non-zero vertex size.
static bool ValidFvf(DWORD fvf) {
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  return position != 0 && FvfVertexSize(fvf) != 0;
}

HRESULT DeviceGL::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  if (!ValidFvf(fvf_) || !stream_.buffer) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  MakeCurrent();
  GLenum mode;
  GLsizei count;
  // A stride of 0 falls back to the FVF's vertex size.
  UINT stride = stream_.stride ? stream_.stride : FvfVertexSize(fvf_);
  const BufferStorage& vb = stream_.buffer->Storage();
  HRESULT hr = PrepareDraw(type, primitiveCount, &mode, &count);
  if (FAILED(hr)) return hr;
  // The last vertex read must lie inside the buffer. Example: offset 0, stride 32, start 10 and 12
  // vertices need 704 bytes.
  uint64_t end = stream_.offset + (static_cast<uint64_t>(startVertex) + count) * stride;
  if (end > vb.Length()) return D3DERR_INVALIDCALL;
  ApplyVertexInput(vb.Name(), stream_.offset, stride);
  stream_.buffer->Storage().MarkDrawn();
  glDrawArrays(mode, static_cast<GLint>(startVertex), count);
  return D3D_OK;
}

HRESULT DeviceGL::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minVertex,
                                       UINT numVertices, UINT startIndex, UINT primitiveCount) {
  // Negative base vertices are refused.
  if (!ValidFvf(fvf_) || !stream_.buffer || !indices_ || baseVertex < 0) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  MakeCurrent();
  GLenum mode;
  GLsizei count;
  HRESULT hr = PrepareDraw(type, primitiveCount, &mode, &count);
  if (FAILED(hr)) return hr;
  UINT stride = stream_.stride ? stream_.stride : FvfVertexSize(fvf_);
  const BufferStorage& vb = stream_.buffer->Storage();
  const BufferStorage& ib = indices_->Storage();
  UINT indexSize = indices_->IndexSize();
  // The index range, and the vertex range from minVertex and numVertices, must both fit their
  // buffers.
  if ((static_cast<uint64_t>(startIndex) + count) * indexSize > ib.Length()) return D3DERR_INVALIDCALL;
  if (stream_.offset + (static_cast<uint64_t>(baseVertex) + minVertex + numVertices) * stride > vb.Length())
    return D3DERR_INVALIDCALL;
  ApplyVertexInput(vb.Name(), stream_.offset, stride);
  if (boundElementBuffer_ != ib.Name()) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib.Name());
    boundElementBuffer_ = ib.Name();
  }
  stream_.buffer->Storage().MarkDrawn();
  indices_->Storage().MarkDrawn();
  GLenum indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  // A bound element buffer takes the first index as a byte offset.
  const void* first = reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize);
  if (baseVertex == 0) {
    glDrawElements(mode, count, indexType, first);
  } else {
    glDrawElementsBaseVertex(mode, count, indexType, first, baseVertex);
  }
  return D3D_OK;
}

size_t DeviceGL::StreamUpload(GLuint buffer, size_t* head, size_t* capacity, GLenum target, const void* data,
                              size_t size) {
  if (target == GL_ARRAY_BUFFER) {
    if (boundArrayBuffer_ != buffer) glBindBuffer(target, buffer);
    boundArrayBuffer_ = buffer;
  } else {
    if (boundElementBuffer_ != buffer) glBindBuffer(target, buffer);
    boundElementBuffer_ = buffer;
  }
  // Data is appended at the next 16-byte boundary. Example: a head of 100 writes at 112.
  size_t start = (*head + 15) & ~size_t{15};
  // When the data does not fit, new storage replaces the old and writing restarts at 0. The
  // capacity is at least 1 MiB and doubles until the data fits.
  if (start + size > *capacity) {
    size_t newCapacity = std::max<size_t>(*capacity, 1 << 20);
    while (newCapacity < size) newCapacity *= 2;
    glBufferData(target, static_cast<GLsizeiptr>(newCapacity), nullptr,
                 GL_STREAM_DRAW);  // orphans the old data
    *capacity = newCapacity;
    start = 0;
  }
  // The returned start offset is where the data sits in the bound buffer.
  glBufferSubData(target, static_cast<GLintptr>(start), static_cast<GLsizeiptr>(size), data);
  *head = start + size;
  return start;
}

HRESULT DeviceGL::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                  UINT stride) {
  if (!ValidFvf(fvf_) || !vertices || stride == 0) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  MakeCurrent();
  GLenum mode;
  GLsizei count;
  HRESULT hr = PrepareDraw(type, primitiveCount, &mode, &count);
  if (FAILED(hr)) return hr;
  // Uploads exactly the vertices this draw reads.
  size_t bytes = static_cast<size_t>(count) * stride;
  size_t offset =
      StreamUpload(upVertices_, &upVertexHead_, &upVertexCapacity_, GL_ARRAY_BUFFER, vertices, bytes);
  // Marked dirty before so the layout is built for the upload buffer now, and after so the next
  // ordinary draw rebuilds its own.
  vertexDirty_ = true;
  ApplyVertexInput(upVertices_, offset, stride);
  vertexDirty_ = true;
  glDrawArrays(mode, 0, count);
  // Stream 0 is cleared after a user-pointer draw.
  SetStreamSource(0, nullptr, 0, 0);
  return D3D_OK;
}

HRESULT DeviceGL::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertex, UINT numVertices,
                                         UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                         const void* vertices, UINT stride) {
  if (!ValidFvf(fvf_) || !vertices || !indices || stride == 0 || numVertices == 0 ||
      (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  MakeCurrent();
  GLenum mode;
  GLsizei count;
  HRESULT hr = PrepareDraw(type, primitiveCount, &mode, &count);
  if (FAILED(hr)) return hr;
  UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
  // Indices are relative to the start of the vertex data; upload from there
  // to the last vertex used.
  size_t vertexBytes = (static_cast<size_t>(minVertex) + numVertices) * stride;
  size_t vOffset =
      StreamUpload(upVertices_, &upVertexHead_, &upVertexCapacity_, GL_ARRAY_BUFFER, vertices, vertexBytes);
  size_t iOffset = StreamUpload(upIndices_, &upIndexHead_, &upIndexCapacity_, GL_ELEMENT_ARRAY_BUFFER,
                                indices, static_cast<size_t>(count) * indexSize);
  vertexDirty_ = true;
  ApplyVertexInput(upVertices_, vOffset, stride);
  vertexDirty_ = true;
  // iOffset is the byte offset in the element buffer where this draw's indices were written.
  glDrawElements(mode, count, indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(iOffset));
  // Both the stream and the indices are cleared afterwards.
  SetStreamSource(0, nullptr, 0, 0);
  SetIndices(nullptr);
  return D3D_OK;
}

}  // namespace gfx::detail
