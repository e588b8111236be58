// The sky files' fuzz inputs, replayed.
#include <gtest/gtest.h>

#include "fuzz/SkyFuzzBody.h"
#include "tests/support/FuzzInputs.h"

TEST(SkyScape, KeptFuzzInputsLoadSafely) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("SkyFiles", fuzzbody::SkyFiles), 0u);
}
