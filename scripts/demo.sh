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

temp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$temp"
}
trap cleanup EXIT

# nginx: one process with its own configuration, on a free port of 127.0.0.1.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$temp/nginx"
cat > "$temp/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $temp/nginx/nginx.pid;
error_log $temp/nginx/error.log;
events { worker_connections 64; }
http {
  access_log $run/access.log;
  client_body_temp_path $temp/nginx; proxy_temp_path $temp/nginx; fastcgi_temp_path $temp/nginx;
  uwsgi_temp_path $temp/nginx; scgi_temp_path $temp/nginx;
  types { text/plain ini; }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    location /plugins/ { alias $run/server/packages/; }
  }
}
EOF
nginx=$(command -v nginx || echo /usr/sbin/nginx)
"$nginx" -p "$temp/nginx" -e "$temp/nginx/error.log" -c "$temp/nginx/nginx.conf" &
pids+=($!)
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
base=http://127.0.0.1:$port/plugins
echo "serving $run/server/packages at $base"

# Every setting into demo-run.
export HOME=$run/home XDG_RUNTIME_DIR=$run/runtime XDG_DATA_HOME=$run/home/.local/share
export XDG_CONFIG_HOME=$run/home/.config XDG_DOCUMENTS_DIR=$run/home/Documents
export HALVEX_DRIVE_C=$run/drive_c HALVEX_MACHINE_REGISTRY=$run/machine.db HALVEX_USER_REGISTRY=$run/user.db
export HALVEX_TRUSTED_KEYS=$run/server/trusted-keys HALVEX_REGSVR32=$root/demo/fake_regsvr32.sh
export FAKE_REGSVR32_LOG=$run/regsvr32.log HALVEX_GUI=x11

program=$root/build/release/app/halvexupdate
launch=("$base" "zh_CN/a/b" "$run/workdir" "")
cd "$run/server"  # language.xml, action.xml and title.bmp are read from the current folder
if [ -n "${DISPLAY:-}" ]; then
  echo "starting: halvexupdate ${launch[*]}"
  "$program" "${launch[@]}" || true
else
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$temp/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$temp/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -n 1 "$temp/display")
  echo "no display: running under Xvfb on $DISPLAY; starting: halvexupdate ${launch[*]}"
  "$program" "${launch[@]}" 2>"$run/program.stderr" &
  app=$!
  python3 "$root/tests/e2e/e2e.py" drive-demo --work "$run/workdir" \
    --keys office,wizard,erweima,identifydog,quillo --screenshot "$run/screenshot.png" || { kill "$app"; exit 1; }
  wait "$app"
  echo "screenshot: $run/screenshot.png"
fi

echo
echo "== run log ($run/workdir/log/halvexupdate.log)"
iconv -f UTF-16LE -t UTF-8 "$run/workdir/log/halvexupdate.log"
echo
echo "== halvex-reg dump"
"$root/build/release/tools/halvex-reg" dump
