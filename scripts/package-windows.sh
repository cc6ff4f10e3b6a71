#!/usr/bin/env bash
# Makes the package to ship: dist/halvexupdate-VERSION-win32.zip with the Windows program
# (a Release build, cross-compiled with mingw-w64), the administrator's README.txt and
# SHA256SUMS over both; dist/ also gets the zip's own .sha256 beside it.
# Usage: scripts/package-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh

dir=build/win32-package
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF -DHALVEX_WERROR=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target halvexupdate

# The version is the project's own (CMakeLists.txt), the one the resources carry.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $dir/CMakeCache.txt" >&2; exit 1; }
name=halvexupdate-$version-win32
stage=$dir/package/$name
rm -rf "$dir/package"
mkdir -p "$stage" dist

i686-w64-mingw32-strip -o "$stage/halvexupdate.exe" "$dir/app/halvexupdate.exe"
# For Notepad: UTF-8 with a byte-order mark, CR LF line ends.
{
  printf '\xef\xbb\xbf'
  sed -e "s/@VERSION@/$version/" -e 's/$/\r/' docs/windows-admin.txt
} >"$stage/README.txt"
(cd "$stage" && sha256sum halvexupdate.exe README.txt >SHA256SUMS)

rm -f "dist/$name.zip" "dist/$name.zip.sha256"
(cd "$dir/package" && zip -X -q -r "$root/dist/$name.zip" "$name")
(cd dist && sha256sum "$name.zip" >"$name.zip.sha256")
echo "dist/$name.zip"
