// For benchmarks that measure a piece of the frame against a whole frame in
// the same run: keeps each benchmark's time per iteration and prints the
// ratio of the two with its goal when the run ends.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

class Reporter : public benchmark::ConsoleReporter {
 public:
  // Per iteration: processor time of the whole process (the renderer's
  // worker threads included) and wall time, by benchmark name.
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

}  // namespace benchratio
