// One frame of the shooter's level as the engine runs it, without drawing:
// the level's update (scroll, branch range, light), the movers of its
// paths and the weapons system's pass over the live shots with their hit
// tests. "Busy" is a level with 10 closed paths of 20 enemies each (200
// followers, all in range) and 300 live shots rising towards them;
// "Empty" is the same level with neither. Shots that hit or leave are
// replaced between frames, outside the timing, so that every timed frame
// carries 300.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/scene/PResourceManager.h"
#include "fuzz/LevelPathsFuzzBody.h"
#include "game/PLevel.h"
#include "game/PLevelBranch.h"
#include "game/PLevelFile.h"
#include "game/PSpline.h"
#include "game/PWeaponsSystem.h"
#include "platform/win/Files.h"

namespace {

constexpr int kPaths = 10, kPerPath = 20, kShots = 300;

void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  win::WriteFileAtomic(name, bytes.data(), bytes.size());
}

// A scratch data folder with an enemy mesh, a weapon and two levels.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/zrv-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder_ = pattern;
    if (chdir(folder_.c_str()) != 0) std::abort();
    win::ClearPathCache();

    // The fuzz target's small enemy, "dart".
    if (!fuzzbody::WritePathMeshes()) std::abort();
    win::WriteFileAtomic("Data/Meshes/player.rdf", std::string("mesh = dart.msh\n[dart]\n"));
    win::WriteFileAtomic("Data/weapons.dat", std::string("shot simple dart.rdf;enemy;0.5;1;none;none\n"));

    levelfile::SPLevelData level;
    // The end marker makes the level end where it starts: the view stays,
    // and so do the rings in range and the shots in the field.
    level.objects = {{"endlevel", levelfile::Translation(0, -10, 0)}};
    WriteLevel("empty.lvl", level);
    // Rings of radius 1 around points of the upper half of the field.
    for (int p = 0; p < kPaths; ++p) {
      const float cx = -6.0f + static_cast<float>(p % 5) * 3.0f, cy = -7.0f + static_cast<float>(p / 5) * 3.0f;
      const float k = 0.55f;  // handles of a quarter circle
      std::vector<std::array<float, 12>> ring;
      const float dx[] = {1, 0, -1, 0, 1}, dy[] = {0, 1, 0, -1, 0};
      for (int q = 0; q < 4; ++q)
        ring.push_back({cx + dx[q], cy + dy[q], 0, cx + dx[q + 1], cy + dy[q + 1], 0, cx + dx[q] + k * dx[q + 1],
                        cy + dy[q] + k * dy[q + 1], 0, cx + dx[q + 1] + k * dx[q], cy + dy[q + 1] + k * dy[q], 0});
      level.paths.push_back({"dart-" + std::to_string(kPerPath) + "-0.3-2-" + std::to_string(1 + p % 3) + "-0.1",
                             1, ring});
    }
    WriteLevel("busy.lvl", level);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  static void WriteLevel(const std::string& name, const levelfile::SPLevelData& level) {
    CPDataFileWriter out("unused");
    levelfile::WriteLevel(out, level);
    Write("Data/Levels/" + name, out.GetBuffer());
  }
  std::filesystem::path folder_;
};

void Frame(benchmark::State& state, const char* levelName, bool busy) {
  SetProgram(EProgram::Game);
  Scratch scratch;
  // The level's tasks and the movers are listed but never run: the frame
  // below calls what they would.
  auto kernel = std::make_unique<CPKernel>();
  auto resources = std::make_unique<CPResourceManager>();
  auto weapons = std::make_unique<CPWeaponsSystem>();
  if (!weapons->Start()) std::abort();
  auto level = std::make_unique<CPLevel>();
  if (!level->Load(levelName)) std::abort();
  level->Start();
  g_FrameDelta = 1.0f / 60.0f;
  level->Update();  // the paths come into range and register

  std::vector<shooter::CPSpline*> paths;
  for (const auto& [key, entry] : level->GetPathRegistry())
    paths.push_back(static_cast<shooter::CPSpline*>(entry.path.Get()));
  if (busy && level->GetFollowers().size() != kPaths * kPerPath) std::abort();

  int fired = 0;
  for (auto _ : state) {
    if (busy && weapons->GetLiveShots().size() < kShots) {
      state.PauseTiming();
      while (weapons->GetLiveShots().size() < kShots) {
        const float x = -7.0f + static_cast<float>(fired++ % 141) * 0.1f;
        weapons->Fire("shot", gfx::D3DXVECTOR3(x, 8.5f, 0), gfx::D3DXVECTOR3(0, -1, 0));
      }
      state.ResumeTiming();
    }
    level->Update();
    for (shooter::CPSpline* path : paths) path->UpdateFollowers();
    weapons->Update();
  }
  state.counters["followers"] = static_cast<double>(level->GetFollowers().size());
  state.counters["shots"] = static_cast<double>(weapons->GetLiveShots().size());
  level->Stop();
  level.reset();
  weapons.reset();
  for (int i = 0; i < 8; ++i) CollectGarbage();
  resources.reset();
  kernel.reset();
  g_FrameDelta = 0.0f;
}

void BM_LevelFrameEmpty(benchmark::State& state) {
  Frame(state, "empty.lvl", false);
}
void BM_LevelFrameBusy(benchmark::State& state) {
  Frame(state, "busy.lvl", true);
}

BENCHMARK(BM_LevelFrameEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelFrameBusy)->Unit(benchmark::kMicrosecond);

}  // namespace
