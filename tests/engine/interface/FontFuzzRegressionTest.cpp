// Every input kept under fuzz/regressions and the fuzz seeds of the font
// files, run through the fuzz target's body.
#include <gtest/gtest.h>

#include "fuzz/FontFuzzBodies.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(FontFuzzRegressions, FontFiles) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("FontFiles", fuzzbody::FontFiles), 0u);
}

}  // namespace
