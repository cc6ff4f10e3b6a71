#!/usr/bin/env bash
# Runs a Windows program under Wine on the test run's X server, in the Wine prefix made
# for that display (scripts/test-win32.sh sets HALVEX_WINE_DISPLAY and
# HALVEX_WINE_DISPLAY_PREFIX). A prefix keeps the display its first program had, so
# programs that show windows get one of their own; without these settings this is
# scripts/wine-test.sh alone, which runs the program.
if [ -n "${HALVEX_WINE_DISPLAY:-}" ] && [ -n "${HALVEX_WINE_DISPLAY_PREFIX:-}" ]; then
  export DISPLAY=$HALVEX_WINE_DISPLAY
  export WINEPREFIX=$HALVEX_WINE_DISPLAY_PREFIX
  export HOME=$HALVEX_WINE_DISPLAY_PREFIX/home
fi
exec "$(dirname "$0")/wine-test.sh" "$@"
