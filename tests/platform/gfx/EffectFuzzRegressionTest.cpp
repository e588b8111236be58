// The inputs kept under fuzz/regressions and the seeds of the renderer
// layer's fuzz targets, run through the targets' bodies.
#include <gtest/gtest.h>

#include "fuzz/GfxFuzzBodies.h"
#include "tests/support/FuzzInputs.h"

namespace {

using testsupport::ReplayFuzzInputs;

TEST(EffectFuzzRegressions, EffectDialect) {
  EXPECT_GT(ReplayFuzzInputs("EffectDialect", fuzzbody::EffectDialect), 0u);
}

TEST(EffectFuzzRegressions, Dds) {
  EXPECT_GT(ReplayFuzzInputs("Dds", fuzzbody::Dds), 0u);
}

TEST(EffectFuzzRegressions, PictureFile) {
  EXPECT_GT(ReplayFuzzInputs("PictureFile", fuzzbody::PictureFile), 0u);
}

}  // namespace
