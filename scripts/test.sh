#!/usr/bin/env bash
# Installs what the tests need, builds every configuration once and runs the tests:
# the whole suite in a release build (under CTest, and each test binary once more as one
# process), under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer; a GCC Release and a clang Release of everything are built, not run
# (the benchmark smoke run uses the GCC one); the Windows form is cross-compiled and its
# tests run under Wine (scripts/test-win32.sh); the Windows Installer package is installed,
# upgraded and removed under Wine, the .deb (from the GCC Release build) checked,
# installed into a clean root, run and removed. Warnings are errors in every build.
#
#   scripts/test.sh              everything (what CI runs)
#   scripts/test.sh quick [JOBS] the release build and its ctest only, for the inner loop
#                                (no package installs, no other builds)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

quick=0
jobs=$(nproc)
case "${1:-}" in
  quick) quick=1; jobs=${2:-$jobs} ;;
  "") ;;
  *) echo "usage: $0 [quick [JOBS]]" >&2; exit 2 ;;
esac
if [ "$quick" -eq 0 ]; then scripts/install-deps.sh; fi

# configure_and_build DIR BUILD_TYPE TARGET [CMAKE_ARGS...]
configure_and_build() {
  local dir=$1 type=$2 target=$3
  shift 3
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DHALVEX_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
}
# The sanitizers name the lines of their reports from line tables alone (-g1): less to
# compile and link than full debug information.
sanitizer_flags=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

# Each test binary run directly, as one process: no test may depend on running alone.
# Side by side: each binary runs in a private machine of its own, so the blocking-program
# tests never meet another binary's install runs.
run_binaries_whole() {
  local dir=$1 logs failed=0 binary
  logs=$(mktemp -d)
  find "$dir/tests" -type f -executable -name '*_tests' | sort |
    xargs -P "$jobs" -I{} sh -c 'cd "$(dirname "$1")" && "./$(basename "$1")" >"$2/$(basename "$1").log" 2>&1 ||
      echo "$1" >>"$2/failed"' _ {} "$logs"
  if [ -s "$logs/failed" ]; then
    while IFS= read -r binary; do
      echo "FAILED run as one process: $binary"
      tail -60 "$logs/$(basename "$binary").log"
    done <"$logs/failed"
    failed=1
  fi
  rm -rf "$logs"
  return "$failed"
}

echo "== release build"
configure_and_build build/release RelWithDebInfo all
(cd build/release && ctest --output-on-failure -j "$jobs")
if [ "$quick" -eq 1 ]; then exit 0; fi
echo "== release test binaries, each as one process"
run_binaries_whole build/release

echo "== the Windows form: cross-compiled, its tests under Wine"
scripts/test-win32.sh build/win32

echo "== the Windows Installer package under Wine"
tests/packaging/msi_test.sh build/win32

echo "== GCC Release build (tests, tools, benchmarks)"
configure_and_build build/gcc-release Release all -DHALVEX_BENCH=ON

echo "== the .deb: lintian, installed into a clean root, run unattended, purged"
tests/packaging/deb_test.py --build build/gcc-release --source "$root" --machine build/gcc-release/tests/halvex-test-machine

echo "== clang Release build (tests, tools, benchmarks)"
configure_and_build build/clang-release Release all -DHALVEX_BENCH=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure_and_build build/asan RelWithDebInfo all -DHALVEX_ASAN=ON "${sanitizer_flags[@]}"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
  ctest --output-on-failure -j "$jobs")

echo "== ThreadSanitizer (threaded tests)"
configure_and_build build/tsan RelWithDebInfo threaded_tests -DHALVEX_TSAN=ON "${sanitizer_flags[@]}"
# ThreadSanitizer needs the address layout it knows: run without address randomisation.
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" \
  setarch "$(uname -m)" -R ctest --output-on-failure -j "$jobs" -L threads)

echo "== benchmarks (smoke: small data, no targets; the GCC Release build, the Windows lane's build)"
HALVEX_BENCH_BUILD=$root/build/gcc-release HALVEX_BENCH_WIN32_BUILD=$root/build/win32 scripts/bench.sh --smoke
