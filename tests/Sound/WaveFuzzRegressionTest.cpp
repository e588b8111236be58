// Every WAVE input kept for the fuzz target (its seeds and any input that
// once made it fail) run through the target's body.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/WaveBody.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

TEST(FuzzRegressions, WaveFile) {
  size_t count = 0;
  for (const char* kind : {"regressions", "corpus"}) {
    const fs::path dir = fs::path(ZRV_SOURCE_DIR) / "fuzz" / kind / "WaveFile";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().string());
      testsupport::TempFolder folder;
      fuzzbody::WaveFile(bytes.data(), bytes.size());
      ++count;
    }
  }
  EXPECT_GT(count, 0u);
}

}  // namespace
