#!/usr/bin/env bash
# Fetches Debian's minizip source package into DIR for the Windows form (no binary
# package ships minizip for mingw-w64). Usage: scripts/fetch-minizip.sh DIR
set -euo pipefail
dir=$1
[ -f "$dir/src/unzip.c" ] && exit 0
"$(dirname "$0")/fetch-source-package.sh" minizip "$dir"
# The sources include their headers as <minizip/...> the way the Linux package installs them.
mkdir -p "$dir/include/minizip"
cp "$dir/src"/*.h "$dir/include/minizip/"
