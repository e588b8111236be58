#!/usr/bin/env bash
# Builds the fuzz targets in the test tree (tools/test-tree.sh) and runs each
# for a bounded time (ZRV_FUZZ_SECONDS, 20 by default); tools/test.sh runs
# them beside the tests. Inputs that crash a target, and the sanitizer's
# report, are left in build-test/fuzz/regressions/<target>; copy the inputs
# to fuzz/regressions/<target> so the regression test keeps them.
#
# Usage: fuzz.sh            build and run every fuzz target
#        fuzz.sh --report   list what the last run left in regressions/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
regressions="$root/build-test/fuzz/regressions"
report() {
  if [ -n "$(find "$regressions" -type f 2>/dev/null)" ]; then
    echo "Crashing inputs and sanitizer reports of the fuzz targets:" >&2
    find "$regressions" -type f >&2
  fi
}
if [ "${1:-}" = "--report" ]; then
  report
  exit 0
fi

export CCACHE_BASEDIR="$root"
build=$("$root/tools/test-tree.sh" "${ZRV_FUZZ_SECONDS:-20}")
cmake --build "$build" --target fuzz_all -j"$(nproc)"
find "$regressions" -type f -delete 2>/dev/null || true
cd "$build"
if ! ctest --output-on-failure -L fuzz -j"$(nproc)"; then
  report
  exit 1
fi
