// Every input kept under fuzz/regressions and the fuzz seeds of the weapons
// file, run through the fuzz target's body.
#include <gtest/gtest.h>

#include "fuzz/WeaponsFuzzBody.h"
#include "tests/support/FuzzInputs.h"

namespace {

TEST(WeaponsFuzzRegressions, WeaponsFile) {
  EXPECT_GT(testsupport::ReplayFuzzInputs("WeaponsFile", fuzzbody::WeaponsFile), 0u);
}

}  // namespace
