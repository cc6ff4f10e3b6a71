#!/bin/sh
# Demo setup script: writes "wizard_setup.marker" with its arguments into its working
# folder, the plug-in's folder it is installed in.
printf 'wizard setup done %s\n' "$*" > wizard_setup.marker
