// The racing level's quadtree (depth 4) against handing every object to the
// frame block: 5,000 mesh objects on a 3000 x 3000 ground, a camera that
// sees about a tenth of them, and the frame block's flush after each. The
// "ratio" counter is the quadtree's time over the plain walk's (goal: at
// most 0.25); "seen" is the share of objects the tree handed over.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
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
#include "engine/render/PRenderBlock.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/scene/PQuadTree.h"
#include "engine/scene/PRenderObject.h"
#include "platform/gfx/D3DX9Math.h"
#include "platform/win/Files.h"

namespace {

using namespace gfx;
using Clock = std::chrono::steady_clock;

constexpr int kObjects = 5000;
constexpr float kHalfSide = 1500.0f;

const char* kEffect = R"(texture tex0;
technique Bench
{
    pass P0
    {
        Lighting = false;
        Texture[0] = <tex0>;
    }
}
)";

// A folder with the effect and a texture, current while it lives.
class BenchData {
 public:
  BenchData() {
    previous_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("zrv_scene_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "Data" / "Effects");
    std::filesystem::create_directories(dir_ / "Data" / "Textures");
    std::ofstream(dir_ / "Data" / "Effects" / "bench.fx", std::ios::binary) << kEffect;
    std::string tga(18, '\0');
    tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 32, tga[17] = 0x28;
    tga += std::string(4, '\xFF');
    std::ofstream(dir_ / "Data" / "Textures" / "t.tga", std::ios::binary) << tga;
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

CPSmartPtr<CPGameObject> Rock(CPMaterial* material, float x, float y) {
  CPSmartPtr<CPGameObject> o = new CPGameObject("rock");
  o->kind = RENDER_PART_MESH;
  o->shadow = false;
  CPSmartPtr<CPRenderObject> mesh = new CPRenderObject(o.Get());
  auto v = [](float px, float py) {
    SPVertex r{};
    r.x = px, r.y = py, r.nz = 1.0f, r.diffuse = 0xFFFFFFFF;
    return r;
  };
  mesh->modelVertices = {v(-1, -1), v(1, -1), v(-1, 1), v(1, 1)};
  mesh->indices = {0, 1, 2, 2, 1, 3};
  mesh->SetMaterial(material);
  o->renderPart = mesh.Get();
  o->SetBoxData(CPObb(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)));
  o->SetPosition(D3DXVECTOR3(x, y, 0));
  o->UpdateTransform();
  return o;
}

void QuadTreeAgainstEveryObject(benchmark::State& state) {
  SetProgram(EProgram::Launcher);
  cfg::ResetToDefaults();
  cfg::quadlevels = 4;
  cfg::distance = 5000;
  BenchData data;
  CPSmartPtr<CPRender> render = new CPRender();
  if (!render->Start()) {
    state.SkipWithError("no device");
    return;
  }
  {
    CPMaterialManager materials;
    CPSmartPtr<CPMaterial> material = materials.GetMaterial(10, "bench.fx", {"t.tga"});
    std::vector<CPSmartPtr<CPGameObject>> objects;
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < kObjects; ++i)
      objects.push_back(
          Rock(material.Get(), (next() * 2 - 1) * (kHalfSide - 1), (next() * 2 - 1) * (kHalfSide - 1)));

    CPQuadTreeNode root;
    root.SetBounds(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(kHalfSide, kHalfSide, 100));
    root.Build(objects, 0);

    // From the middle, low over the ground, towards the edge at x = 1500:
    // the view's wedge reaches 0.27 x 1500 to each side there (4:3 screen,
    // 0.4 radians high), 7% of the ground, and the leaves it cuts bring
    // what is handed over to about a tenth ("seen" 0.107).
    CPPerspectiveCamera camera;
    camera.m_vEye = D3DXVECTOR3(0, 0, 40);
    camera.m_vTarget = D3DXVECTOR3(1500, 0, 0);
    camera.m_vUp = D3DXVECTOR3(0, 0, 1);
    camera.m_fFieldOfView = 0.4f, camera.m_fNear = 1.0f, camera.m_fFar = 5000.0f;
    camera.m_bProjectionChanged = camera.m_bViewChanged = true;
    camera.Update();

    CPSmartPtr<CPRenderBlock> block = render->GetRenderBlock();
    double treeSeconds = 0.0, allSeconds = 0.0;
    for (auto _ : state) {
      auto start = Clock::now();
      render->ResetObjectsDrawn();
      root.Draw(camera);
      block->Flush();
      block->Clear();
      auto middle = Clock::now();
      for (const auto& object : objects) block->AddObjectTree(object);
      block->Flush();
      block->Clear();
      auto end = Clock::now();
      treeSeconds += std::chrono::duration<double>(middle - start).count();
      allSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["tree_ms"] = treeSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["all_ms"] = allSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio"] = allSeconds > 0 ? treeSeconds / allSeconds : 0.0;
    state.counters["seen"] = static_cast<double>(render->GetObjectsDrawn()) / kObjects;
    objects.clear();
    material = nullptr;
    render->Stop();
    render = nullptr;
    for (int i = 0; i < 6; ++i) CollectGarbage();
  }
  for (int i = 0; i < 6; ++i) CollectGarbage();
  cfg::ResetToDefaults();
  SetProgram(EProgram::Game);
}
BENCHMARK(QuadTreeAgainstEveryObject)->Unit(benchmark::kMillisecond);

}  // namespace
