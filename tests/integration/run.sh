#!/usr/bin/env bash
# Runs one integration script in a fresh 1920x1080 X server and its own D-Bus session. The server
# does not reset when its last client leaves: a script that starts the host again right after one
# quit would otherwise meet a display that is being reset.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" dbus-run-session -- bash "$1" 2> >(grep -vE '^(dbus-daemon\[|SpiRegistry daemon)' >&2)
