/*
 * CPRender owns the Direct3D device and draws one frame per Update call. During a frame, materials
 * file themselves into layers, which are keyed records holding effect entries, which in turn hold
 * texture-block entries pointing at materials. Cameras are attached to layers, and boxes, lines
 * and lights are collected. Update then flushes pending render blocks, submits the frame's own
 * block, walks the layers in key order drawing each effect's materials, and presents. Start must
 * come before Update; Stop, also run by the destructor, releases the device objects.
 */
#include "engine/render/PRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/config/PConfig.h"
#include "engine/core/PLog.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/render/PDeviceResource.h"
#include "engine/render/PEffect.h"
#include "engine/render/PIVBlock.h"
#include "engine/render/PIVertexBuffer.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRenderDevice.h"
#include "engine/render/PTextureBlock.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/gfx/DxErr.h"

using namespace gfx;

CPRender* g_pRender = nullptr;

namespace {

constexpr const char* kSourceFile = "Render\\PRender";
// "Инициализация рендеринга" and "Доступные видеорежимы" in Windows-1251.
constexpr const char* kStartText =
    "\xC8\xED\xE8\xF6\xE8\xE0\xEB\xE8\xE7\xE0\xF6\xE8\xFF\x20\xF0\xE5\xED\xE4\xE5\xF0\xE8\xED\xE3\xE0";
constexpr const char* kModesText =
    "\xC4\xEE\xF1\xF2\xF3\xEF\xED\xFB\xE5\x20\xE2\xE8\xE4\xE5\xEE\xF0\xE5\xE6\xE8\xEC\xFB";
// Entries idle for more than this many frames are dropped.
constexpr int32_t kIdleFrames = 10;
constexpr D3DCOLOR kBoxColor = 0xFF00FF00;
constexpr D3DCOLOR kStatColor = 0xFF0000FF;
constexpr DWORD kFadeFormat = 0x144;  // XYZRHW | DIFFUSE | TEX1

// Every Direct3D failure is logged with this file's name and the caller's line; the caller then
// carries on or gives up on its own.
void Report(int line, HRESULT hr) {
  LogPrint(GetLog(), 0, "%s", FormatDxError(kSourceFile, line, hr).c_str());
}


SPVertex LineVertex(float x, float y, float z, D3DCOLOR color) {
  // The vertex is value-initialized, so every field other than position and diffuse colour is
  // zero.
  SPVertex v{};
  v.x = x, v.y = y, v.z = z;
  v.diffuse = color;
  return v;
}

}  // namespace

// ---- layer records ---------------------------------------------------------------------

void SPLayerMaterial::OnDrop() {
  // Clearing the flag makes the material's next AddBlock file it with the renderer again.
  if (material) material->SetRegistered(false);
}

SPLayerMaterial* SPLayerEffect::Find(const CPTextureBlock* block) const {
  for (const auto& entry : materials)
    if (entry->textures.Get() == block) return entry.get();
  return nullptr;
}

SPLayerEffect* SPRenderLayer::Find(const CPEffect* fx) const {
  for (const auto& entry : effects)
    if (entry->effect.Get() == fx) return entry.get();
  return nullptr;
}

// ---- construction -----------------------------------------------------------------------

CPRender::CPRender() {
  g_pRender = this;
  // The Direct3D object is made here, before Start, because CreateDevice gives up with E_FAIL when
  // it is null.
  m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
}

CPRender::~CPRender() {
  m_PendingBlocks.clear();
  // Dropping the layers clears the registered flags of their materials.
  m_Layers.clear();
  m_Boxes.clear();
  m_pRenderBlock = nullptr;
  m_LineVertices.clear();
  // A renderer that never started, or was never stopped, still lets go of
  // its device objects.
  CPRender::Stop();
  if (g_pRender == this) g_pRender = nullptr;
}

bool CPRender::Start() {
  m_nIndicesDrawn = 0;
  m_nDrawCalls = 0;
  LogPrint(GetLog(), 0, "%s\n", kStartText);
  HRESULT hr = CreateDevice();
  if (FAILED(hr)) {
    Report(__LINE__, hr);
    return false;
  }
  // The global device is published only after creation succeeded; Stop clears it again before
  // releasing.
  SetRenderDevice(m_pDevice);
  D3DCAPS9 caps{};
  if (SUCCEEDED(m_pDevice->GetDeviceCaps(&caps)))
    m_nMaxAnisotropy = static_cast<int32_t>(std::max<DWORD>(caps.MaxAnisotropy, 1));

  D3DXFONT_DESC desc{};
  desc.Height = 16;
  desc.Width = 0;
  desc.Weight = FW_BOLD;
  desc.MipLevels = 1;
  desc.Italic = FALSE;
  desc.CharSet = 0;
  desc.OutputPrecision = 0;
  desc.Quality = 2;
  desc.PitchAndFamily = 1;
  if (FAILED(D3DXCreateFontIndirect(m_pDevice, &desc, &m_pFont))) m_pFont = nullptr;

  m_dSecondsCounted = g_TotalTime;
  m_fFramesCounted = 0.0f;
  std::snprintf(m_ModeText, sizeof(m_ModeText), "%dx%dx%d", cfg::screenWidth, cfg::screenHeight,
                cfg::screenBPP);

  // The frame's own render block is made here, before any Update submits it.
  m_pRenderBlock = new CPRenderBlock();
  m_pRenderBlock->CreateBuffers(0, 0, 0);
  if (IsLauncher()) ClearStaticBlock();
  // The default states also attach the screen camera to the screen layer.
  SetDefaultStates();
  return true;
}

void CPRender::Stop() {
  ReleaseLauncherResources();
  if (m_pFont) {
    m_pFont->Release();
    m_pFont = nullptr;
  }
  m_pSky.reset();
  if (m_pDevice) {
    // Nothing may create resources on a device that is going away.
    if (GetRenderDevice() == m_pDevice) SetRenderDevice(nullptr);
    m_pDevice->Release();
    m_pDevice = nullptr;
  }
  if (m_pD3D) {
    m_pD3D->Release();
    m_pD3D = nullptr;
  }
}

// ---- device creation --------------------------------------------------------------------

HRESULT CPRender::CreateDevice() {
  // Without the Direct3D object nothing can be queried, so creation fails at once.
  if (!m_pD3D) return E_FAIL;
  m_PresentParams = {};
  m_PresentParams.BackBufferCount = 1;
  m_PresentParams.EnableAutoDepthStencil = TRUE;
  m_PresentParams.AutoDepthStencilFormat = D3DFMT_D16;
  HWND window = g_pKernel ? static_cast<HWND>(g_pKernel->GetWindow()) : nullptr;

  // Windowed mode takes the back buffer format from the desktop (D3DFMT_UNKNOWN) and presents
  // without waiting for the vertical retrace.
  if (cfg::fullScreen == 0) {
    m_PresentParams.Windowed = TRUE;
    m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_PresentParams.BackBufferCount = 1;
    m_PresentParams.BackBufferFormat = D3DFMT_UNKNOWN;
    m_PresentParams.BackBufferHeight = static_cast<UINT>(cfg::screenHeight);
    m_PresentParams.BackBufferWidth = static_cast<UINT>(cfg::screenWidth);
    m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    m_PresentParams.hDeviceWindow = window;
    HRESULT hr =
        m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, window, m_nBehaviourFlags, &m_PresentParams, &m_pDevice);
    if (FAILED(hr)) {
      Report(__LINE__, hr);
      m_pDevice = nullptr;
    }
    return hr;
  }

  // Returns the first candidate that the default adapter accepts as both display and back buffer
  // format in full screen, or 0 when none is accepted.
  auto find = [this](std::initializer_list<D3DFORMAT> candidates) -> D3DFORMAT {
    for (D3DFORMAT f : candidates)
      if (SUCCEEDED(m_pD3D->CheckDeviceType(0, D3DDEVTYPE_HAL, f, f, FALSE))) return f;
    return 0;
  };
  m_Format16 = find({D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5});
  m_Format32 = find({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8});
  // An adapter without a 32-bit format runs 32-bit modes in the 16-bit format, so both variables
  // then name the same format.
  if (m_Format32 == 0) m_Format32 = m_Format16;
  // After the fallback, this holds only when no 16-bit format was found either.
  if (m_Format16 == 0 && m_Format32 == 0) {
    LogPrint(GetLog(), 0, "Cannot found backbuffer format\n");
    return E_FAIL;
  }
  ListDisplayModes();

  m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  m_PresentParams.MultiSampleType = 0;
  m_PresentParams.Windowed = FALSE;
  m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  m_PresentParams.BackBufferHeight = static_cast<UINT>(cfg::screenHeight);
  m_PresentParams.BackBufferWidth = static_cast<UINT>(cfg::screenWidth);
  // Any setting other than 16 bits per pixel takes the 32-bit format, for example 24 or 32.
  m_PresentParams.BackBufferFormat = cfg::screenBPP == 16 ? m_Format16 : m_Format32;
  // The depth buffer's contents are not kept after Present, since every frame clears it.
  m_PresentParams.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
  m_PresentParams.FullScreen_RefreshRateInHz = 0;
  m_PresentParams.hDeviceWindow = window;
  HRESULT hr =
      m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, window, m_nBehaviourFlags, &m_PresentParams, &m_pDevice);
  if (FAILED(hr)) {
    Report(__LINE__, hr);
    m_pDevice = nullptr;
    return hr;
  }
  return S_OK;
}

void CPRender::ListDisplayModes() {
  // Only these three sizes are listed; any other size the adapter offers is skipped.
  static constexpr int kSizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
  m_DisplayModes.clear();
  const struct {
    D3DFORMAT format;
    int32_t bpp;
  } formats[2] = {{m_Format16, 16}, {m_Format32, 32}};
  for (const auto& f : formats) {
    const UINT count = m_pD3D->GetAdapterModeCount(0, f.format);
    for (UINT i = 0; i < count; ++i) {
      D3DDISPLAYMODE mode{};
      if (FAILED(m_pD3D->EnumAdapterModes(0, f.format, i, &mode))) continue;
      const bool standard = std::any_of(std::begin(kSizes), std::end(kSizes), [&](const int* s) {
        return mode.Width == static_cast<UINT>(s[0]) && mode.Height == static_cast<UINT>(s[1]);
      });
      if (!standard) continue;
      // Modes that differ only in refresh rate share size and format, so each is listed once. When
      // the 32-bit format fell back to the 16-bit one, the second pass finds every mode already
      // listed.
      const bool listed =
          std::any_of(m_DisplayModes.begin(), m_DisplayModes.end(), [&](const SPDisplayMode& m) {
            return m.height == static_cast<int32_t>(mode.Height) &&
                   m.width == static_cast<int32_t>(mode.Width) && m.format == f.format;
          });
      if (!listed)
        m_DisplayModes.push_back(
            {static_cast<int32_t>(mode.Height), static_cast<int32_t>(mode.Width), f.format, f.bpp});
    }
  }
  LogPrint(GetLog(), 0, "\n%s\n", kModesText);
  for (const SPDisplayMode& m : m_DisplayModes)
    LogPrint(GetLog(), 0, "%dx%dx%d\n", m.width, m.height, m.format == m_Format16 ? 16 : 32);
  LogPrint(GetLog(), 0, "\n");
}

// ---- registrations ------------------------------------------------------------------------

SPRenderLayer& CPRender::GetLayer(int32_t key) {
  // operator[] inserts an empty slot for a new key, which is then filled, so a layer exists for
  // any key asked for.
  std::unique_ptr<SPRenderLayer>& layer = m_Layers[key];
  if (!layer) {
    layer = std::make_unique<SPRenderLayer>();
    layer->key = key;
  }
  return *layer;
}

SPRenderLayer* CPRender::FindLayer(int32_t key) const {
  auto it = m_Layers.find(key);
  return it == m_Layers.end() ? nullptr : it->second.get();
}

void CPRender::AddToLayer(int32_t key, CPSmartPtr<CPBaseCamera> camera) {
  SPRenderLayer& layer = GetLayer(key);
  // The only decrement in this file is for a dropped material entry, so a layer given a camera
  // keeps a count of at least one and is never dropped as idle.
  ++layer.count;
  layer.key = key;
  layer.camera = std::move(camera);
}

void CPRender::AddMaterial(CPMaterial* material) {
  if (!material) return;
  SPRenderLayer& layer = GetLayer(material->GetLayer());
  ++layer.count;
  layer.key = material->GetLayer();
  // Each layer holds one effect entry per effect pointer, and each effect entry holds one material
  // entry per texture block; the counts track how many registrations pass through them.
  SPLayerEffect* fx = layer.Find(material->GetEffect());
  if (!fx) {
    layer.effects.push_back(std::make_unique<SPLayerEffect>());
    fx = layer.effects.back().get();
  }
  // The owner and the effect are set on the first registration only; later ones are just counted.
  if (++fx->count == 1) {
    fx->owner = &layer;
    fx->effect = material->GetEffect();
  }
  SPLayerMaterial* entry = fx->Find(material->GetTextureBlock());
  if (!entry) {
    fx->materials.push_back(std::make_unique<SPLayerMaterial>());
    entry = fx->materials.back().get();
  }
  // A later material with the same effect and block is counted, but the entry keeps pointing at
  // the first material.
  if (++entry->count == 1) {
    entry->owner = fx;
    entry->textures = material->GetTextureBlock();
    entry->material = material;
  }
}

void CPRender::AddRenderBlock(CPSmartPtr<CPRenderBlock> block) {
  if (block) m_PendingBlocks.push_back(std::move(block));
}

void CPRender::AddBox(CPSmartPtr<CPObb> box) {
  if (box) m_Boxes.push_back(std::move(box));
}

void CPRender::DrawLine(D3DCOLOR color, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
  // Each line is two vertices, drawn later as size/2 segments after the layer with key 10, while
  // exactly one camera layer has been seen.
  m_bLinesPending = true;
  m_LineVertices.push_back(LineVertex(from.x, from.y, from.z, color));
  m_LineVertices.push_back(LineVertex(to.x, to.y, to.z, color));
}

bool CPRender::AddLight(const D3DLIGHT9& light) {
  // The list is a fixed array of kMaxLights; further lights in the same pass are refused, and
  // Update empties the list after each frame.
  if (lightCount < 0 || lightCount >= kMaxLights) return false;
  lights[lightCount++] = light;
  return true;
}

// ---- the frame -----------------------------------------------------------------------------

void CPRender::DrawBlock(CPIVBlock* block) {
  // The launcher's baked parts are drawn even for blocks with no written geometry of their own,
  // which AddBlock lets through.
  if (block && m_pDevice && IsLauncher()) DrawBakedParts(block);
  if (!block || !block->written || !m_pDevice) return;
  CPIVertexBuffer* buffer = block->GetBuffer();
  if (!buffer) return;
  // A ring draws from the pair its last lock cycle wrote, since Unlock has already moved the
  // current pair on.
  const bool ring = buffer->GetRingCount() > 0;
  IDirect3DVertexBuffer9* vb =
      ring ? buffer->GetRingVertexBuffer(buffer->GetWrittenPair()) : buffer->GetVertexBuffer();
  IDirect3DIndexBuffer9* ib =
      ring ? buffer->GetRingIndexBuffer(buffer->GetWrittenPair()) : buffer->GetIndexBuffer();
  if (!vb || !ib) return;
  // Binding is skipped when the same pair is still bound. The cached pointers are reset each frame
  // and wherever DrawPrimitiveUP unbinds stream 0.
  if (vb != m_pBoundVertices || ib != m_pBoundIndices) {
    m_pDevice->SetStreamSource(0, vb, 0, sizeof(SPVertex));
    m_pDevice->SetIndices(ib);
    m_pBoundVertices = vb;
    m_pBoundIndices = ib;
  }
  ++m_nDrawCalls;
  m_nIndicesDrawn += block->indexCount;
  // Indices are absolute, so the base vertex is 0, and the count is in triangles. For example, 36
  // indices from firstIndex give 12 triangles over vertices firstVertex to firstVertex +
  // vertexCount - 1.
  HRESULT hr = m_pDevice->DrawIndexedPrimitive(
      D3DPT_TRIANGLELIST, 0, static_cast<UINT>(block->firstVertex), static_cast<UINT>(block->vertexCount),
      static_cast<UINT>(block->firstIndex), static_cast<UINT>(block->indexCount / 3));
  if (FAILED(hr)) Report(__LINE__, hr);
}

void CPRender::Update() {
  // Blocks submitted during the last pass are written into their buffers now.
  for (const auto& block : m_PendingBlocks) block->Flush();
  m_PendingBlocks.clear();

  // A lost device skips the frame until a reset brings it back.
  if (!m_pDevice || FAILED(m_pDevice->TestCooperativeLevel())) {
    // Dropping the frame's lists keeps a lost device from piling up geometry and lights over the
    // frames it skips.
    DropFrameLists();
    return;
  }

  // The frame's own block queues its geometry at the materials.
  if (m_pRenderBlock) m_pRenderBlock->Submit();
  // The launcher draws the merged meshes handed over in this frame from its
  // static ring, and writes the frame's geometry in the frame it was
  // gathered.
  if (IsLauncher()) {
    if (m_pStaticBlock) m_pStaticBlock->Submit();
    FlushPendingBlocks();
  }

  // Statistics of the frames drawn so far, once a second.
  m_dSecondsCounted += g_FrameDelta;
  m_fFramesCounted += 1.0f;
  // For example, 61 frames over 1.02 seconds give 59.80 FPS. The polygon count is the indices
  // drawn divided by three, for the last frame only, since the counters start again below.
  if (m_dSecondsCounted > 1.0) {
    // The line keeps what fits its 100 characters.
    char text[256];
    std::snprintf(text, sizeof(text), "FPS: %.2f (%s), polygons = %d, DrawPrimitive = %d",
                  m_fFramesCounted / m_dSecondsCounted, m_ModeText, m_nIndicesDrawn / 3, m_nDrawCalls);
    std::snprintf(m_StatText, sizeof(m_StatText), "%.99s", text);
    m_fFramesCounted = 0.0f;
    m_dSecondsCounted = 0.0;
    m_nStatTextLength = static_cast<int32_t>(std::strlen(m_StatText));
  }

  // The counters start again for this frame's draws, and no buffer is bound yet.
  m_nDrawCalls = 0;
  m_nIndicesDrawn = 0;
  m_pBoundVertices = nullptr;
  m_pBoundIndices = nullptr;

  // The scene starts on a black, cleared target and depth buffer.
  m_pDevice->BeginScene();
  m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);

  // The lights submitted this pass are on; every other light is off
  // (`ApplyLights`, which also keeps the last directional light for the
  // launcher's sky and shadows). The launcher's sky is drawn first, behind
  // the scene, and its sun applies the list.
  if (!IsLauncher() || !DrawSky()) ApplyLights();

  // Everything filed in the layers, in key order.
  DrawLayers();

  // The statistics line, over the scene, when the setting asks for it.
  if (cfg::statistic != 0 && m_pFont)
    m_pFont->DrawText(nullptr, m_StatText, m_nStatTextLength, &m_StatRect, DT_TOP | DT_LEFT, kStatColor);

  // Light submitters fill the list again during the next pass.
  lightCount = 0;

  // The fade quad is drawn last so that it darkens everything.
  if (static_cast<float>(m_nFadeScale) > m_fFadeLevel) DrawFade();

  // The frame is shown.
  m_pDevice->EndScene();
  m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);

  // Boxes and lines that no layer drew this frame are not kept: they
  // would pile up while nothing draws them.
  m_Boxes.clear();
  m_LineVertices.clear();
  m_bLinesPending = false;
  // The render blocks drop their gathered geometry only after Present, once every queued draw has
  // been issued.
  if (m_pRenderBlock) m_pRenderBlock->Clear();
  if (m_pStaticBlock) m_pStaticBlock->Clear();
}

void CPRender::DrawLayers() {
  int cameraLayers = 0;
  // Layers are erased in place, so the iterator comes from erase or is advanced by hand, never
  // both.
  for (auto it = m_Layers.begin(); it != m_Layers.end();) {
    SPRenderLayer& layer = *it->second;
    // An empty layer is kept for up to kIdleFrames frames after it last drew. For example, a layer
    // drawn in frame 100 is erased in frame 111.
    if (layer.count < 1) {
      if (g_FrameCounter - layer.drawnFrame > kIdleFrames)
        it = m_Layers.erase(it);
      else
        ++it;
      continue;
    }
    if (layer.camera) {
      // Boxes are drawn with the first camera's transforms, just before the second camera layer
      // replaces them, unless the layer with key 10 already drew and cleared them.
      if (cameraLayers == 1) DrawBoxes();
      ++cameraLayers;
      m_pDevice->SetTransform(D3DTS_VIEW, &layer.camera->GetViewMatrix());
      m_pDevice->SetTransform(D3DTS_PROJECTION, &layer.camera->GetProjectionMatrix());
      // The launcher keeps the view-projection product of its last scene camera below the screen
      // layer.
      if (IsLauncher() && layer.key < kLauncherScreenLayer)
        m_ViewProjection = layer.camera->GetViewMatrix() * layer.camera->GetProjectionMatrix();
    }
    if (IsLauncher()) SetLayerWorld(layer);
    layer.drawnFrame = g_FrameCounter;

    for (size_t e = 0; e < layer.effects.size();) {
      SPLayerEffect& entry = *layer.effects[e];
      // Effect entries with no registrations are kept for kIdleFrames frames after they last drew
      // and then erased; erasing does not advance the index.
      if (entry.count < 1) {
        if (g_FrameCounter - entry.drawnFrame > kIdleFrames)
          layer.effects.erase(layer.effects.begin() + static_cast<ptrdiff_t>(e));
        else
          ++e;
        continue;
      }
      DrawEffect(layer, entry);
      ++e;
    }

    // Lines and boxes are drawn after this layer's effects, so they lie over its geometry, and
    // only while exactly one camera layer has been seen.
    if (layer.key == 10 && cameraLayers == 1) {
      if (m_bLinesPending) DrawLines();
      DrawBoxes();
    }
    ++it;
  }
}

void CPRender::DrawEffect(SPRenderLayer& layer, SPLayerEffect& entry) {
  ID3DXEffect* effect = entry.effect ? entry.effect->GetD3DXEffect() : nullptr;
  UINT passes = 0;
  // Begin reports the pass count. A missing or failing effect empties its materials' queues, so
  // this frame's blocks are not drawn in the next frame.
  if (!effect || FAILED(effect->Begin(&passes, 0))) {
    // Not drawn this frame: the queued blocks are forgotten, not kept.
    for (const auto& m : entry.materials)
      if (m->material) m->material->GetBlockQueue().clear();
    return;
  }
  entry.drawnFrame = g_FrameCounter;
  for (size_t k = 0; k < entry.materials.size();) {
    SPLayerMaterial& m = *entry.materials[k];
    CPMaterial* material = m.material.Get();
    if (material && !material->GetBlockQueue().empty()) {
      // The material's texture block is set once, before its passes.
      entry.effect->SetTextures(m.textures.Get());
      m.drawnFrame = g_FrameCounter;
      for (UINT pass = 0; pass < passes; ++pass) {
        if (FAILED(effect->BeginPass(pass))) continue;
        material->DrawBlocks();
        effect->EndPass();
      }
      // Passes that all failed leave nothing queued for the next frame.
      material->GetBlockQueue().clear();
      ++k;
    } else if (g_FrameCounter - m.drawnFrame > kIdleFrames) {
      // The entry's drop hook clears the material's registered flag.
      entry.materials.erase(entry.materials.begin() + static_cast<ptrdiff_t>(k));
      --entry.count;
      --layer.count;
    } else {
      ++k;
    }
  }
  effect->End();
}

void CPRender::DrawBoxes() {
  if (m_Boxes.empty()) return;
  m_pBoundVertices = nullptr;
  m_pBoundIndices = nullptr;
  // Depth testing and writing are off, so every box edge shows through the scene, and with
  // lighting off the colour operation takes the vertex colour as it is.
  m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  m_pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  // Corners 0 to 3 and corners 4 to 7 each form a loop of four edges; the last four edges join
  // corner k to corner k + 4.
  static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                        {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  // Each box is 24 vertices, two per edge, drawn as 12 lines from user memory.
  SPVertex vertices[24];
  for (const auto& box : m_Boxes) {
    for (int e = 0; e < 12; ++e)
      for (int end = 0; end < 2; ++end) {
        const D3DXVECTOR4& c = box->GetCorner(kEdges[e][end]);
        vertices[e * 2 + end] = LineVertex(c.x, c.y, c.z, kBoxColor);
      }
    m_pDevice->DrawPrimitiveUP(D3DPT_LINELIST, 12, vertices, sizeof(SPVertex));
  }
  m_Boxes.clear();
  m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  m_pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
  m_pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

void CPRender::DrawLines() {
  m_pBoundVertices = nullptr;
  m_pBoundIndices = nullptr;
  m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  m_pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  // Fewer than two vertices make no line, so nothing is drawn then.
  if (m_LineVertices.size() >= 2)
    m_pDevice->DrawPrimitiveUP(D3DPT_LINELIST, static_cast<UINT>(m_LineVertices.size() / 2),
                               m_LineVertices.data(), sizeof(SPVertex));
  m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  m_pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
  m_pDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
  m_pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  m_LineVertices.clear();
  m_bLinesPending = false;
}

void CPRender::DrawFade() {
  m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  m_pDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  m_pDevice->SetFVF(kFadeFormat);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

  // The alpha is the part of the scale not yet faded in. For example, with a scale of 255,
  // SetFade(0.4) gives a level of 102 and an alpha of 153, which darkens the scene by that share.
  const auto alpha = static_cast<uint32_t>(static_cast<int32_t>(255.0f - m_fFadeLevel));
  // Only alpha is set; red, green and blue are 0, so the blend darkens toward black.
  const D3DCOLOR color = (alpha & 0xFF) << 24;
  const float w = static_cast<float>(cfg::screenWidth), h = static_cast<float>(cfg::screenHeight);
  // Pretransformed positions are shifted by half a pixel so the quad covers the screen's pixels
  // exactly; the four corners form a two-triangle strip.
  const SPScreenVertex quad[4] = {{w - 0.5f, -0.5f, 1.0f, 1.0f, color, 1.0f, 0.0f},
                                {w - 0.5f, h - 0.5f, 1.0f, 1.0f, color, 1.0f, 1.0f},
                                {-0.5f, -0.5f, 1.0f, 1.0f, color, 0.0f, 0.0f},
                                {-0.5f, h - 0.5f, 1.0f, 1.0f, color, 0.0f, 1.0f}};
  m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SPScreenVertex));

  // The states the fade changed are put back for later drawing, including SPVertex's vertex
  // format.
  m_pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
  m_pDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
  m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  m_pDevice->SetFVF(SPVertex::kFormat);
  m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

void CPRender::DropFrameLists() {
  if (m_pRenderBlock) m_pRenderBlock->Clear();
  if (m_pStaticBlock) m_pStaticBlock->Clear();
  lightCount = 0;
}

// ---- reset, default states, fade ----------------------------------------------------------

void CPRender::ResetDevice() {
  if (!m_pDevice) return;
  // Device resources and the font give up their video memory before Reset, as Direct3D 9 requires,
  // and are made again only when Reset succeeds.
  LoseAllDeviceResources();
  if (m_pFont) m_pFont->OnLostDevice();
  HRESULT hr = m_pDevice->Reset(&m_PresentParams);
  if (FAILED(hr)) {
    Report(__LINE__, hr);
    // On failure nothing is made again; the frame's lists are dropped, and the device stays
    // without its resources.
    DropFrameLists();
    return;
  }
  ResetAllDeviceResources();
  if (m_pFont) m_pFont->OnResetDevice();
  // Reset loses every render state, so the defaults are set again.
  SetDefaultStates();
}

void CPRender::SetDefaultStates() {
  if (!m_pDevice) return;
  const bool launcher = IsLauncher();
  D3DXMATRIX view, projection;
  // The default camera looks down the z axis from 14.5 units, with y pointing down, through a 4:3
  // perspective from 0.1 to 1000.
  const D3DXVECTOR3 eye(0.0f, 0.0f, 14.5f), at(0.0f, 0.0f, 0.0f), up(0.0f, -1.0f, 0.0f);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  m_pDevice->SetTransform(D3DTS_VIEW, &view);
  D3DXMatrixPerspectiveFovLH(&projection, 1.0995574f, 1.3333334f, 0.1f, 1000.0f);
  m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);

  IDirect3DDevice9* d = m_pDevice;
  if (launcher) {
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  }
  for (DWORD s = 0; s < 2; ++s) {
    d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  }
  if (launcher && m_fAnisotropyFactor > 0.0f) {
    // The level is the factor's share of the maximum, rounded up and capped. For example, a
    // maximum of 16 with a factor of 0.3 gives ceil(4.8) = 5.
    const double wanted = std::ceil(static_cast<double>(m_nMaxAnisotropy) * m_fAnisotropyFactor);
    const DWORD level = static_cast<DWORD>(std::min(static_cast<double>(m_nMaxAnisotropy), wanted));
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, level);
  }
  if (launcher) d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  if (launcher) {
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  }
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_DITHERENABLE, launcher ? TRUE : FALSE);
  d->SetRenderState(D3DRS_CLIPPING, TRUE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d->SetRenderState(D3DRS_AMBIENT, launcher ? m_AmbientColour : kGameAmbient);
  d->SetFVF(SPVertex::kFormat);
  if (launcher) d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  if (launcher) {
    d->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
  D3DMATERIAL9 material{};
  material.Diffuse = {1, 1, 1, 1};
  material.Ambient = {1, 1, 1, 1};
  material.Specular = launcher ? D3DCOLORVALUE{0.3f, 0.3f, 0.3f, 1} : D3DCOLORVALUE{1, 1, 1, 1};
  material.Emissive = {0, 0, 0, 0};
  material.Power = launcher ? 10.0f : 20.0f;
  d->SetMaterial(&material);
  d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  d->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
  d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  if (launcher) {
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    const float density = 0.0f, start = 50.0f;
    // The fog ends at nine tenths of the configured distance, for example 450 for a distance of
    // 500.
    const float end = static_cast<float>(cfg::distance) - static_cast<float>(cfg::distance) * 0.1f;
    DWORD bits;
    // Render states take DWORDs, so each float's bits are copied unchanged.
    std::memcpy(&bits, &density, 4);
    d->SetRenderState(D3DRS_FOGDENSITY, bits);
    std::memcpy(&bits, &start, 4);
    d->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    d->SetRenderState(D3DRS_FOGEND, bits);
    d->SetRenderState(D3DRS_FOGCOLOR, m_FogColour);
  }

  CPSmartPtr<CPBaseCamera> camera = new CPBaseCamera();
  D3DXMATRIX screen;
  // With top at 0 and bottom at the screen height, pixel coordinates map onto the screen layer
  // with y growing downward.
  D3DXMatrixOrthoOffCenterLH(&screen, 0.0f, static_cast<float>(cfg::screenWidth),
                             static_cast<float>(cfg::screenHeight), 0.0f, 0.0f, 1.0f);
  camera->SetViewMatrix(screen);
  // Each call, including the one after every reset, counts the screen layer once more.
  AddToLayer(launcher ? kLauncherScreenLayer : kScreenLayer, camera);
}

void CPRender::SetFogColour(D3DCOLOR colour) {
  m_FogColour = colour;
  // The colour is kept so that SetDefaultStates can apply it again after a reset; the device is
  // told at once when it exists.
  if (m_pDevice) m_pDevice->SetRenderState(D3DRS_FOGCOLOR, colour);
}

void CPRender::SetFade(float visible) {
  visible = std::clamp(visible, 0.0f, 1.0f);
  // std::clamp passes NaN through unchanged, so a NaN request is treated as fully visible.
  if (std::isnan(visible)) visible = 1.0f;
  m_fFadeLevel = static_cast<float>(m_nFadeScale) * visible;
  if (m_fFadeLevel > static_cast<float>(m_nFadeScale)) m_fFadeLevel = static_cast<float>(m_nFadeScale);
  if (m_fFadeLevel < 0.0f) m_fFadeLevel = 0.0f;
}
