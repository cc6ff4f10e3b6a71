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

# Wine's windows need an X server: without a display the run gets one of its own
# (Xvfb on a free display number), started before the prefix so that Wine's desktop
# process uses it too.
xvfb_pid=
stop_all() {
  wine_prefix_stop
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  display_file=$root/$dir/xvfb.display
  rm -f "$display_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ -s "$display_file" ]; then export DISPLAY=":$(head -n1 "$display_file")"; fi
fi

# shellcheck source=scripts/wine-prefix.sh
source scripts/wine-prefix.sh
trap stop_all EXIT
wine_prefix_start "$root/$dir/wine"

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
