// Every input kept under fuzz/regressions and the fuzz seeds of the
// render-object loader, run through the fuzz targets' bodies.
#include <gtest/gtest.h>

#include "fuzz/SceneFuzzBodies.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(SceneFuzzRegressions, RdfFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("RdfFile", fuzzbody::RdfFile), 0u);
}
TEST(SceneFuzzRegressions, MeshFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("MeshFile", fuzzbody::MeshFile), 0u);
}

}  // namespace
