#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   build/       the program, tools and all tests
#   build-asan/  the engine and its tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   build-tsan/  the engine's concurrency tests under ThreadSanitizer
#   build-fuzz/  the fuzz targets (clang, libFuzzer, ASan + UBSan), each run a fixed number of times
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
jobs=$(nproc)

# The layers first: a broken include order fails in a second, before any build.
scripts/check-layers.sh

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVIDORRA_ENGINE_ONLY=ON \
  -DVIDORRA_BUILD_BENCH=OFF -DVIDORRA_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Only the *_concurrency_test programs (and what they link) are built under ThreadSanitizer.
if ls tests/*/*concurrency_test.cpp >/dev/null 2>&1; then
  [ -f build-tsan/build.ninja ] || cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVIDORRA_ENGINE_ONLY=ON -DVIDORRA_BUILD_BENCH=OFF -DVIDORRA_SANITIZE=thread
  targets=$(ninja -C build-tsan -t targets all | sed -n 's/^\([A-Za-z0-9_]*concurrency_test\): .*/\1/p')
  cmake --build build-tsan --target $targets
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" ctest --test-dir build-tsan --output-on-failure --no-tests=error -L concurrency -j "$jobs"
fi
# A short fixed run of each fuzz target over its seeds (README, "Fuzzing", for long runs).
scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVIDORRA_ENGINE_ONLY=ON -DVIDORRA_BUILD_TESTS=OFF \
  -DVIDORRA_BUILD_BENCH=OFF -DVIDORRA_SANITIZE=address,undefined -DVIDORRA_FUZZ=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-fuzz --output-on-failure --no-tests=error -L fuzz -j "$jobs"
echo "All tests passed."
