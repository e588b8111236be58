// Every input kept under fuzz/regressions (inputs that once crashed a
// loader) and the fuzz seeds, run through the fuzz targets' bodies.
#include <gtest/gtest.h>

#include "fuzz/FuzzBodies.h"
#include "tests/support/FuzzInputs.h"

namespace {

using testsupport::ReplayFuzzInputs;

TEST(FuzzRegressions, ArchiveDirectory) {
  EXPECT_GT(ReplayFuzzInputs("ArchiveDirectory", fuzzbody::ArchiveDirectory), 0u);
}
TEST(FuzzRegressions, TextStream) {
  EXPECT_GT(ReplayFuzzInputs("TextStream", fuzzbody::TextStream), 0u);
}
TEST(FuzzRegressions, SettingsFile) {
  EXPECT_GT(ReplayFuzzInputs("SettingsFile", fuzzbody::SettingsFile), 0u);
}

}  // namespace
