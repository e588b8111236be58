// One kernel pass over 100 tasks, and the collection of 10,000 released
// engine objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/PObject.h"
#include "engine/kernel/PGarbage.h"
#include "engine/kernel/PKernel.h"
#include "engine/kernel/PTask.h"

namespace {

class CountingTask : public CPTask {
 public:
  // Priorities come from (i * 37) % 11 * 100 on the next lines; since 37 and 11 share no factor,
  // they cover 0 to 1000 in steps of 100 (for example, i = 1 gives 400).
  explicit CountingTask(int32_t priority) { SetPriority(priority); }
  int GetSize() const override { return 16; }
  std::string GetDescription() const override { return "CountingTask"; }
  // DoNotOptimize keeps the increment from being optimised away, so every pass does real work for
  // each task.
  void Update() override { benchmark::DoNotOptimize(++m_nUpdates); }
  int32_t GetTaskType() const override { return TASK_LEVEL; }

 private:
  int m_nUpdates = 0;
};

class Garbage : public CPObject {
 public:
  int GetSize() const override { return 12; }
  std::string GetDescription() const override { return "Garbage"; }
};

void BM_KernelPass(benchmark::State& state) {
  const int tasks = static_cast<int>(state.range(0));
  g_AppActive = true;
  {
    CPKernel kernel;
    // Mixed priorities, as in the game: a few fixed ones and many equal.
    for (int i = 0; i < tasks; ++i) kernel.AddTask(new CountingTask((i * 37) % 11 * 100));
    for (auto _ : state) kernel.RunPass();
    state.SetItemsProcessed(state.iterations() * tasks);
  }
  // Runs after the kernel's scope has ended, so whatever its destruction released is freed before
  // the next benchmark.
  CollectGarbage();
}
BENCHMARK(BM_KernelPass)->Arg(100);

void BM_CollectReleased(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<Garbage*> objects(count);
  for (auto _ : state) {
    // Allocating and taking a reference are left out of the timing; only the Release and
    // collection loop below is measured.
    state.PauseTiming();
    for (Garbage*& object : objects) {
      object = new Garbage;
      object->AddRef();
    }
    state.ResumeTiming();
    for (Garbage* object : objects) object->Release();
    CollectGarbage();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CollectReleased)->Arg(10000);

}  // namespace
