#!/usr/bin/env bash
# Benchmarks of the engine against the tools a user would use instead.
#
#   scripts/bench.sh [--smoke]
#
# Installs what it needs, builds the benchmark programs in build/bench (Release; the
# folder can be changed with HALVEX_BENCH_BUILD, a Release folder made before is
# reused), makes its data in a temporary folder, serves it from its own nginx on
# 127.0.0.1, runs every benchmark and prints one table: operation, our median, the
# peer's median, the ratio, peak memory where it is asked for.
# Each ratio is measured against its peer in the same run on the same data; the exit
# status is 1 when a ratio misses its target.
# A second table measures the Windows form (cross-compiled, in build/bench-win32 or
# HALVEX_BENCH_WIN32_BUILD; a folder configured before is built as it is) under Wine in a
# prefix of its own, beside the Linux form on the same data: the install run, the unpack,
# the download and FileCrc, with the ratio Windows/Linux.
#
# --smoke: small data and few runs, no targets checked (CI).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

smoke=0
case "${1:-}" in
  --smoke) smoke=1 ;;
  "") ;;
  *) echo "usage: $0 [--smoke]" >&2; exit 2 ;;
esac

MiB=$((1 << 20))
if [ "$smoke" -eq 1 ]; then
  crc_size=$((32 * MiB)); unzip_size=$((4 * MiB)); download_size=$((16 * MiB))
  manifest_sizes="100 300"; plugin_files=8; plugin_file_size=$((MiB / 2)); peak_size=$((32 * MiB))
  small_files=50; window_plugins=2
  runs=2; warmup=0; repetitions=1; peak_runs=1; small_runs=1; window_runs=1; demo_runs=1
else
  crc_size=$((256 * MiB)); unzip_size=$((64 * MiB)); download_size=$((256 * MiB))
  manifest_sizes="100 1000 10000"; plugin_files=40; plugin_file_size=$((5 * MiB)); peak_size=$((1024 * MiB))
  small_files=1000; window_plugins=8
  runs=10; warmup=2; repetitions=10; peak_runs=3; small_runs=5; window_runs=7; demo_runs=5
fi
small_file_size=4096
window_delay_ms=50

scripts/install-deps.sh

build=${HALVEX_BENCH_BUILD:-$root/build/bench}
# A folder configured before (the Release build of scripts/test.sh) keeps its other
# settings. The tests are configured for the registry seeding tool of the window benchmark.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_BENCH=ON -DHALVEX_TESTS=ON >/dev/null
cmake --build "$build" --target halvex-bench-engine halvex-bench-op halvex-bench-window halvex-pack \
  halvexupdate halvex-e2e-seed halvex-test-machine >/dev/null
op=$build/bench/halvex-bench-op
engine_bench=$build/bench/halvex-bench-engine
pack=$build/tools/halvex-pack
win_build=${HALVEX_BENCH_WIN32_BUILD:-$root/build/bench-win32}
win_op=$win_build/bench/halvex-bench-op.exe
win_engine_bench=$win_build/bench/halvex-bench-engine.exe

data=$(mktemp -d)
nginx_pid=""
wine_started=0
cleanup() {
  if [ "$wine_started" -eq 1 ]; then wine_prefix_stop; fi
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$data"
}
trap cleanup EXIT

echo "== making the data in $data" >&2
www=$data/www
results=$data/results
mkdir -p "$www" "$results" "$data/unzip" "$data/out" "$data/nginx/logs" "$data/nginx/tmp"
make_data=bench/make_data.py
(
  python3 "$make_data" random "$www/random.bin" "$download_size"
  [ "$crc_size" -eq "$download_size" ] && ln "$www/random.bin" "$data/crc.bin" ||
    python3 "$make_data" random "$data/crc.bin" "$crc_size"
) &
random_job=$!
(
  python3 "$make_data" text "$data/unzip/text.txt" "$unzip_size"
  "$op" zip "$data/unzip/text.txt.acm" "$data/unzip/text.txt"
  # Random bytes do not compress: the archive holds them in stored blocks.
  python3 "$make_data" random "$data/unzip/random.bin" "$unzip_size"
  "$op" zip "$data/unzip/random.bin.acm" "$data/unzip/random.bin"
) &
unzip_job=$!
(
  python3 "$make_data" plugin "$data/small-src" "$small_files" "$small_file_size"
  "$pack" --key small --source "$data/small-src" --out "$www" >/dev/null
) &
small_job=$!
(
  python3 "$make_data" plugin "$data/plugin-src" "$plugin_files" "$plugin_file_size"
  "$pack" --key plugin --source "$data/plugin-src" --out "$www" >/dev/null
) &
plugin_job=$!
(
  # A quarter random, the rest a run of zeros.
  mkdir -p "$data/big-src"
  python3 "$make_data" random "$data/big-src/big.bin" $((peak_size / 4))
  truncate -s "$peak_size" "$data/big-src/big.bin"
  "$pack" --key big --source "$data/big-src" --out "$www" >/dev/null
) &
big_job=$!
manifest_args=()
for tasks in $manifest_sizes; do
  python3 "$make_data" installed "$data/installed-$tasks" "$tasks"
  "$pack" --key "manifest-$tasks" --source "$data/installed-$tasks" --out "$data/offline" >/dev/null
  manifest_args+=("--manifest=$tasks,$data/offline/manifest-$tasks,$data/installed-$tasks")
done
for job in $random_job $unzip_job $plugin_job $big_job $small_job; do wait "$job"; done

# nginx on a free port of 127.0.0.1, serving the data folder.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$data/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
error_log logs/error.log warn;
pid logs/nginx.pid;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path tmp;
  proxy_temp_path tmp;
  fastcgi_temp_path tmp;
  uwsgi_temp_path tmp;
  scgi_temp_path tmp;
  types { }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $www;
  }
}
EOF
nginx -p "$data/nginx" -c "$data/nginx/nginx.conf" -e "$data/nginx/logs/error.log" &
nginx_pid=$!
base=http://127.0.0.1:$port
for _ in $(seq 50); do
  curl -s -f -o /dev/null "$base/random.bin" && break
  sleep 0.1
done
curl -s -f -o /dev/null "$base/random.bin"

hf() {
  local name=$1
  shift
  hyperfine -N --style basic --warmup "$warmup" --runs "$runs" --export-json "$results/$name.json" "$@" >&2
}

# One measurement: its output goes to standard error and to RESULTS/STEP.log. A failure
# stops that measurement alone: RESULTS/STEP.failed gets the first sentence of its last
# line of output as the reason, the table shows it, and the run goes on.
measure() {
  local step=$1
  shift
  echo "== $step" >&2
  set +e
  ( set -e; "$@" ) 2>&1 | tee "$results/$step.log" >&2
  local status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    local why
    why=$(grep -v '^[[:space:]]*$' "$results/$step.log" | tail -n 1 || true)
    why=${why%%. *}  # its first sentence: hyperfine adds advice on its options
    printf '%s\n' "${why:-exit status $status}" > "$results/$step.failed"
    echo "== $step failed: ${why:-exit status $status}" >&2
  fi
}

engine_step() {
  mkdir -p "$data/manifest-work"
  cat "$data/crc.bin" >/dev/null  # into the page cache
  "$engine_bench" --crc-file="$data/crc.bin" --work="$data/manifest-work" "${manifest_args[@]}" \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true \
    --benchmark_out="$results/engine.json" --benchmark_out_format=json >&2
}

# unzip_step NAME FILE: our unpack and Info-ZIP's of unzip/FILE.acm.
unzip_step() {
  local name=$1 file=$2
  rm -rf "${out:?}"/*
  hf "$name" --prepare "rm -rf $out/$file" --prepare "rm -rf $out/peer" \
    "$op unzip $data/unzip/$file.acm $out/$file" \
    "unzip -o -q $data/unzip/$file.acm -d $out/peer"
  cmp "$out/$file" "$data/unzip/$file"
  cmp "$out/peer/$file" "$data/unzip/$file"
}

download_step() {
  rm -rf "${out:?}"/*
  hf download --prepare "rm -f $out/ours.bin" --prepare "rm -f $out/peer.bin" \
    "$op download $base/random.bin $out/ours.bin" \
    "curl -s -f -o $out/peer.bin $base/random.bin"
  cmp "$out/ours.bin" "$www/random.bin"
  cmp "$out/peer.bin" "$www/random.bin"
}

install_step() {
  rm -rf "${out:?}"/*
  hf install --prepare "rm -rf $out/ours-app $out/ours-work" --prepare "rm -rf $out/peer-app $out/peer-work" \
    "$op install $base/plugin $out/ours-app $out/ours-work" \
    "sh bench/install_peer.sh $base/plugin $out/peer-app $out/peer-work"
  diff -r "$out/ours-app" "$data/plugin-src" >/dev/null
  diff -r "$out/peer-app" "$data/plugin-src" >/dev/null
}

install_small_step() {
  rm -rf "${out:?}"/*
  hyperfine -N --style basic --warmup "$((small_runs > 1 ? 1 : 0))" --runs "$small_runs" \
    --export-json "$results/install-small.json" \
    --prepare "rm -rf $out/small-app $out/small-work" --prepare "rm -rf $out/small-peer-app $out/small-peer-work" \
    "$op install $base/small $out/small-app $out/small-work" \
    "sh bench/install_peer.sh $base/small $out/small-peer-app $out/small-peer-work" >&2
  diff -r "$out/small-app" "$data/small-src" >/dev/null
  diff -r "$out/small-peer-app" "$data/small-src" >/dev/null
}

# The program runs in a private machine, whose /tmp is its own: the result comes back on
# standard output.
window_step() {
  python3 bench/window_bench.py "$window_runs" "$window_plugins" "$window_delay_ms" \
    --program "$build/app/halvexupdate" --pack "$pack" --seed "$build/tests/e2e/halvex-e2e-seed" \
    --window "$build/bench/halvex-bench-window" --source "$root" --machine "$build/tests/halvex-test-machine" \
    > "$results/window.json.part"
  mv "$results/window.json.part" "$results/window.json"
}

# The demo's plug-ins installed with the window and without one, in a private machine.
demo_run_step() {
  python3 bench/demo_run_bench.py "$demo_runs" --program "$build/app/halvexupdate" --pack "$pack" --source "$root" \
    --machine "$build/tests/halvex-test-machine" > "$results/demo-run.json.part"
  mv "$results/demo-run.json.part" "$results/demo-run.json"
}

peak_step() {
  : > "$results/peak.txt"
  for _ in $(seq "$peak_runs"); do
    rm -rf "$out/big-app" "$out/big-work"
    /usr/bin/time -a -o "$results/peak.txt" -f "%e %M" "$op" install "$base/big" "$out/big-app" "$out/big-work"
    cmp "$out/big-app/big.bin" "$data/big-src/big.bin"
  done
}

# The Windows form: the same operations under Wine, each timed in one hyperfine run
# beside the Linux form's on the same bytes. Wine takes Windows paths: Z: is the root.
win_build_step() {
  # shellcheck source=scripts/win32-build.sh
  [ -f "$win_build/CMakeCache.txt" ] || { source scripts/win32-build.sh &&
    win32_configure "$win_build" -DCMAKE_BUILD_TYPE=Release -DHALVEX_BENCH=ON -DHALVEX_TESTS=OFF \
      "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG"; }
  cmake --build "$win_build" --target halvex-bench-op halvex-bench-engine >/dev/null
}

# The prefix and its server outlive the steps (each a subshell): started here, ended by
# the clean-up.
win_prefix_start() {
  [ -f "$results/win-build.failed" ] && return 0
  # shellcheck source=scripts/wine-prefix.sh
  source scripts/wine-prefix.sh
  if wine_prefix_start "$data/wine" >"$results/wine.log" 2>&1; then
    wine_started=1
  else
    why=$(tail -n 1 "$results/wine.log")
    printf 'Wine did not start: %s\n' "${why:-see wine.log}" > "$results/win-build.failed"
  fi
}

win_ready() {
  if [ -f "$results/win-build.failed" ]; then
    echo "no Windows form to run: $(cat "$results/win-build.failed")" >&2
    return 1
  fi
}

win_engine_step() {
  win_ready
  cat "$data/crc.bin" >/dev/null
  wine "$win_engine_bench" --crc-file="Z:$data/crc.bin" --benchmark_filter='crc/(ours|peer)' \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true \
    --benchmark_out="Z:$results/win-engine.json" --benchmark_out_format=json >&2
}

win_start_step() {
  win_ready
  # The driver without arguments: Wine's start and end of a process, in every row below.
  hf win-start -i "wine $win_op" "$op"
}

win_unzip_step() {
  win_ready
  rm -rf "${out:?}"/*
  mkdir -p "$out/win" "$out/linux"
  hf win-unzip --prepare "rm -rf $out/win/text.txt" --prepare "rm -rf $out/linux/text.txt" \
    "wine $win_op unzip Z:$data/unzip/text.txt.acm Z:$out/win/text.txt" \
    "$op unzip $data/unzip/text.txt.acm $out/linux/text.txt"
  cmp "$out/win/text.txt" "$data/unzip/text.txt"
}

win_download_step() {
  win_ready
  rm -rf "${out:?}"/*
  hf win-download --prepare "rm -f $out/win.bin" --prepare "rm -f $out/linux.bin" \
    "wine $win_op download $base/random.bin Z:$out/win.bin" \
    "$op download $base/random.bin $out/linux.bin"
  cmp "$out/win.bin" "$www/random.bin"
}

win_install_step() {
  win_ready
  rm -rf "${out:?}"/*
  hf win-install --prepare "rm -rf $out/win-app $out/win-work" --prepare "rm -rf $out/linux-app $out/linux-work" \
    "wine $win_op install $base/plugin Z:$out/win-app Z:$out/win-work" \
    "$op install $base/plugin $out/linux-app $out/linux-work"
  diff -r "$out/win-app" "$data/plugin-src" >/dev/null
}

out=$data/out
measure engine engine_step
measure unzip unzip_step unzip text.txt
measure unzip-random unzip_step unzip-random random.bin
measure download download_step
measure install install_step
measure install-small install_small_step
measure window window_step
measure demo-run demo_run_step
measure peak peak_step
measure win-build win_build_step
win_prefix_start
measure win-start win_start_step
measure win-engine win_engine_step
measure win-unzip win_unzip_step
measure win-download win_download_step
measure win-install win_install_step
rm -rf "${out:?}"/*

check=--check
chart=bench/growth.png
if [ "$smoke" -eq 1 ]; then
  check=--no-check
  chart=$results/growth.png  # the chart in the repository shows a full run
fi
status=0
python3 bench/report.py "$check" "$results" \
  "$((crc_size / MiB)) MiB random" "$((unzip_size / MiB)) MiB" "$((download_size / MiB)) MiB" \
  "$plugin_files files, $((plugin_files * plugin_file_size / MiB)) MiB" \
  "$small_files files of $((small_file_size / 1024)) KiB" "one $((peak_size / MiB)) MiB file" || status=$?
# Without the manifest figures (their measurement failed) the chart stays as it was.
if grep -q '^[0-9]' "$results/growth.dat" 2>/dev/null; then
  if gnuplot -e "data='$results/growth.dat'; small='$results/small.dat'; out='$chart'" bench/growth.gp; then
    echo "growth chart: $chart" >&2
  else
    echo "the growth chart was not drawn" >&2
  fi
fi
exit "$status"
