#!/usr/bin/env bash
# Fetches Debian's minizip source package into DIR (no binary package ships minizip for
# mingw-w64, and Debian's Linux library reads no zip64 archive) and applies PATCH to it.
# The download is kept: a changed patch is applied to a fresh copy of the sources.
# Usage: scripts/fetch-minizip.sh DIR PATCH
set -euo pipefail
dir=$1
patch_file=$2
want=$(sha256sum "$patch_file" | cut -d' ' -f1)
[ -f "$dir/src/unzip.c" ] && [ "$(cat "$dir/patched.sha256" 2>/dev/null)" = "$want" ] && exit 0
if compgen -G "$dir/minizip_*.dsc" >/dev/null; then
  rm -rf "$dir/src"
  dpkg-source -x --no-check "$dir"/minizip_*.dsc "$dir/src" >/dev/null
else
  "$(dirname "$0")/fetch-source-package.sh" minizip "$dir"
fi
patch -s -d "$dir/src" -p1 <"$patch_file"
# The sources include their headers as <minizip/...> the way the Linux package installs them.
rm -rf "$dir/include"
mkdir -p "$dir/include/minizip"
cp "$dir/src"/*.h "$dir/include/minizip/"
echo "$want" >"$dir/patched.sha256"
