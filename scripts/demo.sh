#!/usr/bin/env bash
# The program's main job: installs and builds what it needs, makes a plug-in server folder
# from the sample plug-ins with halvex-pack, serves it with nginx on 127.0.0.1 and starts
# halvexupdate the way the suite's web client does. Every setting points into ./demo-run,
# so nothing of the real system is touched.
#
# With a display the window is yours. Without one (a server, CI) the program runs under
# Xvfb: the script ticks every row, presses start, takes the proposed install root, waits
# for the run to end and saves demo-run/screenshot.png. Then it prints the run log and the
# registry records.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target halvexupdate halvex-pack halvex-reg

run=$root/demo-run
rm -rf "$run"
mkdir -p "$run/drive_c" "$run/home/Documents" "$run/runtime" "$run/workdir"
chmod 700 "$run/runtime"

# The plug-in server folder, the catalogue, the language texts and the title picture.
HALVEX_PACK=$root/build/release/tools/halvex-pack demo/make_packages.sh "$run/server"

# shellcheck source=scripts/demo-server.sh
source scripts/demo-server.sh
trap demo_cleanup EXIT
demo_server_start "$run/server/packages" "$run/access.log"

# Every setting into demo-run.
export HOME=$run/home XDG_RUNTIME_DIR=$run/runtime XDG_DATA_HOME=$run/home/.local/share
export XDG_CONFIG_HOME=$run/home/.config XDG_DOCUMENTS_DIR=$run/home/Documents
export HALVEX_DRIVE_C=$run/drive_c HALVEX_MACHINE_REGISTRY=$run/machine.db HALVEX_USER_REGISTRY=$run/user.db
export HALVEX_TRUSTED_KEYS=$run/server/trusted-keys HALVEX_REGSVR32=$root/demo/fake_regsvr32.sh
export FAKE_REGSVR32_LOG=$run/regsvr32.log HALVEX_GUI=x11

program=$root/build/release/app/halvexupdate
launch=("$base" "zh_CN/a/b" "$run/workdir" "")
cd "$run/server"  # language.xml, action.xml and title.bmp are read from the current folder
demo_display
demo_run "$run/workdir" "$run/screenshot.png" "$run/program.stderr" "$program" "${launch[@]}"

echo
echo "== run log ($run/workdir/log/halvexupdate.log)"
iconv -f UTF-16LE -t UTF-8 "$run/workdir/log/halvexupdate.log"
echo
echo "== halvex-reg dump"
"$root/build/release/tools/halvex-reg" dump
