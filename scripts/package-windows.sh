#!/usr/bin/env bash
# Makes the packages to ship: dist/halvexupdate-VERSION-win32.zip with the Windows program
# (a Release build, cross-compiled with mingw-w64), the administrator's README.txt and
# SHA256SUMS over both, and beside it the Windows Installer package
# dist/halvexupdate-VERSION-win32.msi (packaging/windows, made with wixl); each gets its
# .sha256 beside it.
# Usage: scripts/package-windows.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR  a Windows build that holds the program and the installer's custom actions
#              already (default: a Release build made in build/win32-package); OUT_DIR
#              default dist
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# shellcheck source=scripts/package-build.sh
source scripts/package-build.sh
package_build "${1:-}" "${2:-}" build/win32-package "halvexupdate halvex-publishers-action" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
name=halvexupdate-$version-win32
stage=$dir/package/$name
rm -rf "$dir/package"
mkdir -p "$stage"

i686-w64-mingw32-strip -o "$stage/halvexupdate.exe" "$dir/app/halvexupdate.exe"
# For Notepad: UTF-8 with a byte-order mark, CR LF line ends.
{
  printf '\xef\xbb\xbf'
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' docs/windows-admin.txt
} >"$stage/README.txt"
(cd "$stage" && sha256sum halvexupdate.exe README.txt >SHA256SUMS)

rm -f "$out/$name.zip" "$out/$name.zip.sha256" "$out/$name.msi" "$out/$name.msi.sha256"
(cd "$dir/package" && zip -X -q -r "$out/$name.zip" "$name")

i686-w64-mingw32-strip -o "$dir/package/publishers_action.dll" "$dir/packaging/windows/publishers_action.dll"
packaging/windows/make-msi.sh "$stage" "$dir/package/publishers_action.dll" "$version" "$out/$name.msi"

(cd "$out" && sha256sum "$name.zip" >"$name.zip.sha256" && sha256sum "$name.msi" >"$name.msi.sha256")
echo "$out/$name.zip"
echo "$out/$name.msi"
