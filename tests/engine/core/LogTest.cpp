#include <gtest/gtest.h>

#include "engine/core/PLog.h"

namespace {

TEST(Log, ReportsGoToStandardError) {
  EXPECT_EQ(&GetLog(), &GetLog());
  EXPECT_EQ(GetLog().Output(), stderr);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  LogPrint(GetLog(), 0, "DXError if %s on line %d\n%s\n%s\n", "Render/PRender.cpp", 42, "E_FAIL", "Failed");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DXError if Render/PRender.cpp on line 42\nE_FAIL\nFailed\n");
}

}  // namespace
