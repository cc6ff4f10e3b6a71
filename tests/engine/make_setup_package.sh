#!/usr/bin/env bash
# Builds the install tests' Windows Installer package (setup_package.wxs) with wixl and
# makes of it what the code-signature tests check: publisher-signed.msi and
# stranger-signed.msi (Authenticode, SHA-256, by the certificates in SIGNING_DIR that
# sign_test_program.sh made) and unsigned.msi.
# Usage: make_setup_package.sh SIGNING_DIR OUT_DIR
set -euo pipefail
signing=$1
out=$2
wxs=$(cd "$(dirname "$0")" && pwd)/setup_package.wxs
rm -rf "$out"
mkdir -p "$out"
sources=$(mktemp -d)
trap 'rm -rf "$sources"' EXIT
echo "installed by msiexec" >"$sources/installed.txt"
(cd "$sources" && wixl -a x86 -o "$sources/package.msi" "$wxs")
for name in publisher stranger; do
  osslsigncode sign -certs "$signing/$name.pem" -key "$signing/$name.key" -h sha256 -n "halvexupdate test" \
    -in "$sources/package.msi" -out "$out/$name-signed.msi" >/dev/null
done
cp "$sources/package.msi" "$out/unsigned.msi"
