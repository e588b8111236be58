// Every input kept under fuzz/regressions and the fuzz seeds of the
// shooter's data files, run through the fuzz targets' bodies.
#include <gtest/gtest.h>

#include "fuzz/GameFuzzBodies.h"
#include "tests/support/FuzzInputs.h"

namespace {

using testsupport::ReplayFuzzInputs;

TEST(GameFuzzRegressions, GameDataFile) {
  EXPECT_GT(ReplayFuzzInputs("GameDataFile", fuzzbody::GameDataFile), 0u);
}
TEST(GameFuzzRegressions, EnemiesFile) {
  EXPECT_GT(ReplayFuzzInputs("EnemiesFile", fuzzbody::EnemiesFile), 0u);
}

}  // namespace
