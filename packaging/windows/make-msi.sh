#!/usr/bin/env bash
# Builds the Windows Installer package with wixl.
# Usage: packaging/windows/make-msi.sh STAGE_DIR PUBLISHERS_ACTION_DLL VERSION OUT.msi
#   STAGE_DIR holds halvexupdate.exe and README.txt; PUBLISHERS_ACTION_DLL holds the custom
#   actions; VERSION is MAJOR.MINOR.PATCH.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 STAGE_DIR PUBLISHERS_ACTION_DLL VERSION OUT.msi" >&2; exit 2; }
wxs=$(cd "$(dirname "$0")" && pwd)/halvexupdate.wxs
out=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
version=$3
# wixl finds the files by the names in halvexupdate.wxs, relative to where it runs.
sources=$(mktemp -d)
trap 'rm -rf "$sources"' EXIT
cp "$1/halvexupdate.exe" "$1/README.txt" "$sources/"
cp "$2" "$sources/publishers_action.dll"
(cd "$sources" && wixl -a x86 -D "Version=$version" -o "$out" "$wxs")
