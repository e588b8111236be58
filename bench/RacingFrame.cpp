// One kernel pass of the demo race as the race's harness runs it
// (tests/racing/demo/DemoRaceHarness.h): the truck and its three opponents
// driving round the track on the built data, drawn offscreen at 800 x 600;
// beside it the same pass with the renderer's task suspended (the race's
// simulation, scripts, sound and effects alone). Each is printed as a
// fraction of the 1/60 s frame, the pass's processor time and its wall time
// (the software renderer draws on threads of its own).
//
// "RacingSeries" is the same race with 4, 8 and 16 racers on a track this
// benchmark writes for itself: the demo's stadium ring with a starting grid
// of that many places, four abreast. The truck has the first place; the
// other places get computer cars, the demo's three sports cars and copies
// of them, each copy with a copy of its driver's script. As the race has it,
// the first five computer cars are the opponents and the rest the neutral
// traffic (the race is told how many traffic cars to expect). Each size is
// timed simulated and drawn, from a few seconds after the start; its own
// main prints the processor time of a pass (the median of repetitions) per
// racer and per racer added between sizes, so that a reader sees whether
// the pass grows linearly with the racers (the drawn pass's cost is mostly
// the scene's and the sky's, which every size shares: its cost per racer
// falls with the racers, and its cost per racer added says what a car
// costs). "--passes=<n>" runs
// every race of the series for exactly n passes (for instruction counts
// under callgrind).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/PDataFile.h"
#include "racing/data/PGameDataManager.h"
#include "racing/world/PAIDriver.h"
#include "racing/world/PLevel.h"
#include "racing/world/PLevelFile.h"
#include "tests/racing/demo/DemoRaceHarness.h"
#include "tests/support/TempFolder.h"

namespace {

using gfx::D3DXVECTOR3;

constexpr int kSeriesRacers[] = {4, 8, 16};
// The demo's computer cars and their driver scripts, numbered from 1.
constexpr int kDemoCars = 3;
// Starting places: four abreast on the start straight (the road runs from
// x = 39 to 51), rows six apart behind the start line.
constexpr int kAbreast = 4;
constexpr float kFirstColumn = 40.5f, kColumnStep = 3.0f, kFirstRow = -5.0f, kRowStep = 6.0f;
// The demo track's stadium: straights of 80 along y at x = -45 and 45,
// joined by half circles round (0, 40) and (0, -40); the road 12 wide.
constexpr float kCentre = 45.0f, kHalfWidth = 6.0f, kStraight = 40.0f;
constexpr float kQuarterHandle = 0.55228475f;
// Passes timed per size: ten seconds of race simulated, two drawn.
constexpr int kSimulatedPasses = 600, kDrawnPasses = 120;

// A race did not start.
bool g_Failed = false;

// A race and the folder it runs in (the race goes first).
struct SPRaceRun {
  testsupport::TempFolder folder;
  demorace::CPDemoRace race;
};

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(ZRV_SOURCE_DIR) + "/data/Racing/Data/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

// The stadium ring at `offset` from the road's middle (positive outwards),
// written as the race wants its paths: clockwise, down the start straight
// first, from the start line at y = 0.
SPSplineRecord Ring(const std::string& name, float offset) {
  const float r = kCentre + offset, k = r * kQuarterHandle, s = kStraight;
  SPSplineRecord spline;
  spline.name = name;
  spline.closed = true;
  auto segment = [&spline](D3DXVECTOR3 p0, D3DXVECTOR3 p1, D3DXVECTOR3 p2, D3DXVECTOR3 p3) {
    SPBezierSegment b;
    b.p0 = p0, b.p1 = p1, b.p2 = p2, b.p3 = p3;
    spline.segments.push_back(b);
  };
  auto straight = [&segment](D3DXVECTOR3 from, D3DXVECTOR3 to) {
    segment(from, from + (to - from) / 3.0f, from + (to - from) * (2.0f / 3.0f), to);
  };
  straight(D3DXVECTOR3(r, 0, 0), D3DXVECTOR3(r, -s, 0));
  segment(D3DXVECTOR3(r, -s, 0), D3DXVECTOR3(r, -s - k, 0), D3DXVECTOR3(k, -s - r, 0),
          D3DXVECTOR3(0, -s - r, 0));
  segment(D3DXVECTOR3(0, -s - r, 0), D3DXVECTOR3(-k, -s - r, 0), D3DXVECTOR3(-r, -s - k, 0),
          D3DXVECTOR3(-r, -s, 0));
  straight(D3DXVECTOR3(-r, -s, 0), D3DXVECTOR3(-r, s, 0));
  segment(D3DXVECTOR3(-r, s, 0), D3DXVECTOR3(-r, s + k, 0), D3DXVECTOR3(-k, s + r, 0),
          D3DXVECTOR3(0, s + r, 0));
  segment(D3DXVECTOR3(0, s + r, 0), D3DXVECTOR3(k, s + r, 0), D3DXVECTOR3(r, s + k, 0), D3DXVECTOR3(r, s, 0));
  straight(D3DXVECTOR3(r, s, 0), D3DXVECTOR3(r, 0, 0));
  return spline;
}

racelevel::SPLevelObject Object(const std::string& name, float x, float y, float z, float qz = 0.0f,
                                float qw = 1.0f) {
  racelevel::SPLevelObject object;
  object.name = name;
  object.values = {x, y, z, 0, 0, qz, qw, 1, 1, 1};
  return object;
}

// The track "level1" with a starting place for each racer: the demo's
// model, road and terrain are named after the level, and the computer cars
// after it ("tvr<n>").
std::vector<uint8_t> Track(int racers) {
  racelevel::SPLevelFileData level;
  level.lightCount = 1;
  level.lightTransform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  level.splines = {Ring("c_path", 0.0f), Ring("left", -kHalfWidth), Ring("right", kHalfWidth)};
  level.objects.push_back(Object("stadium", 0, 0, 0));
  // Every car faces +y, the way of travel on the start straight.
  for (int place = 0; place < racers; ++place) {
    const float x = kFirstColumn + kColumnStep * static_cast<float>(place % kAbreast);
    const float y = kFirstRow - kRowStep * static_cast<float>(place / kAbreast);
    level.objects.push_back(
        Object(place == 0 ? "player" : "enemy" + std::to_string(place), x, y, 0.5f, 1, 0));
  }
  level.objects.push_back(Object("stolb_start_left", kCentre - kHalfWidth - 1.0f, 0, 0));
  level.objects.push_back(Object("stolb_start_right", kCentre + kHalfWidth + 1.0f, 0, 0));
  level.objects.push_back(Object("checkpoint1,20", 0, kStraight + kCentre, 0, 0.7071068f, 0.7071068f));
  level.objects.push_back(Object("checkpoint2,20", -kCentre, 0, 0));
  level.objects.push_back(Object("arrow_blue1", -kCentre, -25, 0));
  CPDataFileWriter out("unused");
  racelevel::WriteLevelFile(out, level);
  return out.GetBuffer();
}

// The series' data, laid into the race's folder before the built data is
// copied there (which leaves these files, none of which it has, alone): the
// track, and for each computer car beyond the demo's three a copy of one
// of theirs with a copy of its driver's script, listed with the scripts.
void WriteSeriesData(const testsupport::TempFolder& folder, int racers) {
  folder.Write("Data/Levels/level1.lvl", Track(racers));
  std::string list = ReadSource("Scripts/list.dat");
  for (int car = kDemoCars + 1; car < racers; ++car) {
    const int model = (car - 1) % kDemoCars + 1;
    const std::string driver = "driver" + std::to_string(car);
    std::string rdf = ReadSource("Meshes/tvr" + std::to_string(model) + "_enemy.rdf");
    Replace(rdf, "script = driver" + std::to_string(model), "script = " + driver);
    folder.Write("Data/Meshes/tvr" + std::to_string(car) + "_enemy.rdf", rdf);
    folder.Write("Data/Scripts/" + driver + ".lua",
                 ReadSource("Scripts/driver" + std::to_string(model) + ".lua"));
    list += driver + " t_level\n";
  }
  folder.Write("Data/Scripts/list.dat", list);
}

// Starts a race (the demo's for 0 racers, else the series' with that
// many), runs it past the countdown and a few seconds into the race with
// the truck's throttle open, undrawn, and leaves it drawing. Null, with
// the reason printed, when it does not start.
std::unique_ptr<SPRaceRun> StartRace(int racers) {
  auto run = std::make_unique<SPRaceRun>();
  if (racers > 0) WriteSeriesData(run->folder, racers);
  const std::string error = run->race.Start(ZRV_BIN_DIR, 800, 600);
  if (!error.empty()) {
    std::fprintf(stderr, "The race did not start: %s\n", error.c_str());
    g_Failed = true;
    return nullptr;
  }
  if (racers > 0)
    if (CPGameDataManager* data = GetGameDataManager())
      data->transportCount = std::max(0, racers - 1 - CPAIDriverPool::kOpponentCount);
  run->race.SetDrawing(false);
  run->race.RunUntil([] { return demorace::CPDemoRace::WasHeard("game_interface", "show_message:go!"); },
                     10.0);
  demorace::CPDemoRace::Key(demorace::kKeyUp, true);
  run->race.RunUntil([] { return false; }, 3.0);
  run->race.SetDrawing(true);
  return run;
}

// The demo race, shared by its two benchmarks and ended before the series
// starts races of its own.
std::unique_ptr<SPRaceRun> g_Demo;
bool g_DemoDecided = false;

demorace::CPDemoRace* DemoRace() {
  if (!g_Demo) g_Demo = StartRace(0);
  return g_Demo ? &g_Demo->race : nullptr;
}

void EndDemoRace() {
  if (!g_Demo) return;
  if (demorace::CPDemoRace::WasHeard("jeep", "game_over")) g_DemoDecided = true;
  g_Demo.reset();
}

void RacingPassDrawn(benchmark::State& state) {
  demorace::CPDemoRace* race = DemoRace();
  if (!race) return state.SkipWithError("the demo race did not start");
  race->SetDrawing(true);
  for (auto _ : state) race->Pass();
}
// Each takes a fixed number of passes, so that both measure the race while
// it is run: five seconds of it drawn, then ten more simulated (the race
// lasts about forty).
BENCHMARK(RacingPassDrawn)->Unit(benchmark::kMillisecond)->Iterations(300);

void RacingPassSimulated(benchmark::State& state) {
  demorace::CPDemoRace* race = DemoRace();
  if (!race) return state.SkipWithError("the demo race did not start");
  race->SetDrawing(false);
  for (auto _ : state) race->Pass();
  race->SetDrawing(true);
}
BENCHMARK(RacingPassSimulated)->Unit(benchmark::kMillisecond)->Iterations(600);

// Arguments: racers, and 1 for drawn passes (0 simulated).
void RacingSeries(benchmark::State& state) {
  EndDemoRace();
  const int racers = static_cast<int>(state.range(0));
  const bool drawn = state.range(1) != 0;
  std::unique_ptr<SPRaceRun> run = StartRace(racers);
  if (!run) return state.SkipWithError("the race did not start");
  if (g_pLevel == nullptr || static_cast<int>(g_pLevel->racers.size()) != racers - 1)
    return state.SkipWithError("the track's computer cars did not all join the race");
  run->race.SetDrawing(drawn);
  for (auto _ : state) run->race.Pass();
  if (demorace::CPDemoRace::WasHeard("jeep", "game_over"))
    state.SkipWithError("the race was decided during the measurement");
  state.counters["racers"] = racers;
}

// `passes` > 0: every size runs that many passes, simulated and drawn.
void RegisterSeries(int passes) {
  for (int drawn = 0; drawn <= 1; ++drawn)
    for (int racers : kSeriesRacers)
      benchmark::RegisterBenchmark("RacingSeries", RacingSeries)
          ->Args({racers, drawn})
          ->ArgNames({"racers", "drawn"})
          ->Unit(benchmark::kMillisecond)
          ->Iterations(passes > 0 ? passes
                       : drawn    ? kDrawnPasses
                                  : kSimulatedPasses);
}

class Reporter : public benchmark::ConsoleReporter {
 public:
  double cpu[2] = {-1, -1}, real[2] = {-1, -1};
  // Processor seconds of a pass, by drawn (0, 1) and racers: every
  // repetition's, and their median.
  std::map<int, std::vector<double>> series[2];
  std::map<int, double> Median(int drawn) const {
    std::map<int, double> out;
    for (auto [racers, seconds] : series[drawn]) {
      std::sort(seconds.begin(), seconds.end());
      out[racers] = seconds[seconds.size() / 2];
    }
    return out;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      const std::string name = run.benchmark_name();
      const double iterations = static_cast<double>(run.iterations);
      int racers = 0, drawn = 0;
      if (std::sscanf(name.c_str(), "RacingSeries/racers:%d/drawn:%d", &racers, &drawn) == 2) {
        series[drawn != 0 ? 1 : 0][racers].push_back(run.cpu_accumulated_time / iterations);
        continue;
      }
      const int which = name.rfind("RacingPassDrawn", 0) == 0 ? 0 : 1;
      cpu[which] = run.cpu_accumulated_time / iterations;
      real[which] = run.real_accumulated_time / iterations;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintSeries(const char* what, const std::map<int, double>& passes) {
  if (passes.empty()) return;
  std::printf("%s, processor time of a pass:\n", what);
  const double first = passes.begin()->second / passes.begin()->first;
  double firstAdded = 0.0;
  int previousRacers = 0;
  double previous = 0.0;
  for (const auto& [racers, seconds] : passes) {
    const double perRacer = seconds / racers;
    std::printf("  %2d racers: %.3f ms a pass, %.3f ms per racer (%.2f times the smallest size's)", racers,
                seconds * 1e3, perRacer * 1e3, perRacer / first);
    if (previousRacers > 0) {
      const double added = (seconds - previous) / (racers - previousRacers);
      std::printf("; %.3f ms per racer added since %d", added * 1e3, previousRacers);
      if (previousRacers == passes.begin()->first)
        firstAdded = added;
      else if (firstAdded > 0.0)
        std::printf(" (%.2f times the first step's)", added / firstAdded);
    }
    std::printf("\n");
    previousRacers = racers;
    previous = seconds;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // "--passes=<n>": every race of the series runs exactly n passes, so that
  // two runs under callgrind with different n give the instructions of a
  // pass apart from the set-up.
  int passes = 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--passes=", 0) == 0)
      passes = std::atoi(arg.c_str() + 9);
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterSeries(passes);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  EndDemoRace();
  if (g_DemoDecided)
    std::printf("The race was decided during the measurement: the passes after it are lighter.\n");
  constexpr double kFrame = 1.0 / 60.0;
  for (int i = 0; i < 2; ++i)
    if (reporter.cpu[i] >= 0.0)
      std::printf("%s: %.3f of the 1/60 s frame in processor time, %.3f in wall time%s\n",
                  i == 0 ? "Drawn pass (800 x 600)" : "Simulation-only pass", reporter.cpu[i] / kFrame,
                  reporter.real[i] / kFrame, i == 1 ? " (goal: 0.25 or less)" : "");
  PrintSeries("The race by racers, simulated", reporter.Median(0));
  PrintSeries("The race by racers, drawn at 800 x 600", reporter.Median(1));
  benchmark::Shutdown();
  return g_Failed ? 1 : 0;
}
