#!/usr/bin/env bash
# The archive tests' zip64 archives as other tools write them, each holding data.bin
# (the same bytes, kept as data.bin beside them): Info-ZIP's zip -fz, 7-Zip reading from a
# pipe (the size unknown), Python's zipfile with force_zip64 and bsdtar with
# its zip64 option. Made on the build machine for both forms. Usage: OUTDIR
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out/work"
cd "$out/work"
# Text that deflates, with a few bytes of every value.
seq 1 30000 >data.bin
printf '%b' "$(printf '\\x%02x' $(seq 0 255))" >>data.bin
zip -q -fz ../infozip.zip data.bin
if command -v 7zz >/dev/null; then seven=7zz; else seven=7z; fi
# From a pipe 7-Zip cannot know the size, and marks it for zip64 in the local header.
cat data.bin | "$seven" a -tzip -bso0 -bsp0 -sidata.bin ../7zip.zip
python3 - <<'PY'
import zipfile
with zipfile.ZipFile("../python.zip", "w", zipfile.ZIP_DEFLATED) as archive:
    with archive.open("data.bin", "w", force_zip64=True) as entry, open("data.bin", "rb") as data:
        entry.write(data.read())
PY
bsdtar --format zip --options zip:zip64 -cf ../bsdtar.zip data.bin
mv data.bin ..
cd .. && rmdir work
