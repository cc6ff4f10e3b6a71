#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer)
# in build/fuzz and runs each for SECONDS (default 30) on a copy of its seed corpus in
# fuzz/corpus. Prints per target its CPU time and executions; exits non-zero when any
# target crashes, leaks, hangs or runs out of memory (the input is kept in
# build/fuzz/artifacts).
#
#   scripts/fuzz.sh [SECONDS]
#   FUZZ_TARGETS="manifest unzip" scripts/fuzz.sh 60    # only some targets
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
scripts/install-deps.sh

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DHALVEX_FUZZ=ON -DHALVEX_TESTS=OFF -DHALVEX_WERROR=ON >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)"

# Target and the longest input it is given.
declare -A max_len=(
  [manifest]=4096 [xml]=8192 [unzip]=8192 [url_split]=2048
  [code_signature]=2048 [bmp]=16384 [command_line]=1024
)
targets=(${FUZZ_TARGETS:-manifest xml unzip url_split code_signature bmp command_line})

work=$build/run
rm -rf "$work"
mkdir -p "$work" "$build/artifacts"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
# The targets write their inputs below TMPDIR; a crash leaves them there, not in /tmp.
export TMPDIR=$root/$work/tmp
mkdir -p "$TMPDIR"

# One target: its log in $work/NAME.log, its CPU time (user and system seconds) in
# $work/NAME.time, its exit status in $work/NAME.status.
run_target() {
  local name=$1
  local corpus=$work/corpus/$name
  mkdir -p "$corpus"
  cp fuzz/corpus/"$name"/* "$corpus"/
  local dict=()
  [ -f fuzz/"$name".dict ] && dict=(-dict=fuzz/"$name".dict)
  local status=0
  TIMEFORMAT='%U %S'
  { time "$build/fuzz/fuzz_$name" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -max_len="${max_len[$name]}" -timeout=10 -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$build/artifacts/$name-" >"$work/$name.log" 2>&1 || status=$?; } 2>"$work/$name.time"
  echo "$status" >"$work/$name.status"
}

# As many targets at a time as there are processors.
jobs=$(nproc)
for name in "${targets[@]}"; do
  [ -n "${max_len[$name]:-}" ] || { echo "unknown fuzz target: $name" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "== fuzz_$name (${seconds}s)"
  run_target "$name" &
done
wait

failed=0
printf '\n%-16s %10s %12s %8s\n' target "cpu s" executions result
for name in "${targets[@]}"; do
  read -r user sys <"$work/$name.time"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f", u + s }')
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -1)
  status=$(cat "$work/$name.status")
  result=ok
  if [ "$status" -ne 0 ]; then
    result="FAILED ($status)"
    failed=1
  fi
  printf '%-16s %10s %12s %8s\n' "$name" "$cpu" "${runs:-?}" "$result"
done
if [ "$failed" -ne 0 ]; then
  for name in "${targets[@]}"; do
    [ "$(cat "$work/$name.status")" -eq 0 ] && continue
    echo "== fuzz_$name failed; the end of $work/$name.log:"
    tail -40 "$work/$name.log"
  done
  echo "crashing inputs: $build/artifacts" >&2
  exit 1
fi
