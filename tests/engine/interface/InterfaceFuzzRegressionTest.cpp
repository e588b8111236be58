// Every input kept under fuzz/regressions and the fuzz seeds of the
// interface layouts, run through the fuzz target's body.
#include <gtest/gtest.h>

#include "fuzz/InterfaceFuzzBody.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(InterfaceFuzzRegressions, InterfaceLayout) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("InterfaceLayout", fuzzbody::InterfaceLayout), 0u);
}

}  // namespace
