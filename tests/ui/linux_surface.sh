#!/usr/bin/env bash
# Writes the Linux form's surface of the main window for the Windows form's comparison:
# builds the host build's ui_surface_tests from these sources (so the picture is never an
# old one), runs the case that writes the surface, and copies it to OUTPUT. Fails, saying
# why, when there is no Linux build of these sources to run.
# Usage: linux_surface.sh HOST_BUILD SOURCE_DIR OUTPUT
set -euo pipefail
host=$1 source=$2 output=$3

rm -f "$output"
if [ -z "$host" ]; then
  echo "FAILED: HALVEX_HOST_BUILD is not set: configure the Windows form with -DHALVEX_HOST_BUILD=<a Linux build of these sources> (scripts/test-win32.sh does)" >&2
  exit 1
fi
if [ ! -f "$host/CMakeCache.txt" ]; then
  echo "FAILED: $host (HALVEX_HOST_BUILD) is no configured Linux build: configure and build it first (scripts/test.sh does)" >&2
  exit 1
fi
built_from=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$host/CMakeCache.txt")
if [ "$(cd "$built_from" 2>/dev/null && pwd -P)" != "$(cd "$source" && pwd -P)" ]; then
  echo "FAILED: $host (HALVEX_HOST_BUILD) is a build of $built_from, not of $source" >&2
  exit 1
fi

# Up to date with these sources first; a no-op when it is.
cmake --build "$host" --target ui_surface_tests --parallel 4
picture=$host/tests/ui/screenshots/main_window_surface.ppm
rm -f "$picture"
(cd "$host/tests/ui" && ./ui_surface_tests --gtest_filter=MainWindowSurface.WrittenForTheOtherForm)
if [ ! -s "$picture" ]; then
  echo "FAILED: the Linux form's ui_surface_tests wrote no $picture" >&2
  exit 1
fi
mkdir -p "$(dirname "$output")"
cp "$picture" "$output"
