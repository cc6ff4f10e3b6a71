#!/usr/bin/env bash
# Builds the Windows form (cross-compiled with mingw-w64) and runs its tests under Wine in
# a fresh prefix inside the build folder. Usage: scripts/test-win32.sh [BUILD_DIR] [CTEST_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build/win32}
shift || true
jobs=$(nproc)

# shellcheck source=scripts/win32-build.sh
source scripts/win32-build.sh
win32_configure "$dir"
cmake --build "$dir" -j "$jobs"

# shellcheck source=scripts/wine-prefix.sh
source scripts/wine-prefix.sh
wine_prefix_start "$root/$dir/wine"
trap wine_prefix_stop EXIT

# Debian's wine64 without wine32 "runs" a 32-bit program: exit code 0, no output. A test
# binary whose listing came back empty would add no tests and pass in silence, so each one
# must be seen to list its cases before any result of this lane counts.
binaries=$(find "$dir/tests" -name '*_tests.exe' | sort)
if [ -z "$binaries" ]; then
  echo "FAILED: no Windows test binary was built in $dir" >&2
  exit 1
fi
for binary in $binaries; do
  listing=$(wine "$binary" --gtest_list_tests 2>/dev/null | tr -d '\r' || true)
  if ! grep -q '^[A-Za-z_].*\.$' <<<"$listing"; then
    echo "FAILED: Wine ran $binary without listing a test (is wine32:i386 installed?)" >&2
    exit 1
  fi
done

(cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs" "$@")
