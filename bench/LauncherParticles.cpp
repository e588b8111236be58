// One frame of the racing game's effects: 500 running particle systems of
// two kinds each, emitting every 0.05 s through the effect spawner, then the
// spawner's pass (the active emitters move their particles and file them in
// the frame block) and the frame block's write. About 10,000 particles live
// in the steady state. The reference is the 800x600 frame of
// bench_RenderFrame, compiled in here so that both run on one machine in
// one run; the program ends by printing the ratio (goal: 0.25 or less).
#include "RenderFrame.cpp"

#include "bench/LauncherBench.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/scene/PParticleSystem.h"
#include "engine/scene/PParticlesManager.h"

namespace {

constexpr int kSystems = 500;
constexpr float kInterval = 0.05f;
constexpr float kFrameSeconds = 1.0f / 60.0f;

// Two of the racing game's emitters, and a kind for each.
const char* kEmitters =
    "emitter iskra t0.tga bench.fx 0.15 -0.1 0.6 1\n"
    "emitter gilze t1.tga bench.fx 0.1 0 0.4 1\n"
    "kind sparks iskra 0 0 1 6 0 0 -9.8 30 0.3 0.3 0.1\n"
    "kind glow gilze 0 1 1 2 0 0 0 60 0.2 0.2 0.2\n";

void LauncherParticles(benchmark::State& state) {
  BenchData data;
  launcherbench::WithLauncherRenderer(state, kWidth, kHeight, [&](CPRender& render) {
    CPMaterialManager materials;
    CPSmartPtr<CPParticlesManager> spawner = new CPParticlesManager();
    spawner->LoadEmitters(kEmitters, std::strlen(kEmitters));
    std::vector<CPSmartPtr<CPGameObject>> owners;
    std::vector<CPSmartPtr<CPParticleSystem>> systems;
    for (int i = 0; i < kSystems; ++i) {
      CPSmartPtr<CPGameObject> owner = new CPGameObject("flame");
      D3DXMatrixTranslation(&owner->worldMatrix, static_cast<float>(i % 25) * 4.0f, static_cast<float>(i / 25) * 4.0f,
                            0.0f);
      CPSmartPtr<CPParticleSystem> system = new CPParticleSystem(owner.Get(), {"sparks", "glow"});
      system->SetInterval(kInterval);
      system->Start();
      owners.push_back(owner);
      systems.push_back(system);
    }
    CPSmartPtr<CPRenderBlock> block = render.GetRenderBlock();
    g_FrameDelta = kFrameSeconds;
    auto frame = [&] {
      for (const auto& system : systems) system->Update();
      spawner->Update();
      block->Flush();
      block->Clear();
    };
    // Into the steady state: the oldest particles leave as new ones come.
    for (int i = 0; i < 120; ++i) frame();
    size_t particles = 0;
    for (const auto& emitter : spawner->GetActiveEmitters()) particles += emitter->GetParticles().size();
    for (auto _ : state) frame();
    state.counters["particles"] = static_cast<double>(particles);
    g_FrameDelta = 0.0f;
    spawner->Clear();
  });
}
BENCHMARK(LauncherParticles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return launcherbench::RunWithRatio(argc, argv, "LauncherParticles", "EngineFrame", 0.25);
}
