// Effects over the device: each pass with programs is one linked GL program,
// bound through the device's program hook for the draws of the pass; passes
// without programs only set device states and draw with the fixed function.
#include "platform/gfx/Effect.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/gfx/EffectDialect.h"
#include "platform/gfx/detail/DeviceGL.h"

namespace gfx {
namespace {

using effect::ParamType;

// ---- buffers and pools -------------------------------------------------------
class Buffer final : public win::RefCounted<ID3DXBuffer> {
 public:
  // Wraps a byte vector that is value-initialised, so a new buffer of any size starts as all zero
  // bytes.
  explicit Buffer(DWORD size) : bytes_(size) {}
  void* GetBufferPointer() override { return bytes_.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

// Copies the text together with its terminating NUL, so the buffer is `text.size() + 1` bytes long
// and a reader can treat its pointer as a C string. For "ab" that is 3 bytes.
ID3DXBuffer* TextBuffer(const std::string& text) {
  auto* buffer = new Buffer(static_cast<DWORD>(text.size() + 1));
  std::memcpy(buffer->GetBufferPointer(), text.c_str(), text.size() + 1);
  return buffer;
}

// One parameter's value, shared between the effects of a pool.
struct Value {
  ParamType type;
  // Sized for the largest kind, a 4x4 matrix. `GetVector` reads four entries whatever the type, so
  // the tail past a vector's own width comes from the declared defaults.
  float f[16] = {};
  int32_t i = 0;
  IDirect3DBaseTexture9* texture = nullptr;  // holds a reference
  // Starts at 1 while every pass's `uploaded` entry starts at 0, so the first `Apply` of each pass
  // uploads every parameter that pass's program uses. Each write through `Writable` raises it.
  // Because the value is shared through the pool, a write from one effect makes the passes of
  // every effect that shares it upload again.
  uint64_t version = 1;

  explicit Value(ParamType t) : type(t) {}
  // Drops the reference taken in `SetTexture`. This is why a `Value` can be neither copied nor
  // assigned.
  ~Value() {
    if (texture) texture->Release();
  }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  // Used when a parameter feeds a device state that takes an integer. A float parameter is
  // truncated toward zero through int64_t, so 2.7 gives 2 and -1.5 gives the two's-complement bits
  // of -1.
  DWORD AsDword() const {
    if (type == ParamType::Float) return static_cast<DWORD>(static_cast<int64_t>(f[0]));
    return static_cast<DWORD>(i);
  }
  // Converts in the other direction for states that take a float. An Int parameter holding 3 gives
  // 3.0f.
  float AsFloat() const { return type == ParamType::Float ? f[0] : static_cast<float>(i); }
};

class Pool final : public win::RefCounted<ID3DXEffectPool> {
 public:
  // Keyed by parameter name. The first effect that declares a shared name creates the value. Every
  // later effect using this pool gets that same object and keeps its current contents.
  std::map<std::string, std::shared_ptr<Value>> shared;

 private:
};

// ---- the effect ------------------------------------------------------------------
constexpr const char* kBuiltinDeclarations =
    "uniform mat4 zrv_World;\n"
    "uniform mat4 zrv_View;\n"
    "uniform mat4 zrv_Projection;\n"
    "uniform mat4 zrv_WorldView;\n"
    "uniform mat4 zrv_ViewProjection;\n"
    "uniform mat4 zrv_WorldViewProjection;\n"
    "uniform vec4 zrv_Ambient;\n"
    "uniform vec4 zrv_FogColor;\n"
    "uniform vec4 zrv_FogParams;\n"
    "uniform vec4 zrv_MaterialDiffuse;\n"
    "uniform vec4 zrv_MaterialAmbient;\n"
    "uniform vec4 zrv_MaterialSpecular;\n"
    "uniform vec4 zrv_MaterialEmissive;\n"
    "uniform float zrv_MaterialPower;\n"
    "uniform int zrv_LightCount;\n"
    "uniform vec4 zrv_LightPosition[32];\n"
    "uniform vec4 zrv_LightDirection[32];\n"
    "uniform vec4 zrv_LightDiffuse[32];\n"
    "uniform vec4 zrv_LightSpecular[32];\n"
    "uniform vec4 zrv_LightAmbient[32];\n"
    "uniform vec4 zrv_LightAttenuation[32];\n"
    "uniform vec2 zrv_LightSpot[32];\n"
    "uniform vec4 zrv_Viewport;\n";

// Fixed attribute locations 0 to 7 for vertex programs only. `zrv_PixelOffset` is declared here,
// not among the built-ins, because only the vertex wrapper added in `CompileShader` reads it.
constexpr const char* kVertexInputs =
    "layout(location = 0) in vec4 inPosition;\n"
    "layout(location = 1) in vec3 inNormal;\n"
    "layout(location = 2) in vec4 inDiffuse;\n"
    "layout(location = 3) in vec4 inSpecular;\n"
    "layout(location = 4) in vec4 inTexCoord0;\n"
    "layout(location = 5) in vec4 inTexCoord1;\n"
    "layout(location = 6) in vec4 inTexCoord2;\n"
    "layout(location = 7) in vec4 inTexCoord3;\n"
    "uniform vec2 zrv_PixelOffset;\n";

// Indexes the table by the enum's numeric value. The nine entries must therefore stay in the same
// order as the members of ParamType, from Float through TextureCube.
const char* GlslType(ParamType type) {
  static const char* const kTypes[] = {"float", "vec2", "vec3",      "vec4",       "mat4",
                                       "int",   "bool", "sampler2D", "samplerCube"};
  return kTypes[static_cast<int>(type)];
}

// Unpacks a colour stored as 0xAARRGGBB into RGBA floats. For example, 0x80FF0000 gives r = 1, g =
// 0, b = 0 and a = 128/255 ≈ 0.502.
void ColorToFloats(DWORD c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Render states such as the fog start store a float's bit pattern in a DWORD. This reinterprets
// those bits rather than converting the integer value.
float AsFloat(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Mesa's "0:12(5): error: ..." becomes "line 12: error: ..." (the programs
// are numbered as lines of the effect file).
std::string TidyLog(const std::string& log, const std::string& where) {
  std::istringstream in(log);
  std::string line, out;
  while (std::getline(in, line)) {
    // Empty lines are dropped, so a log made only of newlines yields an empty string.
    if (line.empty()) continue;
    size_t colon = line.find(':');
    size_t paren = line.find('(');
    if (colon != std::string::npos && paren != std::string::npos && colon < paren) {
      std::string number = line.substr(colon + 1, paren - colon - 1);
      size_t close = line.find("):", paren);
      // Requires all digits, so a prefix such as "0:ab(5)" is left as it stands.
      if (!number.empty() && std::all_of(number.begin(), number.end(), ::isdigit) &&
          close != std::string::npos)
        line = "line " + number + ":" + line.substr(close + 2);
    }
    out += line + " (" + where + ")\n";
  }
  return out;
}

class Effect;

// `value` is either this effect's own value or the one held in the pool. Setters and `Apply` reach
// it only through this pointer, so both cases behave alike.
struct Param {
  effect::ParamDecl decl;
  std::shared_ptr<Value> value;
};

// One entry per pass of a technique. `program` stays 0 for passes without programs and for passes
// whose link failed.
struct PassGL {
  const effect::PassDecl* decl = nullptr;
  GLuint program = 0;
  // Locations of the parameters' uniforms (-1 when the program does not use
  // them) and the versions last uploaded.
  std::vector<GLint> paramLocations;
  // Runs parallel to `params_`: entry i holds the version of parameter i that this pass's program
  // last received.
  std::vector<uint64_t> uploaded;
  // Uniform locations of the built-in names, looked up once at link time. Each one is -1 when the
  // linked program does not use that uniform, and `Apply` then skips it.
  struct {
    GLint world, view, projection, worldView, viewProjection, worldViewProjection, ambient, fogColor,
        fogParams, matDiffuse, matAmbient, matSpecular, matEmissive, matPower, lightCount, lightPosition,
        lightDirection, lightDiffuse, lightSpecular, lightAmbient, lightAttenuation, lightSpot, viewport,
        pixelOffset;
  } builtin{};
};

struct Technique {
  const effect::TechniqueDecl* decl = nullptr;
  std::vector<PassGL> passes;
  // Cleared when any pass fails to compile or link. `Begin` refuses an invalid technique, while
  // `ValidateTechnique` and `FindNextValidTechnique` report it.
  bool valid = true;
};

// One saved device state. `SaveStates` deduplicates entries by kind, state and index.
struct SavedState {
  effect::StateKind kind;
  DWORD state, index, value;
};

class Effect final : public win::RefCounted<ID3DXEffect>, public detail::ProgramHook {
 public:
  // Holds a reference on the device and on the pool, if any, for the effect's whole life. The
  // destructor releases both.
  Effect(detail::DeviceGL* device, Pool* pool) : device_(device), pool_(pool) {
    device_->AddRef();
    if (pool_) pool_->AddRef();
  }

  // Builds parameters and programs; false with `errors` on a failure that
  // fails the whole effect. Technique problems go to `warnings`.
  bool Build(effect::EffectSource source, std::string* errors, std::string* warnings);


  // Hands out the device with a new reference that the caller must release.
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
  }
  // Hands out the pool with a new reference, or a null pointer when the effect was created without
  // a pool.
  HRESULT GetPool(ID3DXEffectPool** pool) override {
    if (!pool) return D3DERR_INVALIDCALL;
    if (pool_) pool_->AddRef();
    *pool = pool_;
    return D3D_OK;
  }
  HRESULT GetDesc(D3DXEFFECT_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Creator = "Zorvane effect dialect";
    desc->Parameters = static_cast<UINT>(params_.size());
    desc->Techniques = static_cast<UINT>(techniques_.size());
    // Counts program declarations, not passes. A program shared by several passes is counted once.
    desc->Functions = static_cast<UINT>(source_.programs.size());
    return D3D_OK;
  }
  HRESULT GetParameterDesc(D3DXHANDLE handle, D3DXPARAMETER_DESC* desc) override;
  HRESULT GetTechniqueDesc(D3DXHANDLE handle, D3DXTECHNIQUE_DESC* desc) override {
    Technique* t = FindTechnique(handle);
    if (!t || !desc) return D3DERR_INVALIDCALL;
    // Points into the declaration kept in `source_`, so the name stays valid for the effect's
    // lifetime.
    desc->Name = t->decl->name.c_str();
    desc->Passes = static_cast<UINT>(t->passes.size());
    desc->Annotations = 0;
    return D3D_OK;
  }
  HRESULT GetPassDesc(D3DXHANDLE handle, D3DXPASS_DESC* desc) override {
    const PassGL* p = FindPass(handle);
    if (!p || !desc) return D3DERR_INVALIDCALL;
    desc->Name = p->decl->name.c_str();
    desc->Annotations = 0;
    // A pass counts as having programs when it names a vertex program, whether or not that program
    // compiled.
    desc->HasPrograms = p->decl->vertexProgram >= 0;
    return D3D_OK;
  }

  // Parameters are flat, so any non-null parent gives no handle. The returned handle is the name's
  // own storage, which `FindParam` matches by pointer first.
  D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) override {
    if (parent || index >= params_.size()) return nullptr;
    return params_[index]->decl.name.c_str();
  }
  D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override {
    if (parent || !name) return nullptr;
    for (const auto& p : params_)
      if (p->decl.name == name) return p->decl.name.c_str();
    return nullptr;
  }
  D3DXHANDLE GetTechnique(UINT index) override {
    // A technique handle is the pointer to its name's characters, as produced by `Handle`.
    return index < techniques_.size() ? Handle(*techniques_[index]) : nullptr;
  }
  D3DXHANDLE GetTechniqueByName(const char* name) override {
    if (!name) return nullptr;
    for (const auto& t : techniques_)
      if (!t->decl->name.empty() && t->decl->name == name) return Handle(*t);
    return nullptr;
  }
  D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) override {
    Technique* t = FindTechnique(technique);
    if (!t || index >= t->passes.size()) return nullptr;
    return t->passes[index].decl->name.c_str();
  }

  // E_FAIL here means a program of some pass failed to compile or link, or a sampled texture had
  // no stage.
  HRESULT ValidateTechnique(D3DXHANDLE handle) override {
    Technique* t = FindTechnique(handle);
    if (!t) return D3DERR_INVALIDCALL;
    return t->valid ? D3D_OK : E_FAIL;
  }
  HRESULT FindNextValidTechnique(D3DXHANDLE handle, D3DXHANDLE* next) override {
    if (!next) return D3DERR_INVALIDCALL;
    *next = nullptr;
    // A null handle searches from the first technique. Otherwise the search starts after the given
    // one, so repeated calls walk through the valid techniques in order.
    size_t start = 0;
    if (handle) {
      Technique* t = FindTechnique(handle);
      if (!t) return D3DERR_INVALIDCALL;
      start = IndexOf(t) + 1;
    }
    for (size_t i = start; i < techniques_.size(); ++i) {
      if (techniques_[i]->valid) {
        *next = Handle(*techniques_[i]);
        return D3D_OK;
      }
    }
    // S_FALSE with `*next` null means no valid technique follows.
    return S_FALSE;
  }
  HRESULT SetTechnique(D3DXHANDLE handle) override {
    Technique* t = FindTechnique(handle);
    // Changing technique between `Begin` and `End` is refused, because `SaveStates` recorded the
    // states of the current technique's passes and `RestoreStates` must undo the same set.
    if (!t || begun_) return D3DERR_INVALIDCALL;
    current_ = t;
    return D3D_OK;
  }
  D3DXHANDLE GetCurrentTechnique() override { return current_ ? Handle(*current_) : nullptr; }

  HRESULT Begin(UINT* passes, DWORD flags) override;
  HRESULT BeginPass(UINT pass) override;
  HRESULT CommitChanges() override;
  HRESULT EndPass() override;
  HRESULT End() override;

  HRESULT SetFloat(D3DXHANDLE handle, float value) override {
    // `Writable` already raised the version, so the new value reaches the programs at the next
    // `Apply`.
    Value* v = Writable(handle, {ParamType::Float});
    if (!v) return D3DERR_INVALIDCALL;
    v->f[0] = value;
    return D3D_OK;
  }
  HRESULT GetFloat(D3DXHANDLE handle, float* value) override {
    const Value* v = Readable(handle, {ParamType::Float});
    if (!v || !value) return D3DERR_INVALIDCALL;
    *value = v->f[0];
    return D3D_OK;
  }
  HRESULT SetInt(D3DXHANDLE handle, int value) override {
    Value* v = Writable(handle, {ParamType::Int, ParamType::Bool});
    if (!v) return D3DERR_INVALIDCALL;
    // A Bool parameter stores 0 or 1, so SetInt(h, 5) on a Bool reads back as 1. An Int parameter
    // keeps 5.
    v->i = v->type == ParamType::Bool ? value != 0 : value;
    return D3D_OK;
  }
  HRESULT GetInt(D3DXHANDLE handle, int* value) override {
    const Value* v = Readable(handle, {ParamType::Int, ParamType::Bool});
    if (!v || !value) return D3DERR_INVALIDCALL;
    *value = v->i;
    return D3D_OK;
  }
  HRESULT SetBool(D3DXHANDLE handle, BOOL value) override { return SetInt(handle, value != 0); }
  HRESULT GetBool(D3DXHANDLE handle, BOOL* value) override {
    int i = 0;
    HRESULT hr = GetInt(handle, &i);
    if (SUCCEEDED(hr) && value) *value = i != 0;
    return hr;
  }
  HRESULT SetVector(D3DXHANDLE handle, const D3DXVECTOR4* value) override {
    Value* v = Writable(handle, {ParamType::Float, ParamType::Float2, ParamType::Float3, ParamType::Float4});
    if (!v || !value) return D3DERR_INVALIDCALL;
    const float in[4] = {value->x, value->y, value->z, value->w};
    // Copies only as many components as the parameter has. A Float parameter takes only x, and the
    // other entries keep their old values.
    std::memcpy(v->f, in, sizeof(float) * effect::ParamComponents(v->type));
    return D3D_OK;
  }
  HRESULT GetVector(D3DXHANDLE handle, D3DXVECTOR4* value) override {
    const Value* v =
        Readable(handle, {ParamType::Float, ParamType::Float2, ParamType::Float3, ParamType::Float4});
    if (!v || !value) return D3DERR_INVALIDCALL;
    *value = D3DXVECTOR4(v->f[0], v->f[1], v->f[2], v->f[3]);
    return D3D_OK;
  }
  HRESULT SetMatrix(D3DXHANDLE handle, const D3DXMATRIX* value) override {
    Value* v = Writable(handle, {ParamType::Float4x4});
    if (!v || !value) return D3DERR_INVALIDCALL;
    // Copies all 16 floats row by row. `Apply` passes them with transpose GL_FALSE, so the GLSL
    // matrix columns receive the rows of the Direct3D matrix.
    std::memcpy(v->f, &value->m[0][0], sizeof(v->f));
    return D3D_OK;
  }
  HRESULT GetMatrix(D3DXHANDLE handle, D3DXMATRIX* value) override {
    const Value* v = Readable(handle, {ParamType::Float4x4});
    if (!v || !value) return D3DERR_INVALIDCALL;
    std::memcpy(&value->m[0][0], v->f, sizeof(v->f));
    return D3D_OK;
  }
  HRESULT SetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9* texture) override {
    Value* v = Writable(handle, {ParamType::Texture, ParamType::TextureCube});
    if (!v) return D3DERR_INVALIDCALL;
    // The new texture gets its reference before the old one is released. Setting the texture that
    // is already held therefore never lets its count reach zero in between.
    if (texture) texture->AddRef();
    if (v->texture) v->texture->Release();
    v->texture = texture;
    return D3D_OK;
  }
  HRESULT GetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9** texture) override {
    const Value* v = Readable(handle, {ParamType::Texture, ParamType::TextureCube});
    if (!v || !texture) return D3DERR_INVALIDCALL;
    *texture = v->texture;
    // The caller receives its own reference. A null texture is returned as null, with no reference
    // taken.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
  }

  HRESULT OnLostDevice() override {
    // While this flag is set, `Begin` fails. `OnResetDevice` clears it again.
    lost_ = true;
    return D3D_OK;
  }
  HRESULT OnResetDevice() override {
    lost_ = false;
    return D3D_OK;
  }

  // Called through the device's program hook, after `BeginPass` has installed this effect as the
  // hook for a pass with a program.
  void Apply(detail::DeviceGL& device) override;

 private:
  ~Effect() override;

  static D3DXHANDLE Handle(const Technique& t) { return t.decl->name.c_str(); }
  // Returns the count of techniques when `t` is not found. Callers pass pointers from
  // `FindTechnique`, which are always found.
  size_t IndexOf(const Technique* t) const {
    for (size_t i = 0; i < techniques_.size(); ++i)
      if (techniques_[i].get() == t) return i;
    return techniques_.size();
  }
  // Matches the handle pointer first. It then falls back to comparing text, so a caller's own copy
  // of a technique name also works as a handle.
  Technique* FindTechnique(D3DXHANDLE handle) {
    if (!handle) return nullptr;
    for (const auto& t : techniques_)
      if (Handle(*t) == handle) return t.get();
    return FindTechniqueByText(handle);
  }
  Technique* FindTechniqueByText(const char* name) {
    for (const auto& t : techniques_)
      if (!t->decl->name.empty() && t->decl->name == name) return t.get();
    return nullptr;
  }
  // Pass handles are matched by pointer only, so only handles returned by `GetPass` are
  // recognised.
  const PassGL* FindPass(D3DXHANDLE handle) {
    if (!handle) return nullptr;
    for (const auto& t : techniques_)
      for (const PassGL& p : t->passes)
        if (p.decl->name.c_str() == handle) return &p;
    return nullptr;
  }
  // Also compares by pointer and then by text. This lets `SetFloat("name", ...)` work without
  // first calling `GetParameterByName`.
  Param* FindParam(D3DXHANDLE handle) {
    if (!handle) return nullptr;
    for (const auto& p : params_)
      if (p->decl.name.c_str() == handle) return p.get();
    for (const auto& p : params_)
      if (p->decl.name == handle) return p.get();
    return nullptr;
  }
  // Fails when the parameter's declared type is not in `types`. For example, `SetMatrix` on a
  // Float4 parameter fails. On success the version rises before the caller writes, which marks the
  // value stale for every pass.
  Value* Writable(D3DXHANDLE handle, std::initializer_list<ParamType> types) {
    Param* p = FindParam(handle);
    if (!p || std::find(types.begin(), types.end(), p->decl.type) == types.end()) return nullptr;
    ++p->value->version;
    return p->value.get();
  }
  // Does the same type check as `Writable` but leaves the version alone, so reading never triggers
  // an upload.
  const Value* Readable(D3DXHANDLE handle, std::initializer_list<ParamType> types) {
    Param* p = FindParam(handle);
    if (!p || std::find(types.begin(), types.end(), p->decl.type) == types.end()) return nullptr;
    return p->value.get();
  }

  GLuint CompileShader(int program, std::string* log);
  bool LinkPass(const Technique& technique, PassGL* pass, std::string* log);
  void ApplyStates(const PassGL& pass, bool onlyParameters);
  void SaveStates();
  void RestoreStates();

  detail::DeviceGL* device_;
  Pool* pool_;
  effect::EffectSource source_;
  std::vector<std::unique_ptr<Param>> params_;
  std::vector<std::unique_ptr<Technique>> techniques_;
  // Indexed like `source_.programs`. Compiled shaders stay alive after linking, so later passes
  // can link against them; the destructor deletes them.
  std::vector<GLuint> shaders_;  // per program declaration, 0 when it did not compile
  // Each program's compile log is kept so that every technique using a failed program can repeat
  // the log in its own warning.
  std::vector<std::string> shaderLogs_;
  Technique* current_ = nullptr;
  bool lost_ = false;
  bool begun_ = false;
  DWORD beginFlags_ = 0;
  int activePass_ = -1;
  // Points into `current_->passes`. It is set only when a pass with a program begins, and `Apply`
  // does nothing while it is null.
  const PassGL* programPass_ = nullptr;  // the pass whose program the hook binds
  std::vector<SavedState> saved_;
  // Each saved texture holds a reference from `GetTexture`, which `RestoreStates` releases after
  // setting the texture back.
  std::vector<std::pair<DWORD, IDirect3DBaseTexture9*>> savedTextures_;
  detail::ProgramHook* savedHook_ = nullptr;
  bool hookSaved_ = false;
};

Effect::~Effect() {
  // Ends an open Begin first, so the saved states are restored and their texture references
  // released before the effect goes away.
  if (begun_) End();
  // Makes the context current before any GL object is deleted. The hook is cleared first, so the
  // device no longer calls `Apply` on a destroyed effect.
  device_->MakeCurrent();
  if (device_->GetProgramHook() == this) device_->SetProgramHook(nullptr);
  for (const auto& t : techniques_)
    for (const PassGL& p : t->passes)
      if (p.program) glDeleteProgram(p.program);
  for (GLuint s : shaders_)
    if (s) glDeleteShader(s);
  params_.clear();  // the values may hold textures, which hold the device
  if (pool_) pool_->Release();
  device_->Release();
}

bool Effect::Build(effect::EffectSource source, std::string* errors, std::string* warnings) {
  // Techniques and passes keep pointers into `source_`'s vectors. `source_` must therefore not
  // change after this point, or those pointers would dangle.
  source_ = std::move(source);
  for (const effect::ParamDecl& decl : source_.params) {
    auto param = std::make_unique<Param>();
    param->decl = decl;
    // Without a pool, a parameter marked shared is treated like an ordinary one and gets its own
    // value.
    if (decl.shared && pool_) {
      std::shared_ptr<Value>& slot = pool_->shared[decl.name];
      // A name already held in the pool with another type fails the whole effect.
      if (slot && slot->type != decl.type) {
        *errors += "line " + std::to_string(decl.line) + ": the shared parameter '" + decl.name + "' is a " +
                   effect::ParamTypeName(slot->type) + " in the pool\n";
        return false;
      }
      // Only the first effect to declare the name seeds the defaults. Later effects see whatever
      // is currently in the pool.
      if (!slot) {
        slot = std::make_shared<Value>(decl.type);
        std::memcpy(slot->f, decl.floats, sizeof(slot->f));
        slot->i = decl.integer;
      }
      param->value = slot;
    } else {
      param->value = std::make_shared<Value>(decl.type);
      std::memcpy(param->value->f, decl.floats, sizeof(decl.floats));
      param->value->i = decl.integer;
    }
    params_.push_back(std::move(param));
  }

  // Shaders are created in the device's context, so that context must be current here.
  device_->MakeCurrent();
  shaders_.assign(source_.programs.size(), 0);
  shaderLogs_.assign(source_.programs.size(), std::string());
  // Marks a program as attempted even when it fails, so a program used by several passes is
  // compiled at most once. Its failure is remembered through `shaders_` being 0.
  std::vector<bool> compiled(source_.programs.size(), false);
  for (const effect::TechniqueDecl& decl : source_.techniques) {
    auto technique = std::make_unique<Technique>();
    technique->decl = &decl;
    std::string log;
    for (const effect::PassDecl& passDecl : decl.passes) {
      PassGL pass;
      pass.decl = &passDecl;
      if (passDecl.vertexProgram >= 0) {
        // Both indices are used directly into `shaders_` and `compiled`. A pass that names a
        // vertex program must therefore also carry a pixel program index in range.
        for (int program : {passDecl.vertexProgram, passDecl.pixelProgram}) {
          if (!compiled[program]) {
            compiled[program] = true;
            shaders_[program] = CompileShader(program, &shaderLogs_[program]);
          }
        }
        // When a shader is missing, linking is skipped and both programs' stored logs go into this
        // technique's warning, even if one of them compiled.
        if (!shaders_[passDecl.vertexProgram] || !shaders_[passDecl.pixelProgram]) {
          technique->valid = false;
          for (int program : {passDecl.vertexProgram, passDecl.pixelProgram}) log += shaderLogs_[program];
        } else if (!LinkPass(*technique, &pass, &log)) {
          technique->valid = false;
        }
      }
      // Failed passes are still kept, so pass indices and `GetPass` stay aligned with the
      // declaration. Their `program` is 0.
      technique->passes.push_back(std::move(pass));
    }
    if (!technique->valid) {
      *warnings +=
          "technique '" + decl.name + "' (line " + std::to_string(decl.line) + ") is not valid here:\n";
      *warnings += log;
    }
    techniques_.push_back(std::move(technique));
  }
  // Problems with programs only invalidate techniques. The effect itself fails only on a pool type
  // conflict.
  return true;
}

GLuint Effect::CompileShader(int index, std::string* log) {
  const effect::ProgramDecl& program = source_.programs[index];
  // The prologue declares the built-ins and a uniform for every parameter in every program. Each
  // program can therefore name any parameter, and unused ones get location -1 at link time.
  std::string text = "#version 330 core\n";
  text += kBuiltinDeclarations;
  if (program.vertex) text += kVertexInputs;
  for (const auto& p : params_)
    text += std::string("uniform ") + GlslType(p->decl.type) + " " + p->decl.name + ";\n";
  // Renames the author's main in vertex programs so that the wrapper appended below can call it
  // and then apply the pixel offset.
  if (program.vertex) text += "#define main zrv_UserMain\n";
  // Resets line numbering so that compiler messages refer to lines of the effect file. `TidyLog`
  // then rewrites those messages into "line N:" form.
  text += "#line " + std::to_string(program.line) + "\n";
  text += program.source;
  if (program.vertex) {
    // Direct3D 9 puts pixel centres at integer coordinates: the layer shifts
    // every position by half a pixel, as for the fixed function.
    text +=
        "\n#undef main\nvoid main() {\n  zrv_UserMain();\n"
        "  gl_Position.xy += zrv_PixelOffset * gl_Position.w;\n}\n";
  }
  GLuint shader = glCreateShader(program.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // At least one byte, so that `data()` points at a writable buffer even when the driver reports a
  // length of 0. The resize then trims everything from the first NUL onward.
  std::string info(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, info.data());
  info.resize(std::strlen(info.c_str()));
  *log += TidyLog(info, std::string(program.vertex ? "vertex" : "pixel") + " program '" + program.name + "'");
  // The failed shader is deleted and 0 is returned. `Build` reads 0 as "did not compile".
  glDeleteShader(shader);
  return 0;
}

bool Effect::LinkPass(const Technique& technique, PassGL* pass, std::string* log) {
  const effect::PassDecl& decl = *pass->decl;
  const std::string where = "pass '" + decl.name + "' of technique '" + technique.decl->name + "'";
  GLuint program = glCreateProgram();
  glAttachShader(program, shaders_[decl.vertexProgram]);
  glAttachShader(program, shaders_[decl.pixelProgram]);
  glLinkProgram(program);
  // Detaching after the link leaves the linked program intact. The shaders remain owned by
  // `shaders_` for other passes to reuse.
  glDetachShader(program, shaders_[decl.vertexProgram]);
  glDetachShader(program, shaders_[decl.pixelProgram]);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  // On a link failure the pass keeps `program` 0 and the log gains the driver's message, tagged
  // with the pass and technique.
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string info(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, info.data());
    info.resize(std::strlen(info.c_str()));
    *log += TidyLog(info, where);
    glDeleteProgram(program);
    return false;
  }
  pass->program = program;
  auto loc = [program](const char* name) { return glGetUniformLocation(program, name); };
  auto& b = pass->builtin;
  b.world = loc("zrv_World");
  b.view = loc("zrv_View");
  b.projection = loc("zrv_Projection");
  b.worldView = loc("zrv_WorldView");
  b.viewProjection = loc("zrv_ViewProjection");
  b.worldViewProjection = loc("zrv_WorldViewProjection");
  b.ambient = loc("zrv_Ambient");
  b.fogColor = loc("zrv_FogColor");
  b.fogParams = loc("zrv_FogParams");
  b.matDiffuse = loc("zrv_MaterialDiffuse");
  b.matAmbient = loc("zrv_MaterialAmbient");
  b.matSpecular = loc("zrv_MaterialSpecular");
  b.matEmissive = loc("zrv_MaterialEmissive");
  b.matPower = loc("zrv_MaterialPower");
  b.lightCount = loc("zrv_LightCount");
  b.lightPosition = loc("zrv_LightPosition");
  b.lightDirection = loc("zrv_LightDirection");
  b.lightDiffuse = loc("zrv_LightDiffuse");
  b.lightSpecular = loc("zrv_LightSpecular");
  b.lightAmbient = loc("zrv_LightAmbient");
  b.lightAttenuation = loc("zrv_LightAttenuation");
  b.lightSpot = loc("zrv_LightSpot");
  b.viewport = loc("zrv_Viewport");
  b.pixelOffset = loc("zrv_PixelOffset");
  // `glUniform1i` acts on the program in use, so the program must be bound while the sampler
  // stages are set.
  glUseProgram(program);
  // Pushes exactly one location and one version per parameter. This keeps `paramLocations` and
  // `uploaded` indexable in parallel with `params_` in `Apply`.
  for (size_t i = 0; i < params_.size(); ++i) {
    const Param& p = *params_[i];
    GLint l = loc(p.decl.name.c_str());
    pass->paramLocations.push_back(l);
    pass->uploaded.push_back(0);
    if (l < 0 || (p.decl.type != ParamType::Texture && p.decl.type != ParamType::TextureCube)) continue;
    // A sampled texture reads the stage the pass binds it to.
    int stage = -1;
    // The first Texture assignment in the pass's own states that names this parameter gives the
    // stage. For example, `Texture[2] = <diffuseMap>` makes the sampler read stage 2.
    for (const effect::StateAssign& s : decl.states) {
      if (s.kind == effect::StateKind::Texture && s.param == static_cast<int>(i)) {
        stage = static_cast<int>(s.index);
        break;
      }
    }
    // A texture the programs sample without any stage binding fails the link of this pass, which
    // invalidates its technique.
    if (stage < 0) {
      *log += "line " + std::to_string(decl.line) + ": the programs sample '" + p.decl.name +
              "' but the pass binds it to no stage with Texture[n] = <" + p.decl.name + "> (" + where + ")\n";
      glUseProgram(0);
      glDeleteProgram(program);
      pass->program = 0;
      return false;
    }
    glUniform1i(l, stage);
  }
  glUseProgram(0);
  // The program binding was changed directly through GL, so the device is told that its GL state
  // changed behind it.
  device_->InvalidateGLState();
  return true;
}

// With `onlyParameters` set, as from `CommitChanges`, only the assignments fed by parameters are
// applied again. Constant states were already set by `BeginPass`.
void Effect::ApplyStates(const PassGL& pass, bool onlyParameters) {
  for (const effect::StateAssign& s : pass.decl->states) {
    if (onlyParameters && s.param < 0) continue;
    if (s.kind == effect::StateKind::Texture) {
      // A Texture assignment always names a parameter. Its current texture is bound to the stage,
      // and a null texture unbinds it.
      device_->SetTexture(s.index, params_[s.param]->value->texture);
      continue;
    }
    DWORD value = s.value;
    if (s.param >= 0) {
      const Value& v = *params_[s.param]->value;
      // For a float-valued state, the float's bits go into the DWORD. A parameter of 0.5 stored as
      // a float sets 0x3F000000, whereas an integer state gets the truncated value from `AsDword`.
      if (s.valueKind == effect::ValueKind::Float) {
        float f = v.AsFloat();
        std::memcpy(&value, &f, 4);
      } else {
        value = v.AsDword();
      }
    }
    switch (s.kind) {
      case effect::StateKind::Render:
        device_->SetRenderState(s.state, value);
        break;
      case effect::StateKind::Stage:
        device_->SetTextureStageState(s.index, s.state, value);
        break;
      case effect::StateKind::Sampler:
        device_->SetSamplerState(s.index, s.state, value);
        break;
      default:
        break;
    }
  }
}

void Effect::SaveStates() {
  saved_.clear();
  savedTextures_.clear();
  // Only the first value seen for each state is saved. States assigned by several passes are
  // therefore restored to what they were before `Begin`, not to the value from an earlier pass.
  auto seen = [this](effect::StateKind kind, DWORD state, DWORD index) {
    for (const SavedState& s : saved_)
      if (s.kind == kind && s.state == state && s.index == index) return true;
    return false;
  };
  for (const PassGL& pass : current_->passes) {
    for (const effect::StateAssign& s : pass.decl->states) {
      if (s.kind == effect::StateKind::Texture) {
        bool have = false;
        for (const auto& t : savedTextures_) have = have || t.first == s.index;
        if (have) continue;
        IDirect3DBaseTexture9* texture = nullptr;
        // `GetTexture` adds a reference to the returned texture, which `RestoreStates` later
        // releases. Only the first occurrence of each stage is saved.
        device_->GetTexture(s.index, &texture);
        savedTextures_.push_back({s.index, texture});
        continue;
      }
      // With this flag, sampler states set by the passes stay in effect after `End`.
      if (s.kind == effect::StateKind::Sampler && (beginFlags_ & D3DXFX_DONOTSAVESAMPLERSTATE)) continue;
      if (seen(s.kind, s.state, s.index)) continue;
      SavedState saved{s.kind, s.state, s.index, 0};
      switch (s.kind) {
        case effect::StateKind::Render:
          device_->GetRenderState(s.state, &saved.value);
          break;
        case effect::StateKind::Stage:
          device_->GetTextureStageState(s.index, s.state, &saved.value);
          break;
        case effect::StateKind::Sampler:
          device_->GetSamplerState(s.index, s.state, &saved.value);
          break;
        default:
          break;
      }
      saved_.push_back(saved);
    }
  }
}

// Puts back every saved state and texture in the order they were saved, then empties both lists. A
// second call therefore does nothing.
void Effect::RestoreStates() {
  for (const SavedState& s : saved_) {
    switch (s.kind) {
      case effect::StateKind::Render:
        device_->SetRenderState(s.state, s.value);
        break;
      case effect::StateKind::Stage:
        device_->SetTextureStageState(s.index, s.state, s.value);
        break;
      case effect::StateKind::Sampler:
        device_->SetSamplerState(s.index, s.state, s.value);
        break;
      default:
        break;
    }
  }
  for (auto& [stage, texture] : savedTextures_) {
    device_->SetTexture(stage, texture);
    if (texture) texture->Release();
  }
  saved_.clear();
  savedTextures_.clear();
}

HRESULT Effect::Begin(UINT* passes, DWORD flags) {
  // Fails while the device is lost, while another Begin is open, without a current technique, or
  // when the technique is invalid.
  if (!passes || begun_ || lost_ || !current_ || !current_->valid) return D3DERR_INVALIDCALL;
  begun_ = true;
  beginFlags_ = flags;
  activePass_ = -1;
  hookSaved_ = false;
  // D3DXFX_DONOTSAVESTATE skips all saving, including the program hook.
  // D3DXFX_DONOTSAVESHADERSTATE skips only the hook, so `End` leaves whichever hook the last pass
  // set.
  if (!(flags & D3DXFX_DONOTSAVESTATE)) {
    SaveStates();
    if (!(flags & D3DXFX_DONOTSAVESHADERSTATE)) {
      savedHook_ = device_->GetProgramHook();
      hookSaved_ = true;
    }
  }
  *passes = static_cast<UINT>(current_->passes.size());
  return D3D_OK;
}

HRESULT Effect::BeginPass(UINT pass) {
  // Passes must be bracketed. A second `BeginPass` without `EndPass` is refused.
  if (!begun_ || activePass_ >= 0 || pass >= current_->passes.size()) return D3DERR_INVALIDCALL;
  activePass_ = static_cast<int>(pass);
  const PassGL& p = current_->passes[pass];
  ApplyStates(p, false);
  // A pass with a program installs this effect as the device's hook. A pass without one removes
  // the hook only when it is this effect's, so the fixed function draws, while a hook set by
  // someone else is left in place.
  if (p.program) {
    programPass_ = &p;
    device_->SetProgramHook(this);
  } else if (device_->GetProgramHook() == this) {
    programPass_ = nullptr;
    device_->SetProgramHook(nullptr);
  }
  return D3D_OK;
}

HRESULT Effect::CommitChanges() {
  if (!begun_ || activePass_ < 0) return D3DERR_INVALIDCALL;
  // Re-sends parameter-fed states after parameter changes inside a pass. Uniforms need no work
  // here, because `Apply` compares versions before each use.
  ApplyStates(current_->passes[activePass_], true);
  return D3D_OK;
}

HRESULT Effect::EndPass() {
  if (!begun_ || activePass_ < 0) return D3DERR_INVALIDCALL;
  // Only marks the pass as ended. States and hook remain until the next `BeginPass` or `End`.
  activePass_ = -1;
  return D3D_OK;
}

HRESULT Effect::End() {
  if (!begun_) return D3DERR_INVALIDCALL;
  activePass_ = -1;
  begun_ = false;
  RestoreStates();
  if (hookSaved_) {
    device_->SetProgramHook(savedHook_);
    hookSaved_ = false;
  }
  return D3D_OK;
}

HRESULT Effect::GetParameterDesc(D3DXHANDLE handle, D3DXPARAMETER_DESC* desc) {
  Param* p = FindParam(handle);
  if (!p || !desc) return D3DERR_INVALIDCALL;
  desc->Name = p->decl.name.c_str();
  // Only Float4x4 reports 4x4. The scalar and texture kinds report 1x1, and the vector kinds
  // report one row with as many columns as components.
  desc->Flags = p->decl.shared ? D3DX_PARAMETER_SHARED : 0;
  desc->Rows = 1;
  desc->Columns = 1;
  switch (p->decl.type) {
    case ParamType::Float:
    case ParamType::Int:
    case ParamType::Bool:
      desc->Class = D3DXPC_SCALAR;
      desc->Type = p->decl.type == ParamType::Float ? D3DXPT_FLOAT
                   : p->decl.type == ParamType::Int ? D3DXPT_INT
                                                    : D3DXPT_BOOL;
      break;
    case ParamType::Float4x4:
      desc->Class = D3DXPC_MATRIX_ROWS;
      desc->Type = D3DXPT_FLOAT;
      desc->Rows = desc->Columns = 4;
      break;
    case ParamType::Texture:
    case ParamType::TextureCube:
      desc->Class = D3DXPC_OBJECT;
      desc->Type = p->decl.type == ParamType::Texture ? D3DXPT_TEXTURE2D : D3DXPT_TEXTURECUBE;
      break;
    default:
      desc->Class = D3DXPC_VECTOR;
      desc->Type = D3DXPT_FLOAT;
      desc->Columns = static_cast<UINT>(effect::ParamComponents(p->decl.type));
      break;
  }
  // Gives 4 bytes per component, so a type with 3 components reports 12. Textures report 4.
  desc->Bytes = p->decl.type == ParamType::Texture || p->decl.type == ParamType::TextureCube
                    ? 4
                    : static_cast<UINT>(4 * effect::ParamComponents(p->decl.type));
  return D3D_OK;
}

void Effect::Apply(detail::DeviceGL& device) {
  const PassGL* pass = programPass_;
  // Does nothing when no pass with a program is active. That case arises after a programless pass
  // cleared `programPass_`.
  if (!pass || !pass->program) return;
  glUseProgram(pass->program);
  const auto& b = pass->builtin;
  // Built-in uniforms are sent on every call, with no version check, because the device's
  // transforms, lights and states can change between draws without the effect knowing.
  const detail::BuiltinState& s = device.Builtins();
  auto matrix = [](GLint l, const D3DMATRIX& m) {
    if (l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, &m.m[0][0]);
  };
  matrix(b.world, s.world);
  matrix(b.view, s.view);
  matrix(b.projection, s.projection);
  matrix(b.worldView, s.worldView);
  matrix(b.worldViewProjection, s.worldViewProjection);
  if (b.viewProjection >= 0) {
    // Computed here as view times projection, following the row-vector order of the Direct3D
    // matrices, and only when the program uses it.
    D3DXMATRIX vp = D3DXMATRIX(s.view) * D3DXMATRIX(s.projection);
    matrix(b.viewProjection, vp);
  }
  DWORD value = 0;
  float c[4];
  if (b.ambient >= 0) {
    device.GetRenderState(D3DRS_AMBIENT, &value);
    ColorToFloats(value, c);
    glUniform4fv(b.ambient, 1, c);
  }
  if (b.fogColor >= 0) {
    device.GetRenderState(D3DRS_FOGCOLOR, &value);
    ColorToFloats(value, c);
    glUniform4fv(b.fogColor, 1, c);
  }
  if (b.fogParams >= 0) {
    DWORD start = 0, end = 0, density = 0, enable = 0;
    device.GetRenderState(D3DRS_FOGSTART, &start);
    device.GetRenderState(D3DRS_FOGEND, &end);
    device.GetRenderState(D3DRS_FOGDENSITY, &density);
    device.GetRenderState(D3DRS_FOGENABLE, &enable);
    // The fourth component is 1 when fog is enabled and 0 otherwise. The first three are the float
    // bits stored in the fog render states.
    glUniform4f(b.fogParams, AsFloat(start), AsFloat(end), AsFloat(density), enable ? 1.0f : 0.0f);
  }
  if (b.matDiffuse >= 0 || b.matAmbient >= 0 || b.matSpecular >= 0 || b.matEmissive >= 0 || b.matPower >= 0) {
    D3DMATERIAL9 m{};
    device.GetMaterial(&m);
    if (b.matDiffuse >= 0) glUniform4fv(b.matDiffuse, 1, &m.Diffuse.r);
    if (b.matAmbient >= 0) glUniform4fv(b.matAmbient, 1, &m.Ambient.r);
    if (b.matSpecular >= 0) glUniform4fv(b.matSpecular, 1, &m.Specular.r);
    if (b.matEmissive >= 0) glUniform4fv(b.matEmissive, 1, &m.Emissive.r);
    if (b.matPower >= 0) glUniform1f(b.matPower, m.Power);
  }
  if (b.lightCount >= 0) glUniform1i(b.lightCount, s.lightCount);
  // The light arrays are uploaded only when lights exist. With zero lights, the programs see only
  // `zrv_LightCount` = 0.
  if (s.lightCount > 0) {
    float position[detail::kShaderLights][4], direction[detail::kShaderLights][4],
        diffuse[detail::kShaderLights][4], specular[detail::kShaderLights][4],
        ambient[detail::kShaderLights][4], atten[detail::kShaderLights][4], spot[detail::kShaderLights][2];
    // The count is clamped to `kShaderLights`, so the stack arrays and the uploaded count never
    // exceed that many entries.
    const int n = std::min(s.lightCount, detail::kShaderLights);
    for (int i = 0; i < n; ++i) {
      std::memcpy(position[i], s.lights[i].positionType, 16);
      std::memcpy(direction[i], s.lights[i].directionRange, 16);
      std::memcpy(diffuse[i], s.lights[i].diffuse, 16);
      std::memcpy(specular[i], s.lights[i].specular, 16);
      std::memcpy(ambient[i], s.lights[i].ambient, 16);
      std::memcpy(atten[i], s.lights[i].attenuation, 16);
      std::memcpy(spot[i], s.lights[i].spot, 8);
    }
    if (b.lightPosition >= 0) glUniform4fv(b.lightPosition, n, &position[0][0]);
    if (b.lightDirection >= 0) glUniform4fv(b.lightDirection, n, &direction[0][0]);
    if (b.lightDiffuse >= 0) glUniform4fv(b.lightDiffuse, n, &diffuse[0][0]);
    if (b.lightSpecular >= 0) glUniform4fv(b.lightSpecular, n, &specular[0][0]);
    if (b.lightAmbient >= 0) glUniform4fv(b.lightAmbient, n, &ambient[0][0]);
    if (b.lightAttenuation >= 0) glUniform4fv(b.lightAttenuation, n, &atten[0][0]);
    if (b.lightSpot >= 0) glUniform2fv(b.lightSpot, n, &spot[0][0]);
  }
  if (b.viewport >= 0 || b.pixelOffset >= 0) {
    D3DVIEWPORT9 vp{};
    device.GetViewport(&vp);
    // A zero width or height is treated as 1, so the offset never divides by zero.
    const float w = vp.Width ? static_cast<float>(vp.Width) : 1.0f;
    const float h = vp.Height ? static_cast<float>(vp.Height) : 1.0f;
    if (b.viewport >= 0) glUniform4f(b.viewport, static_cast<float>(vp.X), static_cast<float>(vp.Y), w, h);
    // The y offset is negative because Direct3D's y axis points down the screen while clip-space y
    // points up.
    if (b.pixelOffset >= 0) glUniform2f(b.pixelOffset, 1.0f / w, -1.0f / h);
  }
  // The effect's parameters, when they changed since this program got them.
  auto& uploaded = const_cast<std::vector<uint64_t>&>(pass->uploaded);
  for (size_t i = 0; i < params_.size(); ++i) {
    const GLint l = pass->paramLocations[i];
    const Value& v = *params_[i]->value;
    // Skips parameters the program does not use and values this pass already holds. A shared value
    // changed by another effect has a new version, so it is uploaded again here.
    if (l < 0 || uploaded[i] == v.version) continue;
    uploaded[i] = v.version;
    switch (v.type) {
      case ParamType::Float:
        glUniform1f(l, v.f[0]);
        break;
      case ParamType::Float2:
        glUniform2fv(l, 1, v.f);
        break;
      case ParamType::Float3:
        glUniform3fv(l, 1, v.f);
        break;
      case ParamType::Float4:
        glUniform4fv(l, 1, v.f);
        break;
      case ParamType::Float4x4:
        glUniformMatrix4fv(l, 1, GL_FALSE, v.f);
        break;
      case ParamType::Int:
      case ParamType::Bool:
        glUniform1i(l, v.i);
        break;
      default:
        break;  // samplers keep their stage
    }
  }
}

}  // namespace

// Creates an empty, zero-filled buffer of the requested size. The caller owns the one reference.
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = new Buffer(size);
  return D3D_OK;
}

// Creates an empty pool. Effects created with it fill the name map as they declare shared
// parameters.
HRESULT D3DXCreateEffectPool(ID3DXEffectPool** pool) {
  if (!pool) return D3DERR_INVALIDCALL;
  *pool = new Pool();
  return D3D_OK;
}

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT size, const void* defines,
                         void* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors) {
  if (errors) *errors = nullptr;
  if (effect) *effect = nullptr;
  // Only devices of the GL implementation can host effects. Preprocessor defines and include
  // handlers are refused rather than ignored.
  auto* gl = dynamic_cast<detail::DeviceGL*>(device);
  if (!gl || !data || !effect || defines || include) return D3DERR_INVALIDCALL;
  effect::EffectSource source;
  std::string messages;
  // On a parse failure, the parser's messages are returned through `errors` and no effect is
  // created.
  if (!effect::ParseEffect(static_cast<const char*>(data), size, &source, &messages)) {
    if (errors) *errors = TextBuffer(messages);
    return E_FAIL;
  }
  std::string warnings;
  // The pool is cast statically, so it must come from `D3DXCreateEffectPool`.
  auto* created = new Effect(gl, static_cast<Pool*>(pool));
  if (!created->Build(std::move(source), &messages, &warnings)) {
    // Release deletes the partly built effect. Its destructor also releases the device and pool
    // references taken by the constructor.
    created->Release();
    if (errors) *errors = TextBuffer(messages);
    return E_FAIL;
  }
  // A successful effect can still return text through `errors`, listing the techniques that are
  // not valid here. The result is D3D_OK either way.
  if (errors && !warnings.empty()) *errors = TextBuffer(warnings);
  *effect = created;
  return D3D_OK;
}

}  // namespace gfx
