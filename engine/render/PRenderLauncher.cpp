// The renderer's services for the launcher's scene: the screen projection,
// layer transforms, ambient light, immediate lights, the static mesh cache,
// ground decals, the shared shadow material and the loading screen.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/core/PUtils.h"
#include "engine/files/PDataFile.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/scene/PRenderObject.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/gfx/D3DX9Tex.h"
#include "platform/gfx/DxErr.h"

using namespace gfx;

namespace {

// Source name Report passes to FormatDxError, so logged failures name this file.
constexpr const char* kSourceFile = "Render\\PRenderLauncher";
// Margin added around the box's half extents on x and y in AddBoxDecal.
constexpr float kDecalBorder = 0.1f;
// Height added to each decal vertex's z, lifting it off the ground triangle it copies.
constexpr float kDecalLift = 0.03f;
constexpr float kDegenerate = 1e-30f;
constexpr float kOffScreen = -1e6f;
constexpr int32_t kShadowLayer = 16;
constexpr const char* kShadowEffect = "shadow.fx";
constexpr const char* kBackgroundFile = "data\\textures\\back2.jpg";
constexpr const char* kProgressFile = "data\\textures\\load.tga";
constexpr DWORD kScreenFormat = 0x144;  // XYZRHW | DIFFUSE | TEX1
constexpr float kBarTop = 758.0f;
constexpr float kBarBottom = 768.0f;
constexpr float kBarPixelsPerUnit = 10.24f;

void Report(int line, HRESULT hr) {
  LogPrint(GetLog(), 0, "%s", FormatDxError(kSourceFile, line, hr).c_str());
}

// The ground-plane point of (s, t) under the basis matrix (rows u, v, -,
// origin), or the (s, t) of a ground point under its inverse.
D3DXVECTOR2 Apply(const D3DXMATRIX& m, const D3DXVECTOR2& p) {
  return D3DXVECTOR2(p.x * m._11 + p.y * m._21 + m._41, p.x * m._12 + p.y * m._22 + m._42);
}

// u and v fill rows one and two and origin fills row four, with an identity z row, so the matrix
// inverts exactly when u and v are neither zero nor parallel.
D3DXMATRIX BasisMatrix(const D3DXVECTOR2& origin, const D3DXVECTOR2& u, const D3DXVECTOR2& v) {
  return D3DXMATRIX(u.x, u.y, 0, 0, v.x, v.y, 0, 0, 0, 0, 1, 0, origin.x, origin.y, 0, 1);
}

// A determinant that is zero, infinite or NaN counts as failure even when D3DX returns a matrix.
bool Invert(const D3DXMATRIX& m, D3DXMATRIX* inverse) {
  float determinant = 0.0f;
  return D3DXMatrixInverse(inverse, &determinant, &m) != nullptr && determinant != 0.0f &&
         std::isfinite(determinant);
}

float Dot(const D3DXVECTOR2& a, const D3DXVECTOR2& b) {
  return a.x * b.x + a.y * b.y;
}

}  // namespace

SPCachedMesh::~SPCachedMesh() {
  if (vertexBuffer) vertexBuffer->Release();
  if (indexBuffer) indexBuffer->Release();
}

// Unhooks the frame block from the static block before dropping it; the loading textures are
// nulled so DrawLoadingScreen loads them again.
void CPRender::ReleaseLauncherResources() {
  if (m_pRenderBlock) m_pRenderBlock->SetMergedBlock(nullptr);
  m_pStaticBlock = nullptr;
  m_MeshCache.clear();
  if (m_pLoadingBackground) m_pLoadingBackground->Release();
  if (m_pLoadingProgress) m_pLoadingProgress->Release();
  m_pLoadingBackground = m_pLoadingProgress = nullptr;
  m_pShadowMaterial = nullptr;
}

// Maps clip x/w from -1..1 to 0..width and y/w from 1..-1 to 0..height, so x/w = 0 and y/w = 1
// give (width/2, 0); z is always 0.
D3DXVECTOR3* CPRender::WorldToScreen(D3DXVECTOR3* out, const D3DXVECTOR3* world) const {
  const D3DXVECTOR4 p(world->x, world->y, world->z, 1.0f);
  D3DXVECTOR4 clip;
  D3DXVec4Transform(&clip, &p, &m_ViewProjection);
  if (clip.w == 0.0f) {
    *out = D3DXVECTOR3(kOffScreen, kOffScreen, 0.0f);
    return out;
  }
  const float w = static_cast<float>(cfg::screenWidth);
  const float h = static_cast<float>(cfg::screenHeight);
  out->x = (clip.x / clip.w + 1.0f) * w * 0.5f;
  out->y = h * 0.5f - (clip.y / clip.w) * h * 0.5f;
  out->z = 0.0f;
  return out;
}

// Each call raises the layer's count, which DrawSky requires to be above zero; the transform is
// copied into the layer.
void CPRender::SetLayerTransform(const D3DXMATRIX* transform, int32_t key) {
  SPRenderLayer& layer = GetLayer(key);
  layer.key = key;
  ++layer.count;
  layer.hasTransform = true;
  layer.transform = *transform;
}

// Kept packed for the device's ambient state and as floats with alpha 1; without a device only the
// stored values change.
void CPRender::SetAmbient(D3DCOLOR colour, float r, float g, float b) {
  m_AmbientColour = colour;
  m_AmbientVector = D3DXVECTOR4(r, g, b, 1.0f);
  if (m_pDevice) m_pDevice->SetRenderState(D3DRS_AMBIENT, colour);
}

// At most kMaxLights queued lights are set and enabled, and every slot above them is disabled so
// an earlier frame's lights go off: 3 queued lights fill slots 0 to 2.
void CPRender::ApplyLights() {
  const int count = std::clamp(lightCount, 0, kMaxLights);
  for (int i = 0; i < count; ++i) {
    if (m_pDevice) m_pDevice->SetLight(static_cast<DWORD>(i), &lights[i]);
    if (lights[i].Type == D3DLIGHT_DIRECTIONAL) m_DirectionalLight = lights[i];
    if (m_pDevice) m_pDevice->LightEnable(static_cast<DWORD>(i), TRUE);
  }
  if (m_pDevice)
    for (int i = count; i < kMaxLights; ++i) m_pDevice->LightEnable(static_cast<DWORD>(i), FALSE);
  lightCount = 0;
}

// ---- mesh cache ------------------------------------------------------------------------------

std::shared_ptr<SPCachedMesh> CPRender::GetMesh(const std::string& name, const SPVertex* vertices,
                                                const uint16_t* indices, int32_t vertexCount, int32_t indexCount) {
  // Names that differ only in case share one record, and the first call's geometry is the one
  // kept; later calls' arrays are not read.
  std::string key = name;
  ToLower(key);
  auto found = m_MeshCache.find(key);
  if (found != m_MeshCache.end()) return found->second;

  auto mesh = std::make_shared<SPCachedMesh>();
  vertexCount = vertices ? std::max(vertexCount, 0) : 0;
  indexCount = indices ? std::max(indexCount, 0) : 0;
  mesh->vertices.assign(vertices, vertices + vertexCount);
  mesh->indices.assign(indices, indices + indexCount);
  ++m_nMeshesMade;

  bool made = m_pDevice && vertexCount > 0 && indexCount > 0;
  HRESULT hr = D3D_OK;
  if (made) {
    hr = m_pDevice->CreateVertexBuffer(static_cast<UINT>(vertexCount) * sizeof(SPVertex), D3DUSAGE_WRITEONLY,
                                       SPVertex::kFormat, D3DPOOL_MANAGED, &mesh->vertexBuffer, nullptr);
    if (SUCCEEDED(hr))
      hr = m_pDevice->CreateIndexBuffer(static_cast<UINT>(indexCount) * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                        D3DPOOL_MANAGED, &mesh->indexBuffer, nullptr);
    void* v = nullptr;
    void* i = nullptr;
    // Each step runs only when every earlier one succeeded; offset and size zero lock the whole
    // buffer.
    if (SUCCEEDED(hr)) hr = mesh->vertexBuffer->Lock(0, 0, &v, 0);
    if (SUCCEEDED(hr)) {
      std::memcpy(v, vertices, static_cast<size_t>(vertexCount) * sizeof(SPVertex));
      mesh->vertexBuffer->Unlock();
      hr = mesh->indexBuffer->Lock(0, 0, &i, 0);
    }
    if (SUCCEEDED(hr)) {
      std::memcpy(i, indices, static_cast<size_t>(indexCount) * 2);
      mesh->indexBuffer->Unlock();
    }
    made = SUCCEEDED(hr);
  }
  if (made) {
    mesh->vertexCount = vertexCount;
    mesh->triangleCount = indexCount / 3;
  } else {
    // Nothing to draw from: the record stays without buffers.
    if (FAILED(hr)) Report(__LINE__, hr);
    // Frees buffers made before a later step failed, such as a vertex buffer whose index buffer
    // was not created.
    if (mesh->vertexBuffer) mesh->vertexBuffer->Release();
    if (mesh->indexBuffer) mesh->indexBuffer->Release();
    mesh->vertexBuffer = nullptr;
    mesh->indexBuffer = nullptr;
  }
  // Records without buffers are cached too, so the name is not retried until ClearMeshCache.
  m_MeshCache.emplace(std::move(key), mesh);
  return mesh;
}

void CPRender::ClearMeshCache() {
  m_MeshCache.clear();
  ClearStaticBlock();
}

// A new empty static block is made only in the launcher form with a device and a ring that can be
// created; otherwise none is left, and the frame block, if any, is pointed at whatever remains.
void CPRender::ClearStaticBlock() {
  m_pStaticBlock = nullptr;
  if (m_pDevice && IsLauncher()) {
    // One pair whose contents survive its locks: the merged vertices stay
    // while each frame's flush lays out the indices of what it draws.
    CPSmartPtr<CPRenderBlock> block = new CPRenderBlock();
    block->SetStaticOnly(true);
    if (block->CreateRing(1, 0, 0, true)) m_pStaticBlock = block;
  }
  if (m_pRenderBlock) m_pRenderBlock->SetMergedBlock(m_pStaticBlock);
}

// ---- ground decals -----------------------------------------------------------------------------

bool CPRender::FitDecalBasis(D3DXVECTOR2& origin, D3DXVECTOR2& u, D3DXVECTOR2& v, const D3DXVECTOR2& farPoint,
                             D3DXMATRIX* inverse) {
  // An invertible basis is grown to hold the far point and the far point plus u and plus v: origin
  // (0,0), u (2,0), v (0,1) and far point (0,3) give t up to 4, so v becomes (0,4) and u stays.
  D3DXMATRIX basis = BasisMatrix(origin, u, v);
  if (Invert(basis, inverse)) {
    float sMin = 0.0f, sMax = 1.0f, tMin = 0.0f, tMax = 1.0f;
    for (const D3DXVECTOR2& p : {farPoint, farPoint + u, farPoint + v}) {
      const D3DXVECTOR2 st = Apply(*inverse, p);
      sMin = std::min(sMin, st.x), sMax = std::max(sMax, st.x);
      tMin = std::min(tMin, st.y), tMax = std::max(tMax, st.y);
    }
    const D3DXVECTOR2 o = Apply(basis, D3DXVECTOR2(sMin, tMin));
    u = Apply(basis, D3DXVECTOR2(sMax, tMin)) - o;
    v = Apply(basis, D3DXVECTOR2(sMin, tMax)) - o;
    origin = o;
  } else {
    // Here u and v are zero or parallel: a zero edge is replaced by the direction to the far
    // point, and a parallel pair first becomes one edge along u.
    D3DXVECTOR2 farPointMoved = farPoint;
    if (Dot(u, u) <= kDegenerate) {
      u = farPoint - origin;
    } else if (Dot(v, v) <= kDegenerate) {
      v = farPoint - origin;
    } else {
      // f places v's tip along u: u (1,0) and v (-2,0) give f = -2, the origin moved by (-2,0) and
      // u (3,0); above 1, v alone covers u.
      const float f = Dot(u, v) / Dot(u, u);
      if (f < 0.0f) {
        origin = origin + u * f;
        // The far point moves with the origin, so v keeps the far point's offset from the old
        // origin.
        farPointMoved = farPointMoved + u * f;
        u = u * (1.0f - f);
      } else if (f > 1.0f) {
        u = v;
      }
      v = farPointMoved - origin;
    }
  }
  // Fails when even the repaired basis is degenerate, such as a far point on the line of u.
  return Invert(BasisMatrix(origin, u, v), inverse);
}

// Rebuilds the decal mesh from the query's ground triangles, textured by the box footprint that
// FitDecalBasis fits.
void CPRender::AddBoxDecal(CPSmartPtr<CPGameObject> decal, const D3DXMATRIX* matrix,
                           const SPGroundQuery& ground) {
  if (!decal || !matrix) return;
  CPRenderObject* mesh = decal->GetRenderObject();
  if (!mesh) return;
  const D3DXVECTOR4& e = decal->GetMainBox().GetHalfExtents();
  // Corner 0 is the origin, corners 1 and 2 end u and v, and corner 3 is the far point; only their
  // x and y are used.
  const D3DXVECTOR3 corners[4] = {D3DXVECTOR3(-e.x - kDecalBorder, -e.y - kDecalBorder, -e.z),
                                  D3DXVECTOR3(e.x + kDecalBorder, -e.y - kDecalBorder, -e.z),
                                  D3DXVECTOR3(-e.x - kDecalBorder, kDecalBorder - e.y, -e.z),
                                  D3DXVECTOR3(-e.x - kDecalBorder, e.y - kDecalBorder, -e.z)};
  D3DXVECTOR3 placed[4];
  D3DXVec3TransformCoordArray(placed, sizeof(D3DXVECTOR3), corners, sizeof(D3DXVECTOR3), matrix, 4);
  D3DXVECTOR2 origin(placed[0].x, placed[0].y);
  D3DXVECTOR2 u = D3DXVECTOR2(placed[1].x, placed[1].y) - origin;
  D3DXVECTOR2 v = D3DXVECTOR2(placed[2].x, placed[2].y) - origin;
  D3DXMATRIX inverse;
  // Returning here keeps the mesh's previous geometry, since it is cleared only below.
  if (!FitDecalBasis(origin, u, v, D3DXVECTOR2(placed[3].x, placed[3].y), &inverse)) return;

  mesh->modelVertices.clear();
  mesh->worldVertices.clear();
  mesh->indices.clear();
  // Sorted corners identify a triangle, so one listed twice, in either winding, is added once.
  std::set<std::tuple<int32_t, int32_t, int32_t>> seen;
  const int32_t count = std::clamp(ground.count, 0, SPGroundQuery::kMaxTriangles);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t triangle = ground.triangles[k];
    // Skips a triangle number past the last whole triangle, and every triangle when there are no
    // indices.
    if (!ground.indices || triangle < 0 || triangle >= ground.indexCount / 3) continue;
    int32_t corner[3] = {ground.indices[triangle * 3], ground.indices[triangle * 3 + 1],
                         ground.indices[triangle * 3 + 2]};
    if (!ground.vertices ||
        std::any_of(corner, corner + 3, [&](int32_t i) { return i < 0 || i >= ground.vertexCount; }))
      continue;
    int32_t sorted[3] = {corner[0], corner[1], corner[2]};
    std::sort(sorted, sorted + 3);
    if (!seen.emplace(sorted[0], sorted[1], sorted[2]).second) continue;
    // 16-bit indices number at most 65536 vertices.
    if (mesh->modelVertices.size() + 3 > 65536) break;

    const D3DXVECTOR3& p0 = ground.vertices[corner[0]];
    const D3DXVECTOR3& p1 = ground.vertices[corner[1]];
    const D3DXVECTOR3& p2 = ground.vertices[corner[2]];
    // The normal's side follows the triangle's winding, from (p2 - p0) × (p1 - p0).
    const D3DXVECTOR3 a = p2 - p0, b = p1 - p0;
    D3DXVECTOR3 normal, cross;
    D3DXVec3Cross(&cross, &a, &b);
    D3DXVec3Normalize(&normal, &cross);
    for (const D3DXVECTOR3* p : {&p0, &p1, &p2}) {
      SPVertex vertex{};
      vertex.x = p->x, vertex.y = p->y, vertex.z = p->z + kDecalLift;
      vertex.nx = normal.x, vertex.ny = normal.y, vertex.nz = normal.z;
      vertex.diffuse = 0xFFFFFFFF;
      const D3DXVECTOR2 st = Apply(inverse, D3DXVECTOR2(p->x, p->y));
      // s from 0 to 1 gives u from -1 to 0.
      vertex.u = st.x - 1.0f;
      vertex.v = st.y;
      mesh->indices.push_back(static_cast<uint16_t>(mesh->modelVertices.size()));
      mesh->modelVertices.push_back(vertex);
    }
  }
  mesh->worldVertices = mesh->modelVertices;
}

// Asked for once and kept until ReleaseLauncherResources; a missing manager or a null result is
// asked for again on the next call.
CPSmartPtr<CPMaterial> CPRender::GetShadowMaterial() {
  if (!m_pShadowMaterial)
    if (CPMaterialManager* materials = GetMaterialManager())
      m_pShadowMaterial = materials->GetMaterial(kShadowLayer, kShadowEffect, {});
  return m_pShadowMaterial;
}

// ---- loading screen --------------------------------------------------------------------------

IDirect3DTexture9* CPRender::LoadLoadingTexture(const char* name) {
  // A missing or empty file gives null with no log entry; only a failed creation is reported.
  CPDataFile file(name);
  if (FAILED(file.Load()) || file.GetSize() <= 0) return nullptr;
  IDirect3DTexture9* texture = nullptr;
  const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
      m_pDevice, file.GetData(), static_cast<UINT>(file.GetSize()), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
      0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_FILTER_BOX | D3DX_FILTER_DITHER, 0, nullptr,
      nullptr, &texture);
  if (FAILED(hr)) {
    Report(__LINE__, hr);
    return nullptr;
  }
  return texture;
}

void CPRender::DrawLoadingScreen(int progress) {
  if (!m_pDevice) return;
  // A picture that fails to load stays null and is tried again on every call.
  if (!m_pLoadingBackground) m_pLoadingBackground = LoadLoadingTexture(kBackgroundFile);
  if (!m_pLoadingProgress) m_pLoadingProgress = LoadLoadingTexture(kProgressFile);

  IDirect3DDevice9* d = m_pDevice;
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d->BeginScene();
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_WORLD, &identity);
  d->SetTransform(D3DTS_PROJECTION, &identity);
  d->SetTransform(D3DTS_VIEW, &identity);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ZENABLE, FALSE);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d->SetFVF(kScreenFormat);

  const float w = static_cast<float>(cfg::screenWidth), h = static_cast<float>(cfg::screenHeight);
  d->SetTexture(0, m_pLoadingBackground);
  // The -0.5 offsets put texel centres on pixel centres; v ends at 0.75, so the picture's top
  // three quarters fill the screen.
  const SPScreenVertex background[4] = {{w - 0.5f, -0.5f, 1.0f, 1.0f, 0, 1.0f, 0.0f},
                                        {w - 0.5f, h - 0.5f, 1.0f, 1.0f, 0, 1.0f, 0.75f},
                                        {-0.5f, -0.5f, 1.0f, 1.0f, 0, 0.0f, 0.0f},
                                        {-0.5f, h - 0.5f, 1.0f, 1.0f, 0, 0.0f, 0.75f}};
  d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, background, sizeof(SPScreenVertex));

  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTexture(0, m_pLoadingProgress);
  // Progress 50 gives a 512-pixel bar from the left, with u running to 50, one texture width per
  // unit.
  const float x = static_cast<float>(progress) * kBarPixelsPerUnit;
  const auto units = static_cast<float>(progress);
  const SPScreenVertex bar[4] = {{x, kBarTop, 1.0f, 1.0f, 0xFFFFFFFF, units, 0.0f},
                                 {x, kBarBottom, 1.0f, 1.0f, 0xFFFFFFFF, units, 1.0f},
                                 {0.0f, kBarTop, 1.0f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f},
                                 {0.0f, kBarBottom, 1.0f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f}};
  d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, bar, sizeof(SPScreenVertex));

  d->EndScene();
  d->Present(nullptr, nullptr, nullptr, nullptr);
}

// ---- the launcher's frame ---------------------------------------------------------------------

void CPRender::FlushPendingBlocks() {
  // Flushes blocks in submission order, then empties the list so each one is flushed once.
  for (const auto& block : m_PendingBlocks) block->Flush();
  m_PendingBlocks.clear();
}

// Uses the device unchecked; DrawBakedParts composes each part's world with the matrix kept here.
void CPRender::SetLayerWorld(const SPRenderLayer& layer) {
  if (layer.hasTransform)
    m_LayerWorld = layer.transform;
  else
    D3DXMatrixIdentity(&m_LayerWorld);
  m_pDevice->SetTransform(D3DTS_WORLD, &m_LayerWorld);
}

// One indexed draw per baked part from its cached mesh buffers, at its world times the layer
// world; parts without usable buffers are skipped.
void CPRender::DrawBakedParts(CPIVBlock* block) {
  bool drew = false;
  for (const auto& part : block->GetRenderParts()) {
    if (!part->IsBaked()) continue;
    const auto* mesh = dynamic_cast<const CPRenderObject*>(part.Get());
    const SPCachedMesh* cached = mesh ? mesh->cacheEntry.get() : nullptr;
    if (!cached || !cached->vertexBuffer || !cached->indexBuffer || cached->triangleCount <= 0) continue;
    const D3DXMATRIX world = mesh->worldMatrix * m_LayerWorld;
    m_pDevice->SetTransform(D3DTS_WORLD, &world);
    m_pDevice->SetStreamSource(0, cached->vertexBuffer, 0, sizeof(SPVertex));
    m_pDevice->SetIndices(cached->indexBuffer);
    ++m_nDrawCalls;
    m_nIndicesDrawn += cached->triangleCount * 3;
    const HRESULT hr =
        m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(cached->vertexCount), 0,
                                        static_cast<UINT>(cached->triangleCount));
    if (FAILED(hr)) Report(__LINE__, hr);
    drew = true;
  }
  // After a draw the device holds the last mesh's world and buffers, so the layer world is
  // restored and the bound-buffer record cleared for the next block to bind its own.
  if (!drew) return;
  m_pDevice->SetTransform(D3DTS_WORLD, &m_LayerWorld);
  m_pBoundVertices = nullptr;
  m_pBoundIndices = nullptr;
}
