#!/bin/sh
# Demo setup script: writes "wizard_setup.marker" beside itself with its arguments.
dir=$(dirname "$0")
printf 'wizard setup done %s\n' "$*" > "$dir/wizard_setup.marker"
