// For the launcher's benchmarks, which measure a piece of the frame against
// a whole frame in the same run: a started launcher renderer for the length
// of a benchmark, and a main that prints the ratio of the two with its goal.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/config/PConfig.h"
#include "engine/core/PProgram.h"
#include "engine/kernel/PGarbage.h"
#include "engine/render/PMaterial.h"
#include "engine/render/PRender.h"
#include "engine/render/PTextureBlock.h"

namespace launcherbench {

// Runs `body` with a started launcher renderer on a screen of that size
// (the current folder holds the data); afterwards everything released is
// freed and the settings are put back.
template <class Body>
void WithLauncherRenderer(benchmark::State& state, int width, int height, Body body) {
  SetProgram(EProgram::Launcher);
  cfg::screenWidth = width;
  cfg::screenHeight = height;
  {
    CPSmartPtr<CPRender> render = new CPRender();
    if (render->Start())
      body(*render);
    else
      state.SkipWithError("no device");
    render->Stop();
    render = nullptr;
    for (int i = 0; i < 6; ++i) CollectGarbage();
  }
  for (int i = 0; i < 6; ++i) CollectGarbage();
  cfg::ResetToDefaults();
  SetProgram(EProgram::Game);
}

class Reporter : public benchmark::ConsoleReporter {
 public:
  // Per iteration, by benchmark name: the benchmark thread's processor time
  // (the software renderer's drawing threads are not in it) and the wall
  // time (which has them, and whatever else loads the machine).
  std::map<std::string, double> cpuSeconds, realSeconds;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        cpuSeconds[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        realSeconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Runs the benchmarks the command line selects, then prints part / whole.
inline int RunWithRatio(int argc, char** argv, const std::string& part, const std::string& whole, double goal) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ratio = [&](const std::map<std::string, double>& seconds) {
    const auto p = seconds.find(part), w = seconds.find(whole);
    return p != seconds.end() && w != seconds.end() && w->second > 0.0 ? p->second / w->second : -1.0;
  };
  const double cpu = ratio(reporter.cpuSeconds), real = ratio(reporter.realSeconds);
  if (cpu >= 0.0)
    std::printf("%s / %s: %.3f of the processor time, %.3f of the wall time (goal: %.2f or less)\n", part.c_str(),
                whole.c_str(), cpu, real, goal);
  return 0;
}

}  // namespace launcherbench
