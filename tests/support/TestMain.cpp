// The main of every test program. The environment it runs in is set by the
// test launcher (tests/CMakeLists.txt, tests/support/run-test.sh).
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

// Undefined behaviour stops the test with a stack.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

namespace {

// What CI's machines are known to lack: a skip whose reason names one of
// these passes there. Every other skip fails a CI run, since a test that
// quietly stops running is a hole in the test run.
constexpr std::string_view kCiLacks[] = {"no GPU", "no sound card"};

// The GL driver's libraries, as a GL test loads them: SDL and libglvnd open
// libGL and Mesa's vendor libraries, Mesa its DRI driver, which brings
// LLVM, libglapi and libgbm along. Mesa unloads the driver when the last
// display closes, and SDL its GL library at each quit: leaving allocations
// of unloaded code behind, unsymbolised, and thread-local storage that
// LeakSanitizer's final scan would walk into. Kept for the process's life
// (with what they depend on), they leave leak reports about our own code.
void PinGraphicsLibraries() {
#ifdef ZRV_SWRAST_DRI
  dlopen(ZRV_SWRAST_DRI, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
#endif
  for (const char* library : {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libGL.so.1"})
    dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

// The skips CI may not take, each named with its reason.
int ReportSkipsCiLacksNoReasonFor() {
  int refused = 0;
  const testing::UnitTest& all = *testing::UnitTest::GetInstance();
  for (int s = 0; s < all.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *all.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& test = *suite.GetTestInfo(t);
      const testing::TestResult& result = *test.result();
      if (!test.should_run() || !result.Skipped()) continue;
      std::string reason;
      for (int p = 0; p < result.total_part_count(); ++p)
        if (result.GetTestPartResult(p).skipped()) reason += result.GetTestPartResult(p).message();
      bool known = false;
      for (std::string_view lack : kCiLacks) known = known || reason.find(lack) != std::string::npos;
      if (known) continue;
      std::printf("[  FAILED  ] %s.%s was skipped in CI (\"%s\"), which lacks nothing it needs\n", suite.name(),
                  test.name(), reason.c_str());
      ++refused;
    }
  }
  return refused;
}

}  // namespace

int main(int argc, char** argv) {
  PinGraphicsLibraries();
  testing::InitGoogleMock(&argc, argv);
  int result = RUN_ALL_TESTS();
  if (result == 0 && InCi() && ReportSkipsCiLacksNoReasonFor() > 0) result = 1;
  // The launcher learns here that every test passed, before the exit
  // handlers and the leak check run.
  if (const char* passed = std::getenv("ZRV_TEST_PASSED_FILE"); passed && result == 0) {
    if (std::FILE* f = std::fopen(passed, "w")) {
      std::fprintf(f, "%d tests", testing::UnitTest::GetInstance()->successful_test_count());
      std::fclose(f);
    }
  }
  return result;
}
