// Every kept input and seed of the spline record, run through the fuzz
// target's body.
#include <gtest/gtest.h>

#include "fuzz/SplineFuzzBody.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(SplineFuzzRegressions, SplineRecord) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("SplineRecord", fuzzbody::SplineRecord), 0u);
}

}  // namespace
