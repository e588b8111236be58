// Replays a fuzz target's kept inputs in an ordinary test: every file under
// fuzz/regressions/<target> (inputs that once made a loader fail) and
// fuzz/corpus/<target> (its seeds), each in a fresh current folder, with the
// loaders' complaints about damaged input kept off the test's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

using FuzzBody = void (*)(const uint8_t* data, size_t size);

// The number of inputs run.
size_t ReplayFuzzInputs(const std::string& target, FuzzBody body);

}  // namespace testsupport
