// Every input kept under fuzz/regressions and the fuzz seeds of the
// shooter's data files, run through the fuzz targets' bodies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/GameFuzzBodies.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using Body = void (*)(const uint8_t*, size_t);

size_t RunAll(const std::string& target, Body body) {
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
      testsupport::TempFolder folder;
      testing::internal::CaptureStderr();
      body(bytes.data(), bytes.size());
      testing::internal::GetCapturedStderr();
      ++count;
    }
  }
  return count;
}

TEST(GameFuzzRegressions, GameDataFile) {
  EXPECT_GT(RunAll("GameDataFile", fuzzbody::GameDataFile), 0u);
}
TEST(GameFuzzRegressions, EnemiesFile) {
  EXPECT_GT(RunAll("EnemiesFile", fuzzbody::EnemiesFile), 0u);
}

}  // namespace
