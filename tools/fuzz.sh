#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time
# (ZRV_FUZZ_SECONDS, 20 by default). Inputs that crash a target are left in
# build-fuzz/fuzz/regressions/<target>; copy them to fuzz/regressions/<target>
# so the regression test keeps them. -O1 with line tables keeps the build
# quick to make and the fuzzers quick to run, with readable reports.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${ZRV_FUZZ_SECONDS:-20}"
build="$root/build-fuzz"
export CCACHE_BASEDIR="$root"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DZRV_FUZZ=ON -DZRV_TESTS=OFF -DZRV_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build" --target fuzz_all -j"$(nproc)"
cd "$build/fuzz"
if ! ctest --output-on-failure -L fuzz -j"$(nproc)"; then
  echo "Crashing inputs and sanitizer reports:" >&2
  find "$build/fuzz/regressions" -type f >&2
  exit 1
fi
