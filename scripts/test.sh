#!/usr/bin/env bash
# Installs what the tests need, builds every configuration once and runs the tests:
# the whole suite in a release build and under AddressSanitizer + UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh

jobs=$(nproc)
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== release build"
configure_and_build build/release
(cd build/release && ctest --output-on-failure -j "$jobs")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure_and_build build/asan -DHALVEX_ASAN=ON
(cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
  ctest --output-on-failure -j "$jobs")

echo "== ThreadSanitizer (threaded tests)"
configure_and_build build/tsan -DHALVEX_TSAN=ON
# ThreadSanitizer needs the address layout it knows: run without address randomisation.
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" \
  setarch "$(uname -m)" -R ctest --output-on-failure -j "$jobs" -L threads)

echo "== benchmarks (smoke: small data, no targets)"
scripts/bench.sh --smoke
