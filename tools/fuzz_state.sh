#!/bin/sh
# Loads 100,000 (or $1) random and mutated save-state blocks in the
# sanitizer build and runs a frame after each accepted one.
#   tools/fuzz_state.sh [COUNT]
set -e
cd "$(dirname "$0")/.."
count=${1:-100000}
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
cmake --build build/sanitize --target unit_tests
STATE_FUZZ_BLOCKS=$count ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    build/sanitize/tests/unit_tests --gtest_filter='StateFuzz.*'
