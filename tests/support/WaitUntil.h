// Tests wait for a condition, never for a fixed time: a loaded machine can
// be slow by far more than any sleep allows, and a fast one need not wait.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// Polls until `done` returns true; false if it still does not after the
// limit, which is far beyond what a loaded machine needs.
template <typename Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testsupport
