// The main of every test program. The environment it runs in is set by the
// test launcher (tests/CMakeLists.txt).
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZRV_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZRV_LEAK_CHECK 1
#endif
#ifdef ZRV_LEAK_CHECK
extern "C" void __lsan_do_leak_check();
#endif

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
  const int result = RUN_ALL_TESTS();
#ifdef ZRV_LEAK_CHECK
  // The leak check runs here, while every library is still whole, instead
  // of among the exit handlers, where LeakSanitizer's own scan has crashed
  // on the graphics libraries' state as they wind down.
  __lsan_do_leak_check();
#endif
  return result;
}
