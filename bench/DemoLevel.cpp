// Frames per second of the demo level as the game plays it, against frames
// that only clear and present, in one run.
//
// Each benchmark runs the whole game in-process (GameMain on the packed
// demo data, an 800x600 window on SDL's offscreen driver, so the software
// renderer) from a scratch folder. "DemoLevel" loads the level "demo" by
// name through the game's own loader and starts it, as the script functions
// InitLevel and StartLevel do, and times one kernel pass per iteration: the
// timer, input, scripts, the level's movers, weapons, particles and the
// renderer's frame. "ClearOnly" times passes of the same game whose
// renderer has nothing to draw: the clear and the present, on the same
// window and size. In both the script "main" is stopped before the first
// pass, so that no screen of the menus is drawn.
//
// The level is played from its start to its end over the timed frames: each
// pass advances the game by the level's length over the number of frames,
// so every run draws the same stretch of the level whatever the machine's
// speed; "--level=<name>" plays Data\Levels\<name>.lvl instead. Its own
// main prints the medians of the repetitions as frames per second and their
// ratio; on a shared machine run it with repetitions and interleaving, for
// example
//   bench_DemoLevel --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/files/PPackArchive.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PGlobalTimer.h"
#include "engine/kernel/PKernel.h"
#include "engine/kernel/PTask.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/PScriptManager.h"
#include "game/PApplication.h"
#include "game/PLevel.h"
#include "platform/input/Events.h"
#include "platform/win/Files.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 1200;  // timed frames per run
constexpr int kWarmUp = 30;    // passes before the timing starts
// The level played, from "Data\\Levels".
std::string g_level = "demo";

// The folder the programs and their data were built into.
fs::path BinFolder() {
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
}

// A copy of the shipped game's folder (the archive, the loose sounds and
// music, the settings at 800x600 windowed), current while it lives.
class GameFolder {
 public:
  GameFolder() {
    previous_ = fs::current_path();
    char pattern[] = "/tmp/zrv-demo-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder_ = pattern;
    const fs::path bin = BinFolder();
    fs::copy_file(bin / "zrv.dat", folder_ / "zrv.dat");
    if (fs::exists(bin / "Data")) fs::copy(bin / "Data", folder_ / "Data", fs::copy_options::recursive);
    if (fs::exists(bin / "Actions.cfg")) fs::copy_file(bin / "Actions.cfg", folder_ / "Actions.cfg");
    std::ofstream(folder_ / "config.cfg")
        << "screenWidth = 800\nscreenHeight = 600\nscreenBPP = 32\nfullScreen = 0\nstatistic = 0\n";
    fs::current_path(folder_);
    win::ClearPathCache();
  }
  ~GameFolder() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(folder_, ec);
    win::ClearPathCache();
  }

 private:
  fs::path previous_, folder_;
};

struct GameRun {
  benchmark::State* state = nullptr;
  bool level = false;
  bool loaded = false;
  float step = 0.0f;  // game seconds a pass
  std::string error;
};
GameRun g_run;

intptr_t NoShell(const char*) {
  return 42;
}

// The first task of every pass: sets the pass's game time, and counts the
// benchmark's iterations one pass each; closes the window after the last.
class Pacer : public CPTask {
 public:
  Pacer() { SetPriority(11); }  // after the timer, before input and scripts
  int GetSize() const override { return 0; }
  std::string GetDescription() const override { return "Pacer"; }
  int32_t GetTaskType() const override { return TASK_SYSTEM; }
  void Update() override {
    if (g_run.level) g_FrameDelta = g_run.step;
    if (passes_++ < kWarmUp || closed_) return;
    // One iteration a pass; the first call starts the clock, the one after
    // the last iteration stops it.
    if (!g_run.state->KeepRunning()) {
      closed_ = true;
      win::PostMessage(g_pKernel->GetWindow(), win::WM_CLOSE, 0, 0);
    }
  }

 private:
  int passes_ = 0;
  bool closed_ = false;
};

void BeforeLoop() {
  // The menus are not measured: whatever screens "main" would show, neither
  // run draws them.
  if (CPScriptManager* scripts = GetScriptManager())
    if (CPSmartPtr<CPLuaScript> main = scripts->GetScript("main")) main->Kill();
  if (g_run.level) {
    if (!g_pLevel || !g_pLevel->Load(g_level + ".lvl")) {
      g_run.error = "the level " + g_level + ".lvl does not load";
    } else {
      g_run.loaded = true;
      // From the start (scroll 0) to the end marker's stop over the timed
      // frames, the warm-up included.
      g_run.step = std::max(-g_pLevel->GetEndPosition(), 1.0f) / static_cast<float>(kFrames + kWarmUp);
      g_pLevel->Start();
    }
  }
  g_pKernel->AddTask(CPSmartPtr<CPTask>(new Pacer));
}

void Reset() {
  g_GamePlatform = DefaultGamePlatform();
  while (!g_PendingDeletes.empty()) CollectGarbage();
  win::testing::ResetWindows();
  win::testing::ResetMessages();
  input::ResetInputState();
  g_GameArchive.clear();
  cfg::ResetToDefaults();
  g_AppActive = true;
}

void PlayGame(benchmark::State& state, bool level) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  GameFolder folder;
  Reset();
  g_run = {};
  g_run.state = &state;
  g_run.level = level;
  g_GamePlatform = {NoShell, BeforeLoop};
  const int status = GameMain();
  Reset();
  if (!g_run.error.empty()) {
    state.SkipWithError(g_run.error.c_str());
  } else if (status != 0) {
    state.SkipWithError("the game did not run");
  } else {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  }
}

void ClearOnly(benchmark::State& state) {
  PlayGame(state, false);
}
BENCHMARK(ClearOnly)->Iterations(kFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

void DemoLevel(benchmark::State& state) {
  PlayGame(state, true);
}
BENCHMARK(DemoLevel)->Iterations(kFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps the wall time per frame of every repetition for the medians.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const double perFrame = run.real_accumulated_time / static_cast<double>(run.iterations);
      if (run.run_type == Run::RT_Iteration) seconds[run.run_name.function_name].push_back(perFrame);
      // With aggregates only, the runs never come one by one.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians[run.run_name.function_name] = perFrame;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) const {
    auto it = seconds.find(name);
    if (it == seconds.end() || it->second.empty()) return medians.count(name) ? medians.at(name) : 0.0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
  }
  std::map<std::string, std::vector<double>> seconds;
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--level=", 0) == 0) g_level = std::string(argv[i]).substr(8);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double clear = reporter.Median("ClearOnly"), level = reporter.Median("DemoLevel");
  if (clear > 0.0 && level > 0.0) {
    std::printf(
        "medians: clear only %.1f fps, demo level %.1f fps; frame time level/clear %.2f "
        "(goal: the level at 60 fps or more)\n",
        1.0 / clear, 1.0 / level, level / clear);
  }
  return 0;
}
