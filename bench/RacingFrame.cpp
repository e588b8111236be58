// One kernel pass of the demo race as the race's harness runs it
// (tests/racing/demo/DemoRaceHarness.h): the truck and its three opponents
// driving round the track on the built data, drawn offscreen at 800 x 600;
// beside it the same pass with the renderer's task suspended (the race's
// simulation, scripts, sound and effects alone). Each is printed as a
// fraction of the 1/60 s frame, the pass's processor time and its wall time
// (the software renderer draws on threads of its own).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "tests/racing/demo/DemoRaceHarness.h"
#include "tests/support/TempFolder.h"

namespace {

demorace::CPDemoRace* g_Race = nullptr;

void RacingPassDrawn(benchmark::State& state) {
  g_Race->SetDrawing(true);
  for (auto _ : state) g_Race->Pass();
}
// Each takes a fixed number of passes, so that both measure the race while
// it is run: five seconds of it drawn, then ten more simulated (the race
// lasts about forty).
BENCHMARK(RacingPassDrawn)->Unit(benchmark::kMillisecond)->Iterations(300);

void RacingPassSimulated(benchmark::State& state) {
  g_Race->SetDrawing(false);
  for (auto _ : state) g_Race->Pass();
  g_Race->SetDrawing(true);
}
BENCHMARK(RacingPassSimulated)->Unit(benchmark::kMillisecond)->Iterations(600);

class Reporter : public benchmark::ConsoleReporter {
 public:
  double cpu[2] = {-1, -1}, real[2] = {-1, -1};

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      const int which = run.benchmark_name().rfind("RacingPassDrawn", 0) == 0 ? 0 : 1;
      cpu[which] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      real[which] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int result = 0;
  {
    // The race runs in a copy of the built data in a folder of its own.
    testsupport::TempFolder folder;
    demorace::CPDemoRace race;
    const std::string error = race.Start(ZRV_BIN_DIR, 800, 600);
    if (!error.empty()) {
      std::fprintf(stderr, "The demo race did not start: %s\n", error.c_str());
      result = 1;
    } else {
      // Past the countdown, and a few seconds into the race with the
      // truck's throttle open.
      race.RunUntil([] { return demorace::CPDemoRace::WasHeard("game_interface", "show_message:go!"); }, 10.0);
      demorace::CPDemoRace::Key(demorace::kKeyUp, true);
      race.RunUntil([] { return false; }, 3.0);
      g_Race = &race;
      Reporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      g_Race = nullptr;
      if (demorace::CPDemoRace::WasHeard("jeep", "game_over"))
        std::printf("The race was decided during the measurement: the passes after it are lighter.\n");
      constexpr double kFrame = 1.0 / 60.0;
      for (int i = 0; i < 2; ++i)
        if (reporter.cpu[i] >= 0.0)
          std::printf("%s: %.3f of the 1/60 s frame in processor time, %.3f in wall time%s\n",
                      i == 0 ? "Drawn pass (800 x 600)" : "Simulation-only pass", reporter.cpu[i] / kFrame,
                      reporter.real[i] / kFrame, i == 1 ? " (goal: 0.25 or less)" : "");
    }
  }
  benchmark::Shutdown();
  return result;
}
