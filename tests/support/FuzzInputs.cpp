/*
 * Feeds each regular file under the source tree's fuzz/regressions/<target>, then under
 * fuzz/corpus/<target>, whole and as bytes, to the body. Each input runs inside its own
 * TempFolder, with stderr captured and thrown away; a missing directory is skipped, and the count
 * of files run is returned.
 */
#include "tests/support/FuzzInputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace testsupport {

size_t ReplayFuzzInputs(const std::string& target, FuzzBody body) {
  size_t count = 0;
  for (const char* kind : {"regressions", "corpus"}) {
    const fs::path dir = fs::path(ZRV_SOURCE_DIR) / "fuzz" / kind / target;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().string());
      TempFolder folder;
      testing::internal::CaptureStderr();
      body(bytes.data(), bytes.size());
      testing::internal::GetCapturedStderr();
      ++count;
    }
  }
  return count;
}

}  // namespace testsupport
