# Helpers of the integration scripts (sourced). Every run gets its own home, data, cache and
# runtime directories, so runs never meet each other's single-instance guard or storage.
set -euo pipefail

WORK=$(mktemp -d)
chmod 700 "$WORK"
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1
PIDS=()
LAST_PID=

# Each started program leads its own process group, so its web processes go with it.
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$WORK" 2>/dev/null || { sleep 1; rm -rf "$WORK" 2>/dev/null; } || true
}
trap cleanup EXIT
# A command that fails outside a check ends the script with a line that names it.
set -E
trap 'fail "command failed (line $LINENO): $BASH_COMMAND"' ERR

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$WORK"/*.out "$WORK"/*.err; do [[ -s $f ]] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# start NAME BINARY [ARGS...]: runs in the background with stdout/stderr in $WORK/NAME.{out,err}.
start() {
  local name=$1
  shift
  setsid "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  LAST_PID=$!
  PIDS+=("$LAST_PID")
}

# wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# A window that goes away while xdotool looks at it makes it fail (BadWindow): that reads as none
# for now, and the caller's wait asks again.
visible_windows() { xdotool search --onlyvisible --name '^VORNAX08$' 2>/dev/null || true; }
visible_main_window() { visible_windows | head -1; }
has_visible_main_window() { [[ -n $(visible_main_window) ]]; }
map_state() { xwininfo -id "$1" | awk '/Map State/ {print $3}'; }
is_viewable() { [[ $(map_state "$1") == IsViewable ]]; }
is_unmapped() { [[ $(map_state "$1") == IsUnMapped ]]; }
alive() { kill -0 "$1" 2>/dev/null; }
has_line() { grep -qF -- "$2" "$WORK/$1.out"; }

# wait_exit PID SECONDS: sets EXIT_RC to the exit code; fails when the process outlives SECONDS.
wait_exit() {
  wait_until "$2" bash -c "! kill -0 $1 2>/dev/null" || fail "process $1 still running after $2 s"
  EXIT_RC=0
  wait "$1" || EXIT_RC=$?
}

# The tests' own StatusNotifierWatcher (sni_watcher.c) on this script's private session bus.
# start_watcher [--no-host]: starts it and waits for its name; WATCHER_PID is its pid.
start_watcher() {
  start watcher "$SNI_WATCHER" "$@"
  WATCHER_PID=$LAST_PID
  wait_until 10 has_line watcher watcher-ready || fail "the test watcher did not start"
}
registrations() { grep -c '^registered ' "$WORK/watcher.out" 2>/dev/null || true; }
has_registrations() { (($(registrations) >= $1)); }
# wait_item N: waits for the Nth registration of an item and sets ITEM to its bus name. The call on
# the item that follows is answered only once the item has also taken the watcher's reply, so the
# item counts itself as shown from here on.
wait_item() {
  wait_until 60 has_registrations "$1" || fail "no item registration number $1 with the watcher"
  ITEM=$(grep '^registered ' "$WORK/watcher.out" | sed -n "$1p" | awk '{print $3}')
  item_property Status >/dev/null || fail "the registered item $ITEM does not answer"
}
item_property() {
  gdbus call --session --dest "$ITEM" --object-path /StatusNotifierItem \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}
item_call() { gdbus call --session --dest "$ITEM" --object-path /StatusNotifierItem --method "org.kde.StatusNotifierItem.$1" -- "${@:2}"; }
menu_layout() { gdbus call --session --dest "$ITEM" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []'; }
menu_has_label() { menu_layout | grep -qF "'label': <'$1'>"; }
# menu_click LABEL: sends the dbusmenu "clicked" event to the item with that label, as a host does.
menu_click() {
  local id
  id=$(menu_layout | grep -oE "<\(([0-9]+), \{[^}]*'label': <'$1'>" | grep -oE '^<\(([0-9]+)' | tr -dc '0-9' || true)
  [[ -n $id ]] || fail "no menu item labelled $1: $(menu_layout)"
  gdbus call --session --dest "$ITEM" --object-path /MenuBar --method com.canonical.dbusmenu.Event -- "$id" clicked '<int32 0>' 0 >/dev/null 2>&1 || true
}
