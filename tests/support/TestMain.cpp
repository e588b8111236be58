// The main of every test program.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

// Undefined behaviour stops the test with a stack.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

int main(int argc, char** argv) {
  // Tests never reach a real sound device: OpenAL opens its silent one.
  setenv("ALSOFT_DRIVERS", "null", 0);
  // The software rasteriser draws on this thread: no worker threads come
  // and go under LeakSanitizer's final stop-the-world, which they can crash.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("GALLIUM_THREAD", "0", 0);
  // No shader cache: no cache thread, and nothing written to the home folder.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
#ifdef ZRV_SWRAST_DRI
  // Mesa unloads its DRI driver when the last display closes and leaves
  // unsymbolised allocations behind; keeping it loaded keeps leak reports
  // about our own code.
  dlopen(ZRV_SWRAST_DRI, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
#endif
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
