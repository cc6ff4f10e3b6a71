#!/usr/bin/env bash
# The program's main job: installs and builds what it needs, then starts halvexupdate the
# way the suite's web client does, with every setting pointed into ./demo-run so nothing of
# the real system is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target halvexupdate

run=$PWD/demo-run
mkdir -p "$run/drive_c" "$run/home/Documents" "$run/runtime" "$run/work"
export HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime" XDG_DATA_HOME="$run/home/.local/share"
export HALVEX_DRIVE_C="$run/drive_c" HALVEX_MACHINE_REGISTRY="$run/machine.db"
export HALVEX_USER_REGISTRY="$run/user.db" HALVEX_TRUSTED_KEYS="$run/trusted-keys"
export HALVEX_DEBUG_OUTPUT=1

build/release/app/halvexupdate "http://127.0.0.1:8080/plugins/" "zh_CN/a/b" "$run/work" ""
echo "run log: $run/work/log/halvexupdate.log"
