// The inputs kept under fuzz/regressions and the seeds of the renderer
// layer's fuzz targets, run through the targets' bodies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/GfxFuzzBodies.h"

namespace fs = std::filesystem;

namespace {

size_t RunAll(const std::string& target, void (*body)(const uint8_t*, size_t)) {
  size_t count = 0;
  for (const char* kind : {"regressions", "corpus"}) {
    const fs::path dir = fs::path(ZRV_SOURCE_DIR) / "fuzz" / kind / target;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().string());
      body(bytes.data(), bytes.size());
      ++count;
    }
  }
  return count;
}

TEST(EffectFuzzRegressions, EffectDialect) {
  EXPECT_GT(RunAll("EffectDialect", fuzzbody::EffectDialect), 0u);
}

TEST(EffectFuzzRegressions, Dds) {
  EXPECT_GT(RunAll("Dds", fuzzbody::Dds), 0u);
}

}  // namespace
