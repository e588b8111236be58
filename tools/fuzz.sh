#!/usr/bin/env bash
# Builds the fuzz targets (in the check build, tools/check-build.sh) and runs
# each for a bounded time (ZRV_FUZZ_SECONDS, 20 by default). Inputs that
# crash a target are left in build-check/fuzz/regressions/<target>; copy them
# to fuzz/regressions/<target> so the regression test keeps them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$root"
. "$root/tools/check-build.sh"
configure_check_build >/dev/null
cmake --build "$check_build_dir" --target fuzz_all -j"$(nproc)"
cd "$check_build_dir/fuzz"
if ! ctest --output-on-failure -L fuzz -j"$(nproc)"; then
  echo "Crashing inputs and sanitizer reports:" >&2
  find "$check_build_dir/fuzz/regressions" -type f >&2
  exit 1
fi
