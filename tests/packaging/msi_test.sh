#!/usr/bin/env bash
# The Windows Installer package under Wine, in a fresh prefix: a bad TRUSTEDPUBLISHERS
# fails the install and leaves nothing; an older version installed with a list file,
# upgraded by this version without the property (the list is kept, one product remains),
# a downgrade refused, removal leaving nothing but the plug-ins and their records; this
# version installed on its own with thumbprints, and removed.
# Usage: tests/packaging/msi_test.sh WINDOWS_BUILD_DIR   (a build of the program and its
#        installer's custom actions, as scripts/test-win32.sh makes)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -eq 1 ] || { echo "usage: $0 WINDOWS_BUILD_DIR" >&2; exit 2; }
build=$1

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$work/home
unset DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$HOME"

fail() { echo "FAILED: $*" >&2; exit 1; }

scripts/package-windows.sh "$build" "$work/dist" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
msi=$work/dist/halvexupdate-$version-win32.msi
# The older version: the same files under a lower version number, its README marked.
old_version=0.9.0
unzip -q "$work/dist/halvexupdate-$version-win32.zip" -d "$work/old"
old_stage=$work/old/halvexupdate-$version-win32
echo "old release" >>"$old_stage/README.txt"
packaging/windows/make-msi.sh "$old_stage" "$build/package/publishers_action.dll" "$old_version" "$work/old.msi"

wineboot -i >/dev/null 2>&1
drive_c=$WINEPREFIX/drive_c
program="$drive_c/Program Files/halvexupdate"

# msiexec ARGS...: its exit code, as Wine passes it on (the low 8 bits of Windows').
msiexec() {
  local code=0
  wine msiexec "$@" >/dev/null 2>&1 || code=$?
  echo "$code"
}
win_path() { echo "Z:${1//\//\\}"; }
expect_code() {  # WHAT EXPECTED_WINDOWS_CODE ACTUAL
  [ "$3" -eq $(($2 & 255)) ] || fail "$1: exit code $3, expected $2"
}
# The installed versions of halvexupdate, one line each, from the uninstall records.
installed_versions() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { name = "" } $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" && name == "halvexupdate" { print $3 }'
}
# What a removal must leave as it was: every file of drive C outside Wine's own
# installer cache and temporary folders, and the program's registry key.
snapshot() {
  (cd "$drive_c" && find . \( -path ./windows/Installer -o -path ./windows/temp -o -path './users/*/Temp' \) -prune -o -print | sort)
  wine reg query 'HKLM\SOFTWARE\HALVEX' /s 2>/dev/null | tr -d '\r' | sed '/^$/d'
}

thumb_a=$(printf 'ab%.0s' $(seq 32))
thumb_b=$(printf '0%.0s' $(seq 64))
list_file=$work/publishers.txt
printf '# our signing certificates\r\n%s\r\n' "$(echo "$thumb_a" | sed 's/../&:/g; s/:$//')" >"$list_file"

# Plug-ins installed by the program and their records: they must outlive the program.
mkdir -p "$drive_c/Program Files/RUDorezod/officectl"
echo plug-in >"$drive_c/Program Files/RUDorezod/officectl/officectl.dll"
wine reg add 'HKLM\SOFTWARE\HALVEX\R4SOFT\officectl' /v version /d 1.0.0 /f >/dev/null 2>&1
before=$(snapshot)

echo "-- a TRUSTEDPUBLISHERS that is neither thumbprints nor a list file fails and leaves nothing"
expect_code "bad property" 1603 "$(msiexec /i "$(win_path "$msi")" /qn "TRUSTEDPUBLISHERS=$thumb_a;not-a-thumbprint")"
[ -z "$(installed_versions)" ] || fail "a failed install left a product: $(installed_versions)"
[ "$(snapshot)" = "$before" ] || fail "a failed install left files or keys: $(diff <(echo "$before") <(snapshot))"

echo "-- the older version, its list from a file"
expect_code "install $old_version" 0 "$(msiexec /i "$(win_path "$work/old.msi")" /qn "TRUSTEDPUBLISHERS=$(win_path "$list_file")")"
[ -f "$program/halvexupdate.exe" ] || fail "no halvexupdate.exe in Program Files"
cmp -s "$old_stage/halvexupdate.exe" "$program/halvexupdate.exe" || fail "halvexupdate.exe differs from the package's"
cmp -s "$list_file" "$program/trusted-publishers.txt" || fail "trusted-publishers.txt is not the list file"
[ "$(installed_versions)" = "$old_version" ] || fail "installed: $(installed_versions)"

echo "-- the upgrade without the property keeps the list"
expect_code "upgrade" 0 "$(msiexec /i "$(win_path "$msi")" /qn)"
[ "$(installed_versions)" = "$version" ] || fail "after the upgrade installed: $(installed_versions)"
grep -q 'old release' "$program/README.txt" && fail "the upgrade kept the older README.txt"
tr -d '\r' <"$program/trusted-publishers.txt" | grep -qix "$thumb_a" || fail "the upgrade lost the list: $(cat "$program/trusted-publishers.txt" 2>&1)"

echo "-- a downgrade is refused"
expect_code "downgrade" 1603 "$(msiexec /i "$(win_path "$work/old.msi")" /qn)"
[ "$(installed_versions)" = "$version" ] || fail "after the downgrade installed: $(installed_versions)"

echo "-- removal leaves the plug-ins and their records alone"
expect_code "remove" 0 "$(msiexec /x "$(win_path "$msi")" /qn)"
[ -z "$(installed_versions)" ] || fail "still installed: $(installed_versions)"
[ "$(snapshot)" = "$before" ] || fail "the removal left or took files or keys: $(diff <(echo "$before") <(snapshot))"

echo "-- this version on its own, with thumbprints, into a folder of the deployment's choice"
custom=$drive_c/Halvex
expect_code "install with thumbprints" 0 \
  "$(msiexec /i "$(win_path "$msi")" /qn 'INSTALLDIR=C:\Halvex' "TRUSTEDPUBLISHERS=$thumb_a; ${thumb_b^^}")"
[ -f "$custom/halvexupdate.exe" ] || fail "no halvexupdate.exe in C:\\Halvex"
[ "$(grep -v '^#' "$custom/trusted-publishers.txt" | tr -d '\r')" = "$(printf '%s\n%s' "$thumb_a" "${thumb_b^^}")" ] ||
  fail "trusted-publishers.txt: $(cat "$custom/trusted-publishers.txt")"
expect_code "remove" 0 "$(msiexec /x "$(win_path "$msi")" /qn)"
[ ! -e "$custom" ] || fail "the removal left C:\\Halvex: $(ls -A "$custom")"
[ "$(snapshot)" = "$before" ] || fail "the removal left or took files or keys: $(diff <(echo "$before") <(snapshot))"
echo "MSI under Wine: passed"
