#!/usr/bin/env bash
# Makes two throw-away self-signed code-signing certificates, "publisher" and "stranger",
# and from PROGRAM the files the Windows code-signature tests check: NAME-signed.exe
# (Authenticode, SHA-256), unsigned.exe, and NAME.sha256 with the certificate's SHA-256
# thumbprint as openssl prints it (colon-separated). Usage: sign_test_program.sh PROGRAM DIR
set -euo pipefail
program=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
for name in publisher stranger; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=halvexupdate test $name" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$dir/$name.key" -out "$dir/$name.pem" 2>/dev/null
  osslsigncode sign -certs "$dir/$name.pem" -key "$dir/$name.key" -h sha256 -n "halvexupdate test" \
    -in "$program" -out "$dir/$name-signed.exe" >/dev/null
  openssl x509 -in "$dir/$name.pem" -noout -fingerprint -sha256 | sed 's/^[^=]*=//' >"$dir/$name.sha256"
done
cp "$program" "$dir/unsigned.exe"
