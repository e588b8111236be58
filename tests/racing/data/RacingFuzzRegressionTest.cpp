// Every input kept under fuzz/regressions and the fuzz seeds of the racing
// game's saves, items and score tables, run through the fuzz targets' bodies.
#include <gtest/gtest.h>

#include "fuzz/RacingFuzzBodies.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(RacingFuzzRegressions, SaveFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("RacingSaveFile", fuzzbody::RacingSaveFile), 0u);
}

TEST(RacingFuzzRegressions, ItemsFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("RacingItemsFile", fuzzbody::RacingItemsFile), 0u);
}

TEST(RacingFuzzRegressions, ScoresFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("RacingScoresFile", fuzzbody::RacingScoresFile), 0u);
}

}  // namespace
