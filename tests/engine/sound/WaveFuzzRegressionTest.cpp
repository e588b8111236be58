// Every WAVE input kept for the fuzz target (its seeds and any input that
// once made it fail) run through the target's body.
#include <gtest/gtest.h>

#include "fuzz/WaveBody.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(FuzzRegressions, WaveFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("WaveFile", fuzzbody::WaveFile), 0u);
}

}  // namespace
