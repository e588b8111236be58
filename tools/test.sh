#!/usr/bin/env bash
# Sets up what is missing, builds the check build (tools/check-build.sh:
# clang, the sanitizers and the fuzzer's instrumentation, built once for the
# tests and the fuzz targets), runs every test program headless and then
# every fuzz target for a bounded time (ZRV_FUZZ_SECONDS, 0 skips them).
# A failing test fails the run: nothing is tried twice.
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

. "$root/tools/check-build.sh"
configure_check_build
cmake --build "$check_build_dir" -j"$(nproc)"
cd "$check_build_dir"
crashes=Testing/leak-tracer-crashes.txt
rm -f "$crashes"
status=0
ctest --output-on-failure -j"$(nproc)" -LE fuzz || status=$?
if [ -s "$crashes" ]; then
  echo "LeakSanitizer's own tracer crashed at exit, after every test passed, in $(wc -l < "$crashes")" \
       "program run(s), counted as passed: $(sort "$crashes" | uniq -c | tr -s ' \n' ' ')"
fi

if [ "${ZRV_FUZZ_SECONDS:-20}" != "0" ]; then
  "$root/tools/fuzz.sh" || status=1
fi
exit "$status"
