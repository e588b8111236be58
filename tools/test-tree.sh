#!/usr/bin/env bash
# Configures build-test, the one tree tools/test.sh and tools/fuzz.sh build:
# clang with AddressSanitizer and UndefinedBehaviorSanitizer, the test
# programs, and the fuzz targets linked against the same libraries (which
# then carry libFuzzer's coverage instrumentation), each fuzz target run for
# <fuzz-seconds> by its CTest test. Prints the tree's folder.
#
# Usage: test-tree.sh <fuzz-seconds>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"
# A tree first configured with another compiler is configured afresh: left
# to CMake, the first pass still runs with the old compiler and fails on the
# fuzz option before the cache is dropped.
cache="$build/CMakeCache.txt"
if [ -f "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$cache"; then
  rm -rf "$cache" "$build/CMakeFiles"
fi
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DZRV_SANITIZE=ON -DZRV_TESTS=ON -DZRV_FUZZ=ON \
  -DZRV_FUZZ_SECONDS="$1" >&2
echo "$build"
