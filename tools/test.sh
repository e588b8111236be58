#!/usr/bin/env bash
# Sets up what is missing, builds the test tree (tools/test-tree.sh: clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, the tests and the fuzz
# targets in one build) and runs, in one CTest run, every test program
# headless and every fuzz target for ZRV_FUZZ_SECONDS (20 by default; 0 runs
# none). The test programs start first; the fuzz targets, all of one
# length, fill the cores while the last programs finish. A failing test
# fails the run: nothing is tried twice.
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

seconds="${ZRV_FUZZ_SECONDS:-20}"
build=$("$root/tools/test-tree.sh" "$seconds")
cmake --build "$build" -j"$(nproc)"
cd "$build"
crashes=Testing/leak-tracer-crashes.txt
rm -f "$crashes"
# What an earlier run left beside the fuzz targets is not this run's.
find fuzz/regressions -type f -delete 2>/dev/null || true
only=()
if [ "$seconds" = "0" ]; then only=(-LE fuzz); fi
status=0
ctest --output-on-failure -j"$(nproc)" "${only[@]}" || status=$?
if [ -s "$crashes" ]; then
  echo "LeakSanitizer's own tracer crashed at exit, after every test passed, in $(wc -l < "$crashes")" \
       "program run(s), counted as passed: $(sort "$crashes" | uniq -c | tr -s ' \n' ' ')"
fi
"$root/tools/fuzz.sh" --report
exit "$status"
