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
# The benchmark programs are built too (not run), so that they keep building.
win32_configure "$dir" -DHALVEX_BENCH=ON
cmake --build "$dir" -j "$jobs"

# shellcheck source=scripts/wine-prefix.sh
source scripts/wine-prefix.sh

# Wine's windows need an X server, and a Wine prefix keeps the display its first program
# had. The tests that show windows (run through scripts/wine-on-display.sh) get an Xvfb of
# this run on a free display and a prefix of their own started on it; every other test
# runs in the main prefix without a display, where no program can open a window that
# waits for a user.
xvfb_pid=
display_prefix=
stop_all() {
  wine_prefix_stop
  if [ -n "$display_prefix" ]; then
    WINEPREFIX=$display_prefix wineserver -k 2>/dev/null || true
    # Its TLS front was started in a subshell, which cannot end it.
    if [ -s "$display_prefix/tls-front.pid" ]; then kill "$(cat "$display_prefix/tls-front.pid")" 2>/dev/null || true; fi
  fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop_all EXIT
if command -v Xvfb >/dev/null; then
  display_file=$root/$dir/xvfb.display
  rm -f "$display_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ -s "$display_file" ]; then
    display_prefix=$root/$dir/wine-display
    (export DISPLAY=":$(head -n1 "$display_file")"; wine_prefix_start "$display_prefix" &&
      echo "$wine_prefix_tls_front_pid" >"$display_prefix/tls-front.pid")
    export HALVEX_WINE_DISPLAY=":$(head -n1 "$display_file")" HALVEX_WINE_DISPLAY_PREFIX=$display_prefix
  fi
fi
unset DISPLAY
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

# Most users run 64-bit Windows, where the 32-bit program runs under WoW64: its registry
# view is the 32-bit one (WOW6432Node), its system folder SysWOW64, its regsvr32 the
# 32-bit one. A 64-bit prefix runs again only the tests whose outcome depends on that:
# the registry (records, the store, the administrator test), the system folder, program
# and registration starts (setup programs, regsvr32, the process guard's snapshot, the
# single-instance lock), the engine's install flow (system-folder tasks, COM servers,
# code signatures, whose trust providers live in the registry; signed manifests, whose
# policy value is read in the 32-bit view), start-up and unattended runs, and the
# end-to-end cases, which check what only WoW64 shows. HALVEX_WIN64=0 leaves it out.
if [ "${HALVEX_WIN64:-1}" != 0 ]; then
  win64_start=$SECONDS
  wine_prefix_stop
  export HALVEX_WINEARCH=win64
  wine_prefix_start "$root/$dir/wine64"
  wow64_tests='^(PlatformServices|NamedMutex|ShellExecute|ShellExecuteEx|SnapshotProcesses|RegistryRecords'
  wow64_tests+='|RegistryRecordsOfTheSystem|RegistryStore|ConcurrentReads|InstallTest|RunFileTest|AuthenticodeTest'
  wow64_tests+='|SignedManifestTest|QuietRun|QuietStart'
  wow64_tests+='|WorkFolder|e2e)\.|^FileTest\.KnownAndSystemFolders$'
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$jobs" -R "$wow64_tests" "$@")
  echo "the 64-bit prefix took $((SECONDS - win64_start)) s"
fi
