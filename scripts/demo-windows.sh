#!/usr/bin/env bash
# The program's main job in its Windows form, under Wine: the same plug-in server folder
# as scripts/demo.sh (made by the Linux halvex-pack), with Windows programs in place of
# the sample scripts: a small COM server and a setup program, both signed with
# Authenticode by a publisher made here and pinned in trusted-publishers.txt beside
# halvexupdate.exe. nginx serves it on 127.0.0.1; the program runs in a fresh Wine prefix
# in ./demo-run-windows, so nothing of the real system is touched.
#
# With a display the window is yours. Without one the program runs under Xvfb and the
# script ticks every row, presses start, takes the proposed install root, waits for the
# run to end and saves demo-run-windows/screenshot.png. Then it prints the run log and the
# records in Wine's registry.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target halvex-pack
# shellcheck source=scripts/win32-build.sh
source scripts/win32-build.sh
win32_configure build/win32
cmake --build build/win32 -j "$(nproc)" --target halvexupdate halvex-e2e-com-server halvex-e2e-setup

run=$root/demo-run-windows
rm -rf "$run"
mkdir -p "$run/app" "$run/publisher"

# The publisher: a code-signing certificate for this run, its SHA-256 thumbprint pinned.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$run/publisher/key.pem" -out "$run/publisher/cert.pem" \
  -days 2 -subj "/CN=Halvex Demo Publisher" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
openssl x509 -in "$run/publisher/cert.pem" -outform der | sha256sum | cut -d' ' -f1 >"$run/app/trusted-publishers.txt"
sign() { rm -f "$2"; osslsigncode sign -certs "$run/publisher/cert.pem" -key "$run/publisher/key.pem" -n "halvex demo" -in "$1" -out "$2" >/dev/null; }

# The sample plug-ins with their programs and COM servers as signed Windows files.
cp -r demo/plugins "$run/plugins"
sign build/win32/tests/e2e/officectl.dll "$run/plugins/office/bin/officectl.dll"
sign build/win32/tests/e2e/officectl.dll "$run/plugins/identifydog/drivers/dogdrv.dll"
sign build/win32/tests/e2e/halvex-e2e-setup.exe "$run/plugins/quillo/QUSetup.exe"
rm "$run/plugins/wizard/setup.sh"
sign build/win32/tests/e2e/halvex-e2e-setup.exe "$run/plugins/wizard/setup.exe"
DEMO_FORM=windows DEMO_PLUGINS=$run/plugins HALVEX_PACK=$root/build/release/tools/halvex-pack \
  demo/make_packages.sh "$run/server"
cp build/win32/app/halvexupdate.exe "$run/server/action.xml" "$run/server/language.xml" "$run/server/title.bmp" \
  "$run/app/"

# shellcheck source=scripts/demo-server.sh
source scripts/demo-server.sh
# shellcheck source=scripts/wine-prefix.sh
source scripts/wine-prefix.sh
trap 'wine_prefix_stop; demo_cleanup' EXIT
demo_server_start "$run/server/packages" "$run/access.log"
# The display first: the prefix's programs take it from the start.
demo_display
wine_prefix_start "$run/prefix"

work='C:\halvex demo'
launch=("$base" "zh_CN/a/b" "$work" "")
cd "$run/app"  # language.xml, action.xml and title.bmp are read from the current folder
demo_run "$run/prefix/drive_c/halvex demo" "$run/screenshot.png" "$run/program.stderr" \
  wine halvexupdate.exe "${launch[@]}"

echo
echo "== run log ($work\\log\\halvexupdate.log)"
iconv -f UTF-16LE -t UTF-8 "$run/prefix/drive_c/halvex demo/log/halvexupdate.log"
echo
echo "== Wine's registry: HKLM\\Software\\HALVEX\\R4SOFT"
wine reg query 'HKLM\Software\HALVEX\R4SOFT' /s | tr -d '\r'
echo "== registered by regsvr32 (the demo COM server's key)"
wine reg query 'HKCU\Software\HalvexE2E\ComServer' | tr -d '\r'
