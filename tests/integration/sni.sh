# The probe build with the tests' own StatusNotifierWatcher on a private session bus: the item
# registers with the app's id, title, icon and menu; it answers nothing but its own interface; its
# dbusmenu holds the one item "quit", relabelled by update_tray_language; close hides; Activate
# shows and focuses the window; when the watcher goes and comes back the item registers again;
# the menu's quit exits 0.
source "$(dirname "$0")/lib.sh"

start_watcher
start probe "$VORNAX08_PROBE_BIN"
app=$LAST_PID
wait_item 1
wait_until 30 has_line probe "probe: sni-shown $ITEM" || fail "the item did not count itself shown"

props=$(gdbus call --session --dest "$ITEM" --object-path /StatusNotifierItem \
  --method org.freedesktop.DBus.Properties.GetAll org.kde.StatusNotifierItem)
for want in "'Id': <'com.quillon.VORNAX08TVK'>" "'Title': <'VORNAX08'>" "'Status': <'Active'>" \
  "'Category': <'ApplicationStatus'>" "'ItemIsMenu': <false>" "'Menu': <objectpath '/MenuBar'>" \
  "'IconPixmap': <[(16, 16, [byte 0x" "(64, 64, [0x" "'VORNAX08', '')>"; do
  grep -qF -- "$want" <<<"$props" || fail "item properties lack $want"
done
# Each pixmap holds width x height ARGB pixels.
pixmap16=$(grep -oE "\(16, 16, \[byte [^]]*\]" <<<"$props" | awk 'NR == 1' | grep -o '0x' | wc -l)
((pixmap16 == 16 * 16 * 4)) || fail "the 16 x 16 pixmap has $pixmap16 bytes"

# Only its own objects and interface, and nothing writable.
nodes=$(gdbus introspect --session --dest "$ITEM" --object-path / | grep -oE 'node [A-Za-z]+' | sort | tr '\n' ' ')
[[ $nodes == "node MenuBar node StatusNotifierItem " ]] || fail "exported objects: $nodes"
out=$(gdbus call --session --dest "$ITEM" --object-path /StatusNotifierItem --method org.freedesktop.DBus.Properties.Set \
  org.kde.StatusNotifierItem Status '<"Passive">' 2>&1) && fail "a property could be set: $out"
out=$(gdbus call --session --dest "$ITEM" --object-path /StatusNotifierItem --method org.example.Other.Run 2>&1) &&
  fail "an unknown interface answered: $out"
out=$(gdbus call --session --dest "$ITEM" --object-path /Elsewhere --method org.kde.StatusNotifierItem.Activate 0 0 2>&1) &&
  fail "another path answered: $out"

# The menu: one item, relabelled by the page's update_tray_language (Spanish at the first start).
wait_until 30 menu_has_label 'Salir' || fail "the menu was not relabelled: $(menu_layout)"
(($(menu_layout | grep -o "'label'" | wc -l) == 1)) || fail "the menu holds more than quit: $(menu_layout)"

wait_until 30 has_visible_main_window || fail "no main window"
win=$(visible_main_window)
"$X11_CLOSE" "$win"
wait_until 10 is_unmapped "$win" || fail "close did not hide the window"
sleep 0.5
alive "$app" || fail "close ended the process although the tray host shows the icon"
item_call Activate 0 0 >/dev/null || fail "Activate failed"
wait_until 10 is_viewable "$win" || fail "Activate did not show the window"
focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$win" ]]; }
wait_until 10 focused || fail "Activate did not focus the window (focus: $(xdotool getwindowfocus))"

# The watcher goes and comes back: the item notices both and registers again.
kill "$WATCHER_PID"
wait_until 10 has_line probe 'probe: sni-hidden' || fail "the item did not notice the watcher going"
start_watcher
wait_item 1
"$X11_CLOSE" "$win"
wait_until 10 is_unmapped "$win" || fail "close did not hide the window with the watcher back"
sleep 0.5
alive "$app" || fail "close ended the process with the watcher back"
item_call Activate 0 0 >/dev/null
wait_until 10 is_viewable "$win" || fail "Activate did not show the window again"

menu_click Salir
wait_exit "$app" 15
[[ $EXIT_RC -eq 0 ]] || fail "the menu's quit exited $EXIT_RC"
[[ ! -s $WORK/probe.err ]] || fail "the host wrote to stderr"
echo "sni: ok"
