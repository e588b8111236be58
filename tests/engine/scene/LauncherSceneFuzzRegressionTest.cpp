// Every kept input and seed of the launcher's scene readers (vertex
// animations, object descriptions), run through the fuzz targets' bodies.
#include <gtest/gtest.h>

#include "fuzz/LauncherSceneFuzzBodies.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(LauncherSceneFuzzRegressions, VertexAnimation) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("VertexAnimation", fuzzbody::VertexAnimation), 0u);
}
TEST(LauncherSceneFuzzRegressions, Description) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("Description", fuzzbody::Description), 0u);
}

}  // namespace
