// Reading a 50 MB archive entry through CPDataFile::Load against a plain
// fread of the same bytes. The only extra work of the archive read should be
// the unscrambling.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/core/PProgram.h"
#include "engine/files/PDataFile.h"
#include "engine/files/PPackArchive.h"
#include "engine/files/PPackWriter.h"
#include "platform/win/Files.h"

namespace {

// 50 shifted left by 20 is 52,428,800 bytes; this is both the size of the entry and the basis of
// each benchmark's bytes-per-second figure.
constexpr size_t kEntrySize = 50u << 20;

// A scratch folder with "zrv.dat" holding one 50 MB entry, made once.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    char name[] = "/tmp/zrv-bench-XXXXXX";
    dir = mkdtemp(name);
    // The scratch folder is made current and the path cache is cleared, so the relative name
    // "zrv.dat" written below is the file both benchmarks open.
    std::filesystem::current_path(dir);
    win::ClearPathCache();
    std::vector<uint8_t> bytes(kEntrySize);
    // Each byte comes from its index through a multiply and shift, so the entry is not one
    // repeated byte.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    CPPackArchiveWriter writer("Data");
    writer.AddFile("big.bin", std::move(bytes));
    std::vector<uint8_t> archive;
    writer.Build(archive);
    win::WriteFileAtomic("zrv.dat", archive.data(), archive.size());
    SetProgram(EProgram::Game);
    // The archive is opened only after it has been written, so g_GameArchive already lists the
    // entry when the benchmarks look it up.
    OpenGameArchive();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(dir, ec);
  }
};

Scratch& GetScratch() {
  // As a function-local static, the setup runs only on first use, and its destructor removes the
  // folder when the program exits.
  static Scratch scratch;
  return scratch;
}

void BM_DataFileLoad(benchmark::State& state) {
  GetScratch();
  for (auto _ : state) {
    // A new data file is made each iteration, so every iteration repeats the whole read of the
    // entry from the archive.
    CPDataFile file("Data\\big.bin");
    if (FAILED(file.Load())) state.SkipWithError("Load failed");
    benchmark::DoNotOptimize(file.GetData());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}
BENCHMARK(BM_DataFileLoad)->Unit(benchmark::kMillisecond);

void BM_PlainFread(benchmark::State& state) {
  GetScratch();
  // The entry's offset and size inside zrv.dat are looked up once, outside the timed loop; the
  // loop then reads those same bytes with no unscrambling.
  const SPArchiveEntry entry = g_GameArchive.at("data\\big.bin");
  for (auto _ : state) {
    FILE* f = std::fopen("zrv.dat", "rb");
    std::fseek(f, entry.offset, SEEK_SET);
    std::vector<uint8_t> bytes(static_cast<size_t>(entry.size));
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("fread failed");
    std::fclose(f);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}
BENCHMARK(BM_PlainFread)->Unit(benchmark::kMillisecond);

}  // namespace
