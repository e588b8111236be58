#!/usr/bin/env bash
# Sets up what is missing, builds the test configuration (AddressSanitizer
# and UndefinedBehaviorSanitizer), runs every test program headless and then
# every fuzz target for a bounded time (tools/fuzz.sh; ZRV_FUZZ_SECONDS, 0
# skips them). A failing test fails the run: nothing is tried twice.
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

build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZRV_SANITIZE=ON -DZRV_TESTS=ON
cmake --build "$build" -j"$(nproc)"
cd "$build"
crashes=Testing/leak-tracer-crashes.txt
rm -f "$crashes"
status=0
ctest --output-on-failure -j"$(nproc)" || status=$?
if [ -s "$crashes" ]; then
  echo "LeakSanitizer's own tracer crashed at exit, after every test passed, in $(wc -l < "$crashes")" \
       "program run(s), counted as passed: $(sort "$crashes" | uniq -c | tr -s ' \n' ' ')"
fi

if [ "${ZRV_FUZZ_SECONDS:-20}" != "0" ]; then
  "$root/tools/fuzz.sh" || status=1
fi
exit "$status"
