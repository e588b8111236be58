# Sourced by tools/test.sh and tools/fuzz.sh: the one build both run, in
# build-check. Everything is compiled once, by clang, with AddressSanitizer,
# UndefinedBehaviorSanitizer and the fuzzer's coverage instrumentation: the
# test programs and the fuzz targets link the same objects. -O1 keeps the
# tests and the fuzzers quick to run and the build quick to make; the line
# tables keep every sanitizer report's stack readable.
check_build_dir="$root/build-check"

configure_check_build() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$check_build_dir" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DZRV_SANITIZE=ON -DZRV_TESTS=ON -DZRV_FUZZ=ON -DZRV_FUZZ_SECONDS="${ZRV_FUZZ_SECONDS:-20}" "$@"
}
