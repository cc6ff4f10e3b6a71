#!/usr/bin/env bash
# Makes the self-signed certificates that sign the Windows form's test manifests
# (detached CMS): DIR/NAME.pem, DIR/NAME.key and DIR/NAME.sha256 (the SHA-256 thumbprint
# as openssl prints it) for "publisher" and "stranger". Each is its own root, so it may
# sign certificates (keyCertSign): Wine's chain engine refuses a root without that for
# any use. Usage: make_data_signers.sh DIR
set -euo pipefail
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
for name in publisher stranger; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=halvexupdate test data $name" \
    -addext "keyUsage=critical,digitalSignature,keyCertSign" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$dir/$name.key" -out "$dir/$name.pem" 2>/dev/null
  openssl x509 -in "$dir/$name.pem" -noout -fingerprint -sha256 | sed 's/^[^=]*=//' >"$dir/$name.sha256"
done
