// The device, its resources and their OpenGL objects. Private to
// platform/gfx (it includes the GL headers); the engine sees D3D9.h only.
#pragma once

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/detail/FixedFunction.h"
#include "platform/gfx/detail/GLContext.h"

namespace gfx::detail {

class DeviceGL;

// OpenGL's description of a Direct3D format.
struct FormatGL {
  bool supported = false;
  bool compressed = false;
  UINT blockBytes = 0;  // bytes per pixel, or per 4x4 block when compressed
  GLenum internalFormat = 0, format = 0, type = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};
FormatGL DescribeFormat(D3DFORMAT format);
// Bytes of one level row (of blocks when compressed) and of the whole level.
UINT LevelPitch(D3DFORMAT format, UINT width);
size_t LevelBytes(D3DFORMAT format, UINT width, UINT height);

// Reference counting shared by every resource: the caller's references keep
// the device alive; the device's bindings keep only the resource alive.
template <class Interface>
class Resource : public Interface {
 public:
  explicit Resource(DeviceGL* device);
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  void BindAddRef() { ++binds_; }
  void BindRelease() {
    if (--binds_ == 0 && refs_ == 0) delete this;
  }
  DeviceGL* Device() const { return device_; }

 protected:
  ~Resource() override;

 private:
  DeviceGL* device_;
  ULONG refs_ = 1;
  ULONG binds_ = 0;
  bool holdsDevice_ = true;
};

// What the device needs of a bound texture, whatever its kind.
class TextureBinding {
 public:
  virtual GLenum GlTarget() const = 0;
  virtual GLuint GlName() const = 0;
  virtual void BindAddRef() = 0;
  virtual void BindRelease() = 0;

 protected:
  ~TextureBinding() = default;
};

// The levels (and faces) of one texture with their GL object. Locked
// levels get a copy in memory, read back from GL unless discarded.
class TextureStorage {
 public:
  TextureStorage(DeviceGL* device, GLenum target, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool);
  ~TextureStorage();
  bool Valid() const { return name_ != 0; }
  GLenum Target() const { return target_; }
  GLuint Name() const { return name_; }
  UINT Levels() const { return levels_; }
  UINT LevelWidth(UINT level) const { return std::max<UINT>(1, width_ >> level); }
  UINT LevelHeight(UINT level) const { return std::max<UINT>(1, height_ >> level); }
  D3DFORMAT Format() const { return format_; }
  HRESULT Desc(UINT level, D3DSURFACE_DESC* desc) const;
  HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT Unlock(UINT face, UINT level);
  // Replaces a whole level (pixels in the texture's format, rows top first).
  void Upload(UINT face, UINT level, const void* data);
  DWORD SetLOD(DWORD lod);
  DWORD GetLOD() const { return lod_; }
  void GenerateMips();

 private:
  GLenum FaceTarget(UINT face) const;
  DeviceGL* device_;
  GLenum target_;
  GLuint name_ = 0;
  UINT width_, height_, levels_, faces_;
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  DWORD lod_ = 0;
  FormatGL gl_;
  std::vector<std::vector<uint8_t>> copies_;  // per face and level, on first lock
  std::vector<uint8_t> locked_;
};

class TextureGL final : public Resource<IDirect3DTexture9>, public TextureBinding {
 public:
  TextureGL(DeviceGL* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool)
      : Resource(device), storage_(device, GL_TEXTURE_2D, width, height, levels, usage, format, pool) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD SetLOD(DWORD lod) override { return storage_.SetLOD(lod); }
  DWORD GetLOD() override { return storage_.GetLOD(); }
  DWORD GetLevelCount() override { return storage_.Levels(); }
  void GenerateMipSubLevels() override { storage_.GenerateMips(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return storage_.Desc(level, desc); }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    return storage_.Lock(0, level, locked, rect, flags);
  }
  HRESULT UnlockRect(UINT level) override { return storage_.Unlock(0, level); }
  GLenum GlTarget() const override { return storage_.Target(); }
  GLuint GlName() const override { return storage_.Name(); }
  void BindAddRef() override { Resource::BindAddRef(); }
  void BindRelease() override { Resource::BindRelease(); }
  TextureStorage& Storage() { return storage_; }

 private:
  TextureStorage storage_;
};

class CubeTextureGL final : public Resource<IDirect3DCubeTexture9>, public TextureBinding {
 public:
  CubeTextureGL(DeviceGL* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : Resource(device), storage_(device, GL_TEXTURE_CUBE_MAP, edge, edge, levels, usage, format, pool) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD SetLOD(DWORD lod) override { return storage_.SetLOD(lod); }
  DWORD GetLOD() override { return storage_.GetLOD(); }
  DWORD GetLevelCount() override { return storage_.Levels(); }
  void GenerateMipSubLevels() override { storage_.GenerateMips(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return storage_.Desc(level, desc); }
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   DWORD flags) override {
    return storage_.Lock(face, level, locked, rect, flags);
  }
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override { return storage_.Unlock(face, level); }
  GLenum GlTarget() const override { return storage_.Target(); }
  GLuint GlName() const override { return storage_.Name(); }
  void BindAddRef() override { Resource::BindAddRef(); }
  void BindRelease() override { Resource::BindRelease(); }
  TextureStorage& Storage() { return storage_; }

 private:
  TextureStorage storage_;
};

// A buffer's storage. Buffers made without D3DUSAGE_DYNAMIC keep their
// bytes in memory (what Lock hands out) and bring their GL copy up to date
// at Unlock. Dynamic buffers are streamed: Lock hands out GL's own store,
// mapped once for the store's life, so nothing is copied at Unlock. A
// discarding lock moves on to a store no pending draw reads (the old one is
// taken again once the GL has finished with it); a no-overwrite lock writes
// into the store in use, trusting the caller to spare what draws read; any
// other writing lock waits for the draws that read the store.
class BufferStorage {
 public:
  BufferStorage(DeviceGL* device, GLenum target, UINT length, DWORD usage, D3DPOOL pool);
  ~BufferStorage();
  BufferStorage(const BufferStorage&) = delete;
  BufferStorage& operator=(const BufferStorage&) = delete;
  bool Valid() const { return Name() != 0; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT Unlock();
  GLuint Name() const { return streamed_ ? current_.name : name_; }
  UINT Length() const { return length_; }
  DWORD Usage() const { return usage_; }
  D3DPOOL Pool() const { return pool_; }
  // A draw reads the store in use: a later write must not disturb it.
  void MarkDrawn() { drawn_ = true; }
  // Stores made for this buffer so far (the one in use and those waiting
  // for the GL to finish with them).
  size_t StoreCount() const { return streamed_ ? 1 + retired_.size() : 1; }

 private:
  struct Store {
    GLuint name = 0;
    uint8_t* data = nullptr;
    GLsync fence = nullptr;  // set while draws issued before it may read the store
  };
  Store MakeStore();
  void DeleteStore(Store& store);
  // The store in use is left to the draws that read it; a free one takes its place.
  void Rename();
  // Waits until no draw issued so far reads the store in use.
  void WaitForDraws();

  DeviceGL* device_;
  GLenum target_;
  UINT length_;
  DWORD usage_;
  D3DPOOL pool_;
  bool streamed_ = false;
  int locks_ = 0;

  // Kept bytes.
  GLuint name_ = 0;
  std::vector<uint8_t> bytes_;
  bool discard_ = false;
  size_t dirtyBegin_ = SIZE_MAX, dirtyEnd_ = 0;

  // Streamed stores.
  Store current_;
  std::vector<Store> retired_;  // oldest first
  bool drawn_ = false;
};

class VertexBufferGL final : public Resource<IDirect3DVertexBuffer9> {
 public:
  VertexBufferGL(DeviceGL* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
      : Resource(device), storage_(device, GL_ARRAY_BUFFER, length, usage, pool), fvf_(fvf) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    return storage_.Lock(offset, size, data, flags);
  }
  HRESULT Unlock() override { return storage_.Unlock(); }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  BufferStorage& Storage() { return storage_; }

 private:
  BufferStorage storage_;
  DWORD fvf_;
};

class IndexBufferGL final : public Resource<IDirect3DIndexBuffer9> {
 public:
  IndexBufferGL(DeviceGL* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : Resource(device), storage_(device, GL_ELEMENT_ARRAY_BUFFER, length, usage, pool), format_(format) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    return storage_.Lock(offset, size, data, flags);
  }
  HRESULT Unlock() override { return storage_.Unlock(); }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  BufferStorage& Storage() { return storage_; }
  D3DFORMAT Format() const { return format_; }
  UINT IndexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }

 private:
  BufferStorage storage_;
  D3DFORMAT format_;
};

// Binds a program of its own in place of the fixed-function one for the
// draws that follow (the effect layer). Apply runs before every draw, after
// the device has set its render states, samplers, textures and vertex
// input; it binds the program and sets its uniforms (the device's states
// are read through the D3D getters and BuiltinState).
class ProgramHook {
 public:
  virtual void Apply(DeviceGL& device) = 0;

 protected:
  ~ProgramHook() = default;
};

// The transforms and lights as the fixed-function program sees them, for
// effect programs that read the device's state.
struct BuiltinState {
  D3DMATRIX world, view, projection, worldView, worldViewProjection;
  int lightCount;
  struct Light {
    float positionType[4];    // view space, type in w
    float directionRange[4];  // view space, range in w
    float diffuse[4], specular[4], ambient[4];
    float attenuation[4];  // a0, a1, a2, falloff
    float spot[2];         // cos(theta / 2), cos(phi / 2)
  } lights[kShaderLights];
};

class DeviceGL final : public IDirect3DDevice9 {
 public:
  static HRESULT Create(std::unique_ptr<GLContext> context, D3DPRESENT_PARAMETERS* params, DeviceGL** out);

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT TestCooperativeLevel() override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirty) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, void** shared) override;
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** texture, void** shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** buffer, void** shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, void** shared) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT GetScissorRect(RECT* rect) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minVertex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                          UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertex, UINT numVertices, UINT primitiveCount,
                                 const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                 UINT stride) override;
  HRESULT ReadBackBuffer(std::vector<D3DCOLOR>* pixels, UINT* width, UINT* height) override;

  // ---- for the rest of the layer ----
  // Makes this device's context current (cheap when it already is).
  void MakeCurrent();
  // Binds the back buffer for drawing; for code that draws with GL itself
  // (the font). Call InvalidateGLState afterwards.
  void BindBackBuffer();
  // Forgets what the device believes is set in GL: everything is set again
  // before the next draw.
  void InvalidateGLState();
  // A buffer or texture name is being deleted: drop what was cached of it.
  void ForgetBuffer(GLuint name);
  void ForgetTexture(GLuint name);
  // The texture unit used to upload texture data, apart from the stages.
  static constexpr GLenum kUploadUnit = GL_TEXTURE0 + kMaxSamplers;
  UINT BackBufferWidth() const { return width_; }
  UINT BackBufferHeight() const { return height_; }
  void SetProgramHook(ProgramHook* hook) { hook_ = hook; }
  ProgramHook* GetProgramHook() const { return hook_; }
  const BuiltinState& Builtins();
  // Whether anisotropic filtering is there and its maximum.
  float MaxAnisotropy() const { return maxAnisotropy_; }
  // Whether dynamic buffers can be streamed through persistently mapped stores.
  bool StreamsBuffers() const { return streamsBuffers_; }

 private:
  struct Program {
    GLuint program = 0;
    GLint worldView = -1, proj = -1, normalMatrix = -1, viewport = -1, texMatrix = -1;
    GLint lightCount = -1, lightPosType = -1, lightDirRange = -1, lightDiffuse = -1, lightSpecular = -1,
          lightAmbient = -1, lightAtten = -1, lightSpot = -1;
    GLint matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1, ambient = -1;
    GLint tfactor = -1, stageConst = -1, alphaRef = -1, fogColor = -1, fogParams = -1;
    uint64_t transformGen = 0, texMatrixGen = 0, viewportGen = 0, lightGen = 0, materialGen = 0, miscGen = 0;
  };
  struct LightSlot {
    D3DLIGHT9 light{};
    bool set = false;
    bool enabled = false;
  };
  struct Stream {
    VertexBufferGL* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
  };

  explicit DeviceGL(std::unique_ptr<GLContext> context);
  ~DeviceGL() override;
  bool InitGL();
  HRESULT ApplyPresentation(D3DPRESENT_PARAMETERS* params);
  bool CreateBackBuffer(UINT width, UINT height);
  void ResetStates();
  void ReleaseBindings();
  HRESULT PrepareDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, GLenum* mode, GLsizei* count);
  void ApplyRasterState();
  void ApplySamplers();
  void ApplyTextures();
  bool ApplyVertexInput(GLuint buffer, size_t baseOffset, UINT stride);
  Program* CurrentProgram();
  Program* BuildProgram(const FFKey& key);
  void UploadUniforms(Program& program);
  void UpdateLightCache();
  FFKey ComputeKey() const;
  size_t StreamUpload(GLuint buffer, size_t* head, size_t* capacity, GLenum target, const void* data,
                      size_t size);
  bool WindowMinimized() const;

  ULONG refs_ = 1;
  std::unique_ptr<GLContext> context_;
  D3DPRESENT_PARAMETERS params_{};
  UINT width_ = 0, height_ = 0;
  bool hasDepth_ = true;
  bool inScene_ = false;
  enum class Loss { kNone, kLost, kNotReset } loss_ = Loss::kNone;
  float maxAnisotropy_ = 1.0f;
  bool streamsBuffers_ = false;

  // Direct3D state.
  DWORD rs_[kRenderStateCount];
  DWORD tss_[kMaxTextureStages][kTextureStageStateCount];
  DWORD samp_[kMaxSamplers][kSamplerStateCount];
  D3DMATRIX world_, view_, proj_, texMatrix_[8];
  D3DMATERIAL9 material_{};
  std::vector<LightSlot> lights_;
  std::array<TextureBinding*, kMaxSamplers> textures_{};
  std::array<IDirect3DBaseTexture9*, kMaxSamplers> textureInterfaces_{};
  Stream stream_;
  IndexBufferGL* indices_ = nullptr;
  DWORD fvf_ = 0;
  D3DVIEWPORT9 viewport_{};
  RECT scissor_{};
  ProgramHook* hook_ = nullptr;

  // What changed since the last draw.
  bool keyDirty_ = true, rasterDirty_ = true, vertexDirty_ = true;
  uint32_t samplerDirty_ = 0xFF, textureDirty_ = 0xFF;
  uint64_t transformGen_ = 1, texMatrixGen_ = 1, viewportGen_ = 1, lightGen_ = 1, materialGen_ = 1,
           miscGen_ = 1;
  uint64_t lightCacheGen_ = 0, builtinGen_ = 0;

  // GL objects and what is bound.
  GLuint fbo_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
  GLuint vao_ = 0;
  GLuint upVertices_ = 0, upIndices_ = 0;
  size_t upVertexHead_ = 0, upVertexCapacity_ = 0, upIndexHead_ = 0, upIndexCapacity_ = 0;
  GLuint samplers_[kMaxSamplers] = {};
  std::unordered_map<FFKey, Program, FFKeyHash> programs_;
  FFKey key_{};
  Program* program_ = nullptr;
  GLuint boundProgram_ = 0;
  GLuint boundArrayBuffer_ = 0, boundElementBuffer_ = 0;
  struct VertexInput {
    GLuint buffer = 0;
    size_t offset = 0;
    UINT stride = 0;
    DWORD fvf = 0;
  } vertexInput_;
  struct BoundTexture {
    GLenum target = 0;
    GLuint name = 0;
  } boundTextures_[kMaxSamplers];
  struct Raster {
    bool valid = false;
    bool depthTest, depthWrite, blend, cull, scissor, stencil, polygonOffset;
    GLenum depthFunc, blendSrc, blendDst, blendSrcAlpha, blendDstAlpha, blendEq, blendEqAlpha, cullFace,
        polygonMode;
    DWORD colorMask, blendFactor;
    GLint scissorBox[4];
    GLenum stencilFunc, stencilFail, stencilZFail, stencilPass;
    GLint stencilRef;
    GLuint stencilMask, stencilWriteMask;
    float offsetFactor, offsetUnits;
    GLint viewport[4];
    float depthRange[2];
  } raster_;

  // Lights as the programs want them.
  int lightCount_ = 0;
  float lightPosType_[kShaderLights][4], lightDirRange_[kShaderLights][4], lightDiffuse_[kShaderLights][4],
      lightSpecular_[kShaderLights][4], lightAmbient_[kShaderLights][4], lightAtten_[kShaderLights][4],
      lightSpot_[kShaderLights][2];
  BuiltinState builtins_{};
};

// ---- Resource ----
template <class Interface>
Resource<Interface>::Resource(DeviceGL* device) : device_(device) {
  device_->AddRef();
}

template <class Interface>
Resource<Interface>::~Resource() {
  if (holdsDevice_) device_->Release();
}

template <class Interface>
ULONG Resource<Interface>::AddRef() {
  if (refs_ == 0 && !holdsDevice_) {  // handed out again by GetTexture while only bound
    holdsDevice_ = true;
    device_->AddRef();
  }
  return ++refs_;
}

template <class Interface>
ULONG Resource<Interface>::Release() {
  ULONG refs = --refs_;
  if (refs == 0) {
    if (binds_ == 0) {
      delete this;
    } else {
      // Still bound: the object lives until the device lets it go, but no
      // longer keeps the device alive. Releasing the device may end it,
      // which unbinds and deletes this object: touch nothing afterwards.
      holdsDevice_ = false;
      device_->Release();
    }
  }
  return refs;
}

template <class Interface>
HRESULT Resource<Interface>::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

}  // namespace gfx::detail
