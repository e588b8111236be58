/*
 * Loads sky resources from the data tree, keeps sky geometry in fixed-size device buffers, and
 * hands sky colours and sun light to the renderer. Each load releases its slot before reading, so
 * a failed load leaves that slot null rather than holding the old resource. SetGeometry stores the
 * arrays and uploads the transformed copy. TransformVertices only rewrites that copy in memory, so
 * it must be followed by SetGeometry with keepTransformed before Draw shows the result. The colour
 * helpers turn 0 to 255 floats into packed colours or light channels.
 */
#include "engine/sky/VertexObject.h"

#include <cmath>
#include <cstring>

#include "engine/core/PLog.h"
#include "engine/files/PDataFile.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderDevice.h"
#include "platform/gfx/D3DX9Tex.h"
#include "platform/gfx/DxErr.h"

using namespace gfx;

namespace {

void ReportDxError(int line, HRESULT hr) {
  LogPrint(GetLog(), 0, "DXError if %s on line %d\n%s\n%s\n", __FILE__, line, DXGetErrorString9(hr),
           DXGetErrorDescription9(hr));
}

// Resource names are written with either slash; the data tree (loose files
// and archive entries alike) is named with backslashes.
std::string DataName(std::string name) {
  // For example "Clouds/sky.fx" becomes "Clouds\sky.fx".
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

// Nulling after Release lets the destructor and a later reload run on the same slot without
// releasing it twice.
template <class T>
void ReleaseSlot(T*& slot) {
  if (slot) slot->Release();
  slot = nullptr;
}

}  // namespace

VertexObject::~VertexObject() {
  ReleaseSlot(texture);
  ReleaseSlot(effect);
  ReleaseSlot(altEffect);
  ReleaseSlot(indexBuffer);
  ReleaseSlot(vertexBuffer);
}

// Only the effects are forwarded; the texture and buffers live in the managed pool, which the
// runtime restores across a reset.
void VertexObject::OnLostDevice() {
  if (effect) effect->OnLostDevice();
  if (altEffect) altEffect->OnLostDevice();
}

void VertexObject::OnResetDevice() {
  if (effect) effect->OnResetDevice();
  if (altEffect) altEffect->OnResetDevice();
}

HRESULT VertexObject::LoadTexture(const std::string& name) {
  // Released before the read, so a missing file leaves no texture instead of a stale one.
  ReleaseSlot(texture);
  CPDataFile file(DataName(name));
  const HRESULT read = file.Load();
  if (FAILED(read)) return read;
  const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
      GetRenderDevice(), file.GetData(), static_cast<UINT>(file.GetSize()), D3DX_DEFAULT, D3DX_DEFAULT,
      D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, 0,
      nullptr, nullptr, &texture);
  if (FAILED(hr)) {
    // Cleared so Draw binds no texture after a failed creation.
    texture = nullptr;
    ReportDxError(__LINE__, hr);
  }
  return hr;
}

HRESULT VertexObject::LoadEffect(const std::string& name) {
  return LoadEffectInto(effect, name);
}

HRESULT VertexObject::LoadAltEffect(const std::string& name) {
  return LoadEffectInto(altEffect, name);
}

HRESULT VertexObject::LoadEffectInto(ID3DXEffect*& slot, const std::string& name) {
  ReleaseSlot(slot);
  CPDataFile file(DataName(name));
  const HRESULT read = file.Load();
  if (FAILED(read)) return read;
  ID3DXBuffer* errors = nullptr;
  const HRESULT hr = D3DXCreateEffect(GetRenderDevice(), file.GetData(), static_cast<UINT>(file.GetSize()),
                                      nullptr, nullptr, 0, nullptr, &slot, &errors);
  // The compile messages are dropped unread; only the HRESULT is reported.
  if (errors) errors->Release();
  if (FAILED(hr)) {
    slot = nullptr;
    ReportDxError(__LINE__, hr);
    return hr;
  }
  D3DXHANDLE technique = nullptr;
  // With no technique valid on this device, SetTechnique is skipped.
  if (SUCCEEDED(slot->FindNextValidTechnique(nullptr, &technique))) slot->SetTechnique(technique);
  return hr;
}

HRESULT VertexObject::SetGeometry(const std::vector<SkyVertex>& source, const std::vector<uint16_t>& indexList,
                                  bool keepTransformed) {
  // Checked before anything is stored, so refused geometry leaves the previous arrays and buffers
  // untouched.
  if (source.size() > kMaxVertices || indexList.size() > kMaxIndices) {
    LogPrint(GetLog(), 0, "Sky geometry of %zu vertices and %zu indices refused: the buffers hold %u and %u\n",
             source.size(), indexList.size(), kMaxVertices, kMaxIndices);
    return E_FAIL;
  }
  // A transformed copy is only kept when its size matches: keeping 100 transformed vertices
  // against 120 new ones rebuilds them from the source.
  if (keepTransformed && vertices.size() != source.size()) keepTransformed = false;
  // The caller may pass our own arrays.
  if (&source != &sourceVertices) sourceVertices = source;
  if (!keepTransformed) vertices = sourceVertices;
  if (&indexList != &indices) indices = indexList;

  IDirect3DDevice9* device = GetRenderDevice();
  // Both buffers are sized to the limits once, so any later geometry within them reuses the
  // buffers; if either buffer is missing, both are recreated.
  if (!vertexBuffer || !indexBuffer) {
    if (!device) return E_FAIL;
    ReleaseSlot(vertexBuffer);
    ReleaseSlot(indexBuffer);
    if (FAILED(device->CreateVertexBuffer(kMaxVertices * sizeof(SkyVertex), D3DUSAGE_WRITEONLY, kFvf,
                                          D3DPOOL_MANAGED, &vertexBuffer, nullptr)) ||
        FAILED(device->CreateIndexBuffer(kMaxIndices * sizeof(uint16_t), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         D3DPOOL_MANAGED, &indexBuffer, nullptr))) {
      LogPrint(GetLog(), 0, "Sky geometry: the vertex or index buffer could not be created\n");
      ReleaseSlot(vertexBuffer);
      ReleaseSlot(indexBuffer);
      return E_FAIL;
    }
  }
  void* vertexData = nullptr;
  void* indexData = nullptr;
  // Only the used bytes are locked and copied; Draw bounds its reads by the array sizes, so older
  // data past them is never drawn.
  const UINT vertexBytes = static_cast<UINT>(sourceVertices.size() * sizeof(SkyVertex));
  const UINT indexBytes = static_cast<UINT>(indices.size() * sizeof(uint16_t));
  if (FAILED(vertexBuffer->Lock(0, vertexBytes, &vertexData, 0))) return E_FAIL;
  if (FAILED(indexBuffer->Lock(0, indexBytes, &indexData, 0))) {
    vertexBuffer->Unlock();
    return E_FAIL;
  }
  // The transformed copy is what gets uploaded, not the source.
  if (vertexBytes) std::memcpy(vertexData, vertices.data(), vertexBytes);
  if (indexBytes) std::memcpy(indexData, indices.data(), indexBytes);
  vertexBuffer->Unlock();
  indexBuffer->Unlock();
  return 0;
}

HRESULT VertexObject::TransformVertices(const D3DXMATRIX& matrix) {
  // Resizing from the source keeps the strided write below within the array.
  if (vertices.size() != sourceVertices.size()) vertices = sourceVertices;
  if (sourceVertices.empty()) return 0;
  // A stride of 48 bytes touches only each vertex's position; normals, colours and texture
  // coordinates stay as copied.
  D3DXVec3TransformCoordArray(reinterpret_cast<D3DXVECTOR3*>(&vertices[0].x), sizeof(SkyVertex),
                              reinterpret_cast<const D3DXVECTOR3*>(&sourceVertices[0].x), sizeof(SkyVertex),
                              &matrix, static_cast<UINT>(sourceVertices.size()));
  return 0;
}

HRESULT VertexObject::Draw() {
  IDirect3DDevice9* device = SkyDevice();
  // Nothing uploaded yet: nothing to draw from.
  if (!device || !vertexBuffer || !indexBuffer) return E_FAIL;
  device->SetFVF(kFvf);
  device->SetIndices(indexBuffer);
  device->SetStreamSource(0, vertexBuffer, 0, sizeof(SkyVertex));
  HRESULT result = E_FAIL;
  ID3DXEffect* in_use = useAltEffect ? altEffect : effect;
  const UINT vertexCount = static_cast<UINT>(vertices.size());
  // Trailing indices that make no whole triangle are ignored: 10 indices draw 3 triangles.
  const UINT triangles = static_cast<UINT>(indices.size() / 3);
  // A missing alternative effect fails instead of falling back to the main one.
  if (useAltEffect && !altEffect) return E_FAIL;
  // With no effect, the vertices are drawn once through the fixed-function pipeline with the
  // vertex format.
  if (!in_use) return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, triangles);
  // Bound on every draw, so a reloaded texture takes effect at once.
  in_use->SetTexture("tex0", texture);
  UINT passes = 0;
  // An effect of zero passes leaves result at E_FAIL.
  if (FAILED(in_use->Begin(&passes, 0))) return E_FAIL;
  for (UINT p = 0; p < passes; ++p) {
    in_use->BeginPass(p);
    result = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, triangles);
    in_use->EndPass();
  }
  in_use->End();
  return result;
}

IDirect3DDevice9* SkyDevice() {
  return GetRenderDevice();
}

namespace {

// 300.7 keeps 300, whose low byte is 44; -1 gives 255. The bound is the largest float below 2^31,
// and NaN fails the test.
uint32_t LowByte(float channel) {
  // The integer part's low eight bits; a value no int holds (a damaged
  // file's) gives 0 rather than an undefined conversion.
  if (!(std::fabs(channel) < 2147483520.0f)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(channel)) & 0xFFu;
}

}  // namespace

D3DCOLOR PackSkyColour(float r, float g, float b) {
  // For example (255, 128, 0) packs to 0xFFFF8000.
  return 0xFF000000u | LowByte(r) << 16 | LowByte(g) << 8 | LowByte(b);
}

int SunLightByte(float value) {
  if (value >= 1.0f) return 255;
  if (!(value > 0.0f)) return 0;
  // Rounded to nearest: 0.5 gives 128. NaN falls into the 0 case.
  return static_cast<int>(value * 255.0f + 0.5f);
}

void SetSkyAmbient(float r, float g, float b) {
  constexpr float kScale = 0.003921569f;  // 1/255
  // The renderer receives the colour both packed and as 0 to 1 channels, so 255 becomes 1.0.
  if (CPRender* render = GetRender()) render->SetAmbient(PackSkyColour(r, g, b), r * kScale, g * kScale, b * kScale);
}

void SetSkyFogColour(float r, float g, float b) {
  if (CPRender* render = GetRender()) render->SetFogColour(PackSkyColour(r, g, b));
}

D3DLIGHT9* g_pSkyLevelLight = nullptr;

D3DLIGHT9& SkySunLightRecord() {
  if (g_pSkyLevelLight) return *g_pSkyLevelLight;
  // Built once as a zeroed directional light; the level's record takes over whenever the pointer
  // is set.
  static D3DLIGHT9 own = [] {
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    return light;
  }();
  return own;
}

void SetSunLight(const D3DXVECTOR3& direction, const float colour[4]) {
  D3DLIGHT9& light = SkySunLightRecord();
  D3DXVECTOR3 normal;
  D3DXVec3Normalize(&normal, &direction);
  light.Direction = normal;
  // 1/256, not 1/255: full white is a shade under 1.
  constexpr float kScale = 0.00390625f;
  // A full channel of 1.0 becomes 255 / 256, about 0.996.
  const float r = static_cast<float>(SunLightByte(colour[0])) * kScale;
  const float g = static_cast<float>(SunLightByte(colour[1])) * kScale;
  const float b = static_cast<float>(SunLightByte(colour[2])) * kScale;
  light.Diffuse = D3DCOLORVALUE{r, g, b, 0.0f};
  light.Specular = D3DCOLORVALUE{r, g, b, 0.0f};
  if (CPRender* render = GetRender()) {
    render->AddLight(light);
    render->ApplyLights();
  }
}

void ClearSkyDepth() {
  // Only depth is cleared, to the far value 1.0, so the track drawn afterwards is never hidden
  // behind the dome or billboards.
  if (IDirect3DDevice9* device = SkyDevice()) device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
}
