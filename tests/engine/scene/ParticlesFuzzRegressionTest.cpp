// Every input kept for the particles file's fuzz target (its seeds and any
// input that once broke the reader), run through the target's body.
#include <gtest/gtest.h>

#include "fuzz/ParticlesFuzzBody.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(ParticlesFuzzRegressions, ParticlesFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("ParticlesFile", fuzzbody::ParticlesFile), 0u);
}

}  // namespace
