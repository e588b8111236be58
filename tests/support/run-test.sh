#!/usr/bin/env bash
# Runs one test program (or one shard of it) for CTest and passes its result
# on unchanged, with one exception: LeakSanitizer's own tracer crashing at
# the program's exit after every test in it passed. That exact signature
# (the program's main reported success, and standard error holds the
# tracer's crash and nothing else from the sanitizers) passes, is printed
# here and is counted in <crash-list>, which tools/test.sh prints after
# CTest's summary. Anything else that fails stays a failure.
#
# Usage: run-test.sh <crash-list> <program> [arguments...]
set -u
crashes=$1
shift
name=$(basename "$1")${GTEST_SHARD_INDEX:+ shard $((GTEST_SHARD_INDEX + 1))/$GTEST_TOTAL_SHARDS}

# Options of the caller's sanitizers come first, so these add to them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:strict_string_checks=1"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program's main writes this file once every test in it passed.
export ZRV_TEST_PASSED_FILE="$work/passed"

# One stream, so gtest's lines and the programs' log lines keep their order.
"$@" 2>&1 | tee "$work/output"
status=${PIPESTATUS[0]}

if [ "$status" -ne 0 ] && [ -s "$work/passed" ] &&
   grep -qE 'Tracer caught signal|LeakSanitizer has encountered a fatal error' "$work/output" &&
   ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer): |runtime error: ' "$work/output"; then
  echo "run-test: every test of $name passed ($(cat "$work/passed")), then LeakSanitizer's own" \
       "tracer crashed at exit (status $status); counted, not failed."
  echo "$name" >> "$crashes"
  exit 0
fi
exit "$status"
