/*
 * Checks that the log reached through GetLog writes formatted reports to standard error. Byte text
 * in the system's code page is converted to UTF-8 on the way out, and long reports are not cut
 * short. Each test captures the stream around a single LogPrint call and compares the captured
 * bytes exactly.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/PLog.h"

namespace {

TEST(Log, ReportsGoToStandardError) {
  // The same address on both calls shows GetLog hands out one shared log rather than building a
  // new one each time.
  EXPECT_EQ(&GetLog(), &GetLog());
  EXPECT_EQ(GetLog().Output(), stderr);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  LogPrint(GetLog(), 0, "DXError if %s on line %d\n%s\n%s\n", "engine/render/PRender.cpp", 42, "E_FAIL",
           "Failed");
  // Stdout is captured alongside stderr so that the empty result proves nothing leaked onto the
  // wrong stream.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DXError if engine/render/PRender.cpp on line 42\nE_FAIL\nFailed\n");
}

// The system's texts are Windows-1251 bytes; the terminal reads them in
// UTF-8. Text that is UTF-8 already (a path of this file system) stays.
TEST(Log, WritesWindows1251TextAsUtf8) {
  struct Case {
    const char* said;
    const char* written;
  } cases[] = {
      {"\xC8\xED\xE8\xF6\xE8\xE0\xEB\xE8\xE7\xE0\xF6\xE8\xFF\x20\xF0\xE5\xED\xE4\xE5\xF0\xE8\xED\xE3\xE0\n",
       "\xD0\x98\xD0\xBD\xD0\xB8\xD1\x86\xD0\xB8\xD0\xB0\xD0\xBB\xD0\xB8\xD0\xB7\xD0\xB0\xD1\x86\xD0\xB8\xD1\x8F "
       "\xD1\x80\xD0\xB5\xD0\xBD\xD0\xB4\xD0\xB5\xD1\x80\xD0\xB8\xD0\xBD\xD0\xB3\xD0\xB0\n"},  // Инициализация рендеринга
      {"Level \xA8\xB8 \x88 \xB9%d\n", "Level \xD0\x81\xD1\x91 \xE2\x82\xAC \xE2\x84\x96" "7\n"},  // Ёё € №
      {"plain text %d\n", "plain text 7\n"},
      {"/tmp/\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5 %d\n", "/tmp/\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5 7\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    // The argument 7 is passed to every case. Formats without %d ignore it, so the plain and empty
    // cases check that text without a conversion passes through unchanged.
    LogPrint(GetLog(), 0, c.said, 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written) << c.said;
  }
}

TEST(Log, LongReportsAreWrittenWhole) {
  const std::string line(10000, '\xE0');  // а
  testing::internal::CaptureStderr();
  LogPrint(GetLog(), 0, "%s|", line.c_str());
  const std::string written = testing::internal::GetCapturedStderr();
  // Each of the 10000 input bytes comes out as two UTF-8 bytes, plus one for the trailing '|':
  // 20001 in all. A report cut at a fixed buffer would fail this size check.
  ASSERT_EQ(written.size(), 2 * line.size() + 1);
  EXPECT_EQ(written.substr(0, 2), "\xD0\xB0");
  EXPECT_EQ(written.back(), '|');
}

}  // namespace
