#!/usr/bin/env bash
# Runs one integration script in a fresh 1920x1080 X server and its own D-Bus session.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash "$1" 2> >(grep -vE '^(dbus-daemon\[|SpiRegistry daemon)' >&2)
