// The main of every test program. The environment it runs in is set by the
// test launcher (tests/CMakeLists.txt).
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Undefined behaviour stops the test with a stack.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

int main(int argc, char** argv) {
#ifdef ZRV_SWRAST_DRI
  // Mesa unloads its DRI driver when the last display closes and leaves
  // unsymbolised allocations behind; keeping it loaded keeps leak reports
  // about our own code.
  dlopen(ZRV_SWRAST_DRI, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
#endif
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
