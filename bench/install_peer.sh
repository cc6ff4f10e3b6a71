#!/bin/sh
# The install run of one plug-in done with the usual tools, as the peer of the engine's
# own run: fetch the manifest, download every archive with curl, unpack each with unzip,
# check the CRC-32 of every unpacked file, copy the good ones into the install folder.
#
#   install_peer.sh ROOT_URL APP_DIR WORK_DIR
set -eu
root=$1
app=$2
work=$3
mkdir -p "$work" "$app"
curl -s -f -o "$work/Update.ini" "$root/Update.ini"

# One line per task: the relative path with "/" separators and the expected CRC.
sed -n 's/\r$//; s/^targetpath=@appdir@\\//p; s/^crc=//p' "$work/Update.ini" | tr '\\' '/' | paste - - > "$work/tasks"

# Download.
while read -r rel crc; do
  mkdir -p "$work/$(dirname "$rel")"
  curl -s -f -o "$work/$rel.acm" "$root/$rel.acm"
done < "$work/tasks"

# Unpack.
while read -r rel crc; do
  unzip -o -q "$work/$rel.acm" -d "$work/$(dirname "$rel")"
  rm -f "$work/$rel.acm"
done < "$work/tasks"

# Check: a file whose CRC-32 differs is removed and not installed.
python3 - "$work" "$work/tasks" <<'PY'
import os, sys, zlib
work, tasks = sys.argv[1], sys.argv[2]
for line in open(tasks):
    rel, crc = line.split()
    path = os.path.join(work, rel)
    value = 0
    with open(path, "rb") as f:
        while block := f.read(1 << 20):
            value = zlib.crc32(block, value)
    if value != int(crc, 16):
        os.remove(path)
PY

# Copy.
while read -r rel crc; do
  [ -f "$work/$rel" ] || continue
  mkdir -p "$app/$(dirname "$rel")"
  cp "$work/$rel" "$app/$rel"
  rm -f "$work/$rel"
done < "$work/tasks"
