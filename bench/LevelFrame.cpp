// One frame of the shooter's level as the engine runs it, without drawing:
// the level's update (scroll, branch range, light), the movers of its
// paths and the weapons system's pass over the live shots with their hit
// tests. "Busy" is a level with 10 closed paths of 20 enemies each (200
// followers, all in range) and 300 live shots rising towards them;
// "Empty" is the same level with neither. Shots that hit or leave are
// replaced between frames, outside the timing, so that every timed frame
// carries 300.
//
// "Scaling" is the same battle at 200, 800 and 3,200 followers with one and
// a half live shots per follower: the ten rings carry more enemies each
// (spread round the ring as the twenty are), and the shots rise from
// heights spread over the field above the rings, so that from the first
// frame some are hitting while the rest fly. Its own main prints the cost
// of a frame per follower (with its shots) at each size and the ratio of
// the largest size's cost to the smallest's: a ratio near 1 is a frame whose
// cost grows linearly with the enemies and shots in it (with repetitions,
// the median of each size's). "--frames=<n>" runs
// every size for exactly n frames (for instruction counts under callgrind).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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
constexpr int kSeriesSizes[] = {200, 800, 3200};
// Live shots per follower, as in the busy level.
constexpr double kShotsPerFollower = static_cast<double>(kShots) / (kPaths * kPerPath);
// Shots are fired at x from -7 to 7 in this many columns at 200 followers,
// and in proportionally more at larger sizes.
constexpr int kColumns = 141;

void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  win::WriteFileAtomic(name, bytes.data(), bytes.size());
}

std::string LevelName(int followers) {
  return followers == kPaths * kPerPath ? "busy.lvl" : "busy" + std::to_string(followers) + ".lvl";
}

// A scratch data folder with an enemy mesh, a weapon and the levels.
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
    WriteLevel(LevelName(kPaths * kPerPath), WithRings(level, kPerPath));
    for (int followers : kSeriesSizes)
      if (followers != kPaths * kPerPath)
        WriteLevel(LevelName(followers), WithRings(level, followers / kPaths));
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  // Rings of radius 1 around points of the upper half of the field, each
  // flown by `perPath` enemies spread over the same stretch of the ring as
  // twenty are at 0.3 apart.
  static levelfile::SPLevelData WithRings(levelfile::SPLevelData level, int perPath) {
    const float spacing = 0.3f * static_cast<float>(kPerPath) / static_cast<float>(perPath);
    char description[96];
    for (int p = 0; p < kPaths; ++p) {
      const float cx = -6.0f + static_cast<float>(p % 5) * 3.0f,
                  cy = -7.0f + static_cast<float>(p / 5) * 3.0f;
      const float k = 0.55f;  // handles of a quarter circle
      std::vector<std::array<float, 12>> ring;
      const float dx[] = {1, 0, -1, 0, 1}, dy[] = {0, 1, 0, -1, 0};
      for (int q = 0; q < 4; ++q)
        ring.push_back({cx + dx[q], cy + dy[q], 0, cx + dx[q + 1], cy + dy[q + 1], 0,
                        cx + dx[q] + k * dx[q + 1], cy + dy[q] + k * dy[q + 1], 0, cx + dx[q + 1] + k * dx[q],
                        cy + dy[q + 1] + k * dy[q], 0});
      std::snprintf(description, sizeof description, "dart-%d-%g-2-%d-0.1", perPath,
                    static_cast<double>(spacing), 1 + p % 3);
      level.paths.push_back({description, 1, ring});
    }
    return level;
  }
  static void WriteLevel(const std::string& name, const levelfile::SPLevelData& level) {
    CPDataFileWriter out("unused");
    levelfile::WriteLevel(out, level);
    Write("Data/Levels/" + name, out.GetBuffer());
  }
  std::filesystem::path folder_;
};

// Where the n-th shot of a frame series starts.
struct SPLaunch {
  int columns = kColumns;
  // Heights over which the shots start: one height (the busy level's) or
  // from the top of the field down to just above the rings.
  float top = 8.5f, spread = 0.0f;

  gfx::D3DXVECTOR3 At(int n) const {
    const float x = -7.0f + static_cast<float>(n % columns) * 14.0f / static_cast<float>(columns - 1);
    // A step that is no fraction of a column count, so the heights mix.
    const float y = top - spread * static_cast<float>((n * 37) % 101) / 100.0f;
    return gfx::D3DXVECTOR3(x, y, 0);
  }
};

void Frame(benchmark::State& state, const std::string& levelName, size_t followers, size_t shots,
           const SPLaunch& launch) {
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
  if (level->GetFollowers().size() != followers) std::abort();

  int fired = 0;
  for (auto _ : state) {
    if (weapons->GetLiveShots().size() < shots) {
      state.PauseTiming();
      while (weapons->GetLiveShots().size() < shots)
        weapons->Fire("shot", launch.At(fired++), gfx::D3DXVECTOR3(0, -1, 0));
      state.ResumeTiming();
    }
    level->Update();
    for (shooter::CPSpline* path : paths) path->UpdateFollowers();
    weapons->Update();
  }
  state.counters["followers"] = static_cast<double>(level->GetFollowers().size());
  state.counters["shots"] = static_cast<double>(weapons->GetLiveShots().size());
  if (followers > 0)
    state.counters["per_follower"] =
        benchmark::Counter(static_cast<double>(followers),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  level->Stop();
  level.reset();
  weapons.reset();
  for (int i = 0; i < 8; ++i) CollectGarbage();
  resources.reset();
  kernel.reset();
  g_FrameDelta = 0.0f;
}

void BM_LevelFrameEmpty(benchmark::State& state) {
  Frame(state, "empty.lvl", 0, 0, SPLaunch());
}
void BM_LevelFrameBusy(benchmark::State& state) {
  Frame(state, LevelName(kPaths * kPerPath), kPaths * kPerPath, kShots, SPLaunch());
}
void BM_LevelFrameScaling(benchmark::State& state) {
  const auto followers = static_cast<int>(state.range(0));
  SPLaunch launch;
  launch.columns = kColumns * followers / (kPaths * kPerPath);
  launch.spread = 11.0f;  // down to y = -2.5, above the rings' tops at -3
  Frame(state, LevelName(followers), static_cast<size_t>(followers),
        static_cast<size_t>(followers * kShotsPerFollower + 0.5), launch);
}

BENCHMARK(BM_LevelFrameEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelFrameBusy)->Unit(benchmark::kMicrosecond);

// Notes the processor time per follower of each size of the series.
class Reporter : public benchmark::ConsoleReporter {
 public:
  // Seconds, by followers: every repetition's, and their median.
  std::map<int, std::vector<double>> series;
  std::map<int, double> PerFollower() const {
    std::map<int, double> out;
    for (auto [followers, seconds] : series) {
      std::sort(seconds.begin(), seconds.end());
      out[followers] = seconds[seconds.size() / 2];
    }
    return out;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      const std::string name = run.benchmark_name();
      const std::string prefix = "BM_LevelFrameScaling/";
      if (name.rfind(prefix, 0) != 0) continue;
      const int followers = std::atoi(name.c_str() + prefix.size());
      if (followers > 0)
        series[followers].push_back(run.cpu_accumulated_time / static_cast<double>(run.iterations) /
                                    followers);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // "--frames=<n>": every size of the series runs exactly n frames, so that
  // two runs under callgrind with different n give the instructions of a
  // frame apart from the set-up.
  int frames = 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--frames=", 0) == 0)
      frames = std::atoi(arg.c_str() + 9);
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::internal::Benchmark* series =
      benchmark::RegisterBenchmark("BM_LevelFrameScaling", BM_LevelFrameScaling)
          ->Unit(benchmark::kMicrosecond);
  for (int followers : kSeriesSizes) series->Arg(followers);
  if (frames > 0) series->Iterations(frames);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::map<int, double> perFollower = reporter.PerFollower();
  if (!perFollower.empty()) {
    const double first = perFollower.begin()->second;
    std::printf("Frame cost per follower (with %.1f shots each), in processor time:\n", kShotsPerFollower);
    for (const auto& [followers, seconds] : perFollower)
      std::printf("  %5d followers: %.3f us per follower, %.2f times the smallest size's\n", followers,
                  seconds * 1e6, first > 0.0 ? seconds / first : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
