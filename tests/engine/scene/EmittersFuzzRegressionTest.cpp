// Every input kept for the emitters file's fuzz target (its seeds and any
// input that once broke the reader), run through the target's body.
#include <gtest/gtest.h>

#include "fuzz/EmittersFileFuzzBody.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(EmittersFuzzRegressions, EmittersFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("EmittersFile", fuzzbody::EmittersFile), 0u);
}

}  // namespace
