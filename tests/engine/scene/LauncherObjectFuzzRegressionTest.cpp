// Every input kept under fuzz/regressions and the fuzz seeds of the
// launcher's render-object loader and object files, run through the fuzz
// targets' bodies.
#include <gtest/gtest.h>

#include "fuzz/LauncherObjectFuzzBodies.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(LauncherObjectFuzzRegressions, LauncherRdf) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("LauncherRdf", fuzzbody::LauncherRdf), 0u);
}
TEST(LauncherObjectFuzzRegressions, PhysicsObjectFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("PhysicsObjectFile", fuzzbody::PhysicsObjectFile), 0u);
}
TEST(LauncherObjectFuzzRegressions, FrameFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("FrameFile", fuzzbody::FrameFile), 0u);
}

}  // namespace
