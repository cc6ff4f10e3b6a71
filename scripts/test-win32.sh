#!/usr/bin/env bash
# Builds the Windows form (cross-compiled with mingw-w64) and runs its tests under Wine in
# a fresh prefix inside the build folder. Usage: scripts/test-win32.sh [BUILD_DIR] [CTEST_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build/win32}
shift || true

cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_WERROR=ON >/dev/null
cmake --build "$dir" -j "$(nproc)"

# shellcheck source=scripts/wine-prefix.sh
source scripts/wine-prefix.sh
wine_prefix_start "$root/$dir/wine"
trap wine_prefix_stop EXIT
(cd "$dir" && ctest --output-on-failure -j "$(nproc)" "$@")
