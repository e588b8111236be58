// One 800x600 offscreen frame of 2,000 objects (10,000 quads, 20,000
// triangles) in 20 materials through the renderer task: objects added to
// the frame's render block, flushed with one lock, drawn material by
// material. Beside it the same triangles drawn straight through the device
// layer from buffers written once, in 20 indexed draws, with the textures
// made as the engine makes them (a full mip chain) and sampled with the
// renderer's default filters: the cost the engine's batching adds, and
// nothing else. Both end by reading the picture back, so each frame is
// finished before the next starts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PGameObject.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PRenderDevice.h"
#include "platform/gfx/D3D9.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/gfx/D3DX9Tex.h"
#include "platform/win/Files.h"

namespace {

using namespace gfx;

constexpr int kObjects = 2000, kQuadsPerObject = 5, kMaterials = 20, kWidth = 800, kHeight = 600;
constexpr int kTexture = 64;

// The fixed-function states of the layer's benchmark, as an effect.
const char* kEffect = R"(texture tex0;
technique Bench
{
    pass P0
    {
        Lighting = false;
        CullMode = None;
        ZEnable = true;
        ZWriteEnable = true;
        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
    }
}
)";

std::string CheckerTga() {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = kTexture, out[14] = kTexture;
  out[16] = 32;
  out[17] = 0x28;
  for (int i = 0; i < kTexture * kTexture; ++i) {
    const char c = ((i / kTexture + i) / 8) % 2 ? '\xFF' : '\x80';
    out.append(3, c);
    out.push_back('\xFF');
  }
  return out;
}

// Quad q of the 100 x 100 grid of 6x6-pixel quads over the screen.
void AddQuad(std::vector<SPVertex>* vertices, std::vector<uint16_t>* indices, int q, uint16_t base) {
  const float x = static_cast<float>(q % 100) * 8.0f, y = static_cast<float>(q / 100) * 6.0f, s = 6.0f;
  const D3DCOLOR c = 0xFF000000 | (static_cast<uint32_t>(q) * 2654435761u >> 8);
  auto v = [c](float px, float py, float u, float w) {
    SPVertex r{};
    r.x = px, r.y = py, r.z = 0.5f, r.nz = -1.0f, r.diffuse = c, r.u = u, r.v = w;
    return r;
  };
  vertices->insert(vertices->end(),
                   {v(x, y, 0, 0), v(x + s, y, 1, 0), v(x, y + s, 0, 1), v(x + s, y + s, 1, 1)});
  indices->insert(indices->end(), {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2),
                                   uint16_t(base + 1), uint16_t(base + 3)});
}

// A data folder with the effect and the 20 textures, current while it lives.
class BenchData {
 public:
  BenchData() {
    previous_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("zrv_render_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "Data" / "Effects");
    std::filesystem::create_directories(dir_ / "Data" / "Textures");
    std::ofstream(dir_ / "Data" / "Effects" / "bench.fx", std::ios::binary) << kEffect;
    const std::string tga = CheckerTga();
    for (int m = 0; m < kMaterials; ++m)
      std::ofstream(dir_ / "Data" / "Textures" / ("t" + std::to_string(m) + ".tga"), std::ios::binary) << tga;
    std::filesystem::current_path(dir_);
    win::ClearPathCache();
  }
  ~BenchData() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(dir_, ec);
    win::ClearPathCache();
  }

 private:
  std::filesystem::path previous_, dir_;
};

void Collect() {
  for (int i = 0; i < 6; ++i) CollectGarbage();
}

void EngineFrame(benchmark::State& state) {
  SetProgram(EProgram::Game);
  cfg::screenWidth = kWidth;
  cfg::screenHeight = kHeight;
  BenchData data;
  CPSmartPtr<CPRender> render = new CPRender();
  if (!render->Start()) {
    state.SkipWithError("no device");
    return;
  }
  {
    CPMaterialManager materials;
    std::vector<CPSmartPtr<CPMaterial>> list;
    for (int m = 0; m < kMaterials; ++m)
      list.push_back(
          materials.GetMaterial(CPRender::kScreenLayer, "bench.fx", {"t" + std::to_string(m) + ".tga"}));
    std::vector<CPSmartPtr<CPGameObject>> objects;
    for (int k = 0; k < kObjects; ++k) {
      CPSmartPtr<CPGameObject> object = new CPGameObject("bench");
      for (int q = 0; q < kQuadsPerObject; ++q)
        AddQuad(&object->modelVertices, &object->indices, k * kQuadsPerObject + q,
                static_cast<uint16_t>(q * 4));
      object->SetMaterial(list[static_cast<size_t>(k % kMaterials)]);
      objects.push_back(object);
    }
    std::vector<D3DCOLOR> pixels;
    UINT w = 0, h = 0;
    auto frame = [&] {
      CPSmartPtr<CPRenderBlock> block = render->GetRenderBlock();
      for (const auto& object : objects) block->AddObject(object);
      render->Update();
      render->GetDevice()->ReadBackBuffer(&pixels, &w, &h);
    };
    frame();  // the first pass is not drawn
    for (auto _ : state) frame();
    state.counters["draws"] = render->GetDrawCalls();
    state.counters["triangles"] = render->GetIndicesDrawn() / 3;
    objects.clear();
    list.clear();
    render->Stop();
    render = nullptr;
    Collect();
  }
  Collect();
  cfg::ResetToDefaults();
}
BENCHMARK(EngineFrame)->Unit(benchmark::kMillisecond);

// The same triangles, textures and states straight through the device.
void LayerFrame(benchmark::State& state) {
  IDirect3DDevice9* device = nullptr;
  if (CreateOffscreenDevice(kWidth, kHeight, &device) != D3D_OK) {
    state.SkipWithError("no offscreen device");
    return;
  }
  // Grouped by material as the engine writes them: 100 objects of 5 quads each.
  std::vector<SPVertex> vertices;
  std::vector<uint16_t> indices;
  for (int m = 0; m < kMaterials; ++m)
    for (int k = m; k < kObjects; k += kMaterials)
      for (int q = 0; q < kQuadsPerObject; ++q)
        AddQuad(&vertices, &indices, k * kQuadsPerObject + q, static_cast<uint16_t>(vertices.size()));
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  device->CreateVertexBuffer(static_cast<UINT>(vertices.size() * sizeof(SPVertex)), D3DUSAGE_WRITEONLY, 0x2D2,
                             D3DPOOL_MANAGED, &vb, nullptr);
  device->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                            D3DPOOL_MANAGED, &ib, nullptr);
  void* p = nullptr;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, vertices.data(), vertices.size() * sizeof(SPVertex));
  vb->Unlock();
  ib->Lock(0, 0, &p, 0);
  std::memcpy(p, indices.data(), indices.size() * 2);
  ib->Unlock();
  std::vector<IDirect3DTexture9*> textures(kMaterials);
  const std::string tga = CheckerTga();
  // As the game's texture loader makes them: every mip level.
  for (auto*& texture : textures)
    D3DXCreateTextureFromFileInMemory(device, tga.data(), static_cast<UINT>(tga.size()), &texture);
  D3DXMATRIX view, identity;
  D3DXMatrixOrthoOffCenterLH(&view, 0, kWidth, kHeight, 0, 0, 1);
  D3DXMatrixIdentity(&identity);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &identity);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The renderer's default states that reach these pixels, then the effect's.
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  device->SetRenderState(D3DRS_DITHERENABLE, FALSE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetFVF(0x2D2);
  const UINT perMaterial = kObjects / kMaterials * kQuadsPerObject;  // quads
  std::vector<D3DCOLOR> pixels;
  UINT w = 0, h = 0;
  for (auto _ : state) {
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetStreamSource(0, vb, 0, sizeof(SPVertex));
    device->SetIndices(ib);
    for (int m = 0; m < kMaterials; ++m) {
      device->SetTexture(0, textures[static_cast<size_t>(m)]);
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m * perMaterial * 4, perMaterial * 4,
                                   m * perMaterial * 6, perMaterial * 2);
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    device->ReadBackBuffer(&pixels, &w, &h);
  }
  state.counters["draws"] = kMaterials;
  device->SetTexture(0, nullptr);
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  for (auto* texture : textures) texture->Release();
  vb->Release();
  ib->Release();
  device->Release();
}
BENCHMARK(LayerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
