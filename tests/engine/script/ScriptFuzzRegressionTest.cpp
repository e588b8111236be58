// The script-list fuzz seeds and every input kept under fuzz/regressions,
// run through the fuzz target's body.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/script/PScriptHost.h"
#include "fuzz/ScriptFuzzBodies.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

TEST(ScriptFuzzRegressions, ScriptList) {
  ClearScriptFunctionTables();
  size_t count = 0;
  for (const char* kind : {"regressions", "corpus"}) {
    const fs::path dir = fs::path(ZRV_SOURCE_DIR) / "fuzz" / kind / "ScriptList";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().string());
      testsupport::TempFolder folder;
      testing::internal::CaptureStderr();
      fuzzbody::ScriptList(bytes.data(), bytes.size());
      testing::internal::GetCapturedStderr();
      ++count;
    }
  }
  EXPECT_GT(count, 0u);
}
