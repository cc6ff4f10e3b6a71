#!/bin/sh
# Stand-in for regsvr32.exe in the demo and the tests (HALVEX_REGSVR32): appends one
# line with its arguments, separated by tabs, to the file FAKE_REGSVR32_LOG
# (default: fake_regsvr32.log in the current folder).
log=${FAKE_REGSVR32_LOG:-fake_regsvr32.log}
line=""
for arg in "$@"; do
  if [ -z "$line" ]; then line=$arg; else line=$(printf '%s\t%s' "$line" "$arg"); fi
done
printf '%s\n' "$line" >> "$log"
