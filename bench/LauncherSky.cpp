// The sky's frame: the demo sky with its dome made of 200 segments (10,251
// vertices recoloured and uploaded every frame) and its two billboards,
// drawn at 800x600 as the launcher's frame draws it (the camera's turn, out
// to a far plane of 1000). The reference is the 800x600 frame of
// bench_RenderFrame, compiled in here so that both run on one machine in
// one run; both end by reading the picture back, and the program ends by
// printing the ratio (goal: 0.5 or less).
#include <sstream>

#include "RenderFrame.cpp"
#include "bench/LauncherBench.h"
#include "engine/scene/PBaseCamera.h"
#include "engine/sky/PSkyScape.h"

namespace {

constexpr int kSegments = 200;

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/Data/" + relative, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The demo sky's files in the current data folder, its dome at N = 200.
bool WriteSkyFiles() {
  std::string sky = SourceFile("Clouds/skyscape1.txt");
  const std::string segments = "DomeSegments 64";
  const size_t at = sky.find(segments);
  if (at == std::string::npos) return false;
  sky.replace(at, segments.size(), "DomeSegments " + std::to_string(kSegments));
  std::filesystem::create_directories("Data/Clouds");
  std::ofstream("Data/Clouds/skyscape1.txt", std::ios::binary) << sky;
  for (const char* name : {"weather.txt", "fair.txt", "overcast.txt", "cumulus.txt"})
    std::ofstream(std::string("Data/Clouds/") + name, std::ios::binary) << SourceFile(std::string("Clouds/") + name);
  for (const char* name : {"skyscape_dome.fx", "skyscape_light.fx", "sky_billboard_add.fx", "sky_billboard_blend.fx",
                           "volume_cloud.fx"})
    std::ofstream(std::string("Data/Effects/") + name, std::ios::binary) << SourceFile(std::string("Effects/") + name);
  for (const char* name : {"cloud.tga", "sky_sun.tga", "sky_cloud.tga", "sky_dome.tga"})
    std::ofstream(std::string("Data/Textures/") + name, std::ios::binary)
        << SourceFile(std::string("Textures/") + name);
  win::ClearPathCache();
  return true;
}

void LauncherSky(benchmark::State& state) {
  BenchData data;
  if (!WriteSkyFiles()) {
    state.SkipWithError("the demo sky was not found");
    return;
  }
  launcherbench::WithLauncherRenderer(state, kWidth, kHeight, [&](CPRender& render) {
    render.SetSky(1);
    CPSkyScape* sky = render.GetSky();
    if (!sky || !sky->IsLoaded() || sky->domeSegments != kSegments || sky->billboards.size() != 2) {
      state.SkipWithError("the sky did not load");
      return;
    }
    // Towards the morning sun, a little above the horizon, as the frame
    // shows the sky: the camera's turn out to its far plane of 1000.
    CPSmartPtr<CPPerspectiveCamera> camera = new CPPerspectiveCamera();
    camera->m_vEye = D3DXVECTOR3(0, 0, 2);
    camera->m_vTarget = D3DXVECTOR3(-1, -0.2f, 2.3f);
    camera->m_vUp = D3DXVECTOR3(0, 0, 1);
    camera->m_fFieldOfView = 1.0995574f;
    camera->m_fNear = 1.0f;
    camera->m_fFar = 5000.0f;
    camera->m_bViewChanged = camera->m_bProjectionChanged = true;
    camera->Update();
    IDirect3DDevice9* device = render.GetDevice();
    device->SetTransform(D3DTS_VIEW, &camera->GetRotationView());
    device->SetTransform(D3DTS_PROJECTION, &camera->GetFarProjection());
    std::vector<D3DCOLOR> pixels;
    UINT w = 0, h = 0;
    auto frame = [&] {
      device->BeginScene();
      sky->Render(1.0f / 60.0f);
      device->EndScene();
      device->ReadBackBuffer(&pixels, &w, &h);
    };
    frame();
    for (auto _ : state) frame();
    state.counters["vertices"] = static_cast<double>(sky->sourceVertices.size());
    state.counters["indices"] = static_cast<double>(sky->indices.size());
  });
}
BENCHMARK(LauncherSky)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return launcherbench::RunWithRatio(argc, argv, "LauncherSky", "EngineFrame", 0.5);
}
