// Every input kept for the film fuzz target (its seeds and any input that
// once broke the decoder), run through the target's body.
#include <gtest/gtest.h>

#include "fuzz/VideoFileFuzzBody.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(VideoFuzzRegressions, VideoFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("VideoFile", fuzzbody::VideoFile), 0u);
}

}  // namespace
