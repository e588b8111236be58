// Every kept input and seed of the mission file's fuzz target, run through
// its body.
#include <gtest/gtest.h>

#include "fuzz/RacingMissionFuzzBody.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(MissionFuzzRegressions, MissionFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("RacingMissionFile", fuzzbody::RacingMissionFile), 0u);
}

}  // namespace
