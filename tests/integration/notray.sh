# The product binary without any tray: closing the window quits with code 0. With a tray host
# that comes later, close hides again; once it has gone, close quits again.
source "$(dirname "$0")/lib.sh"

start alone "$VORNAX08_BIN"
app=$LAST_PID
wait_until 60 has_visible_main_window || fail "no window titled VORNAX08"
"$X11_CLOSE" "$(visible_main_window)"
wait_exit "$app" 30
[[ $EXIT_RC -eq 0 ]] || fail "close without a tray exited $EXIT_RC"
[[ ! -s $WORK/alone.err ]] || fail "the host wrote to stderr"

start later "$VORNAX08_BIN"
app=$LAST_PID
wait_until 60 has_visible_main_window || fail "no window at the second start"
win=$(visible_main_window)
start_watcher
wait_item 1
"$X11_CLOSE" "$win"
wait_until 10 is_unmapped "$win" || fail "close did not hide the window once a tray host came"
sleep 0.5
alive "$app" || fail "close ended the process although a tray host shows the icon"

kill "$WATCHER_PID"
# The hidden window comes back by a second launch; with the tray host gone, close quits.
shown_again() { timeout 30 "$VORNAX08_BIN" >/dev/null 2>&1 && is_viewable "$win"; }
wait_until 30 shown_again || fail "a second launch did not show the window"
# Once the bus has dropped the watcher, a call on the item is answered only after the item has
# heard of it too.
watcher_gone() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher | grep -qF '(false,)'; }
wait_until 10 watcher_gone || fail "the watcher's name stayed on the bus"
item_property Status >/dev/null || fail "the item stopped answering"
"$X11_CLOSE" "$win"
wait_exit "$app" 10
[[ $EXIT_RC -eq 0 ]] || fail "close after the tray host went exited $EXIT_RC"
[[ ! -s $WORK/later.err ]] || fail "the host wrote to stderr"
echo "notray: ok"
