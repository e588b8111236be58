// Every input kept under fuzz/regressions and the fuzz seeds of the
// launcher's layouts and lens flare files, run through the fuzz targets'
// bodies.
#include <gtest/gtest.h>

#include "fuzz/LauncherInterfaceFuzzBodies.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(LauncherInterfaceFuzzRegressions, LauncherLayout) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("LauncherLayout", fuzzbody::LauncherLayout), 0u);
}

TEST(LauncherInterfaceFuzzRegressions, LensFlareFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("LensFlareFile", fuzzbody::LensFlareFile), 0u);
}

}  // namespace
