// Every input kept under fuzz/regressions and the fuzz seeds of the level
// files, run through the fuzz target's body.
#include <gtest/gtest.h>

#include "fuzz/LevelFuzzBody.h"
#include "fuzz/LevelPathsFuzzBody.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(LevelFuzzRegressions, LevelFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("LevelFile", fuzzbody::LevelFile), 0u);
}

}  // namespace

namespace {

TEST(LevelFuzzRegressions, LevelPaths) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("LevelPaths", fuzzbody::LevelPaths), 0u);
}

}  // namespace
