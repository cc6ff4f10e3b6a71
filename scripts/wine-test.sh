#!/usr/bin/env bash
# Runs a Windows test program under Wine: what ctest runs the Windows form's test binaries
# with (scripts/wine-on-display.sh ends here too).
#
# Wine 8 may end a program that has finished with SIGSEGV: a thread that is still starting
# when the process ends takes the signal that ends it before its thread data exists, and
# the signal handler fails on that. GoogleTest starts such a thread in every test program
# (it watches each thread that uses its thread-local storage), and under load that thread
# may not have got going by the time a short test has passed and the program returns. A
# minimal program that starts a thread and returns ends the same way, in about one of a
# hundred runs on a loaded machine. So that case, and only it, is run once more, with the
# crash printed: SIGSEGV of Wine itself (a fault of the program would be an exception
# inside Wine, ending with its code), after GoogleTest's closing summary.
set -uo pipefail

output=$(mktemp)
trap 'rm -f "$output"' EXIT
wine "$@" >"$output" 2>&1
status=$?
if [ "$status" -eq 139 ] && grep -q '^\[==========\] .* ran\.' "$output"; then
  # The results of that run, and Wine's own messages, without GoogleTest's summary lines,
  # so that only the second run's summary decides.
  echo "wine-test: Wine ended $1 with SIGSEGV (status $status) after its tests had finished:"
  grep -E '^\[ +(OK|FAILED|SKIPPED) +\] [A-Za-z_]|^wine|^[0-9a-f]+:err:' "$output" | sed 's/^/wine-test:   /'
  echo "wine-test: that is Wine's crash at process exit; running it once more"
  wine "$@" 2>&1
  exit
fi
cat "$output"
exit "$status"
