// The script-list fuzz seeds and every input kept under fuzz/regressions,
// run through the fuzz target's body.
#include <gtest/gtest.h>

#include "engine/script/PScriptHost.h"
#include "fuzz/ScriptFuzzBodies.h"
#include "tests/support/FuzzInputs.h"

TEST(ScriptFuzzRegressions, ScriptList) {
  ClearScriptFunctionTables();
  EXPECT_GT(testsupport::ReplayFuzzInputs("ScriptList", fuzzbody::ScriptList), 0u);
}
