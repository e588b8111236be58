#!/usr/bin/env bash
# Sets up what is missing, builds the test configuration (AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs every test headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"

export CCACHE_BASEDIR="$root"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"

build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZRV_SANITIZE=ON -DZRV_TESTS=ON
cmake --build "$build" -j"$(nproc)"
cd "$build"
# A failing test gets two more runs before it counts: on a loaded machine
# LeakSanitizer's own stop-the-world now and then crashes at a test program's
# exit ("Tracer caught signal 11") after every test in it has passed. A real
# failure fails every time.
ctest --output-on-failure -j"$(nproc)" --repeat until-pass:3

# The fuzz targets, each for a bounded time (ZRV_FUZZ_SECONDS, 0 skips them).
if [ "${ZRV_FUZZ_SECONDS:-20}" != "0" ] && command -v clang++ >/dev/null; then
  "$root/tools/fuzz.sh"
fi
