# The probe build under trayer: the tray icon embeds, update_tray_language relabels "quit", a left
# click shows the window, a right click does not, "quit" exits 0, the next launch is a first copy,
# and local storage survives the restart even under another binary name.
source "$(dirname "$0")/lib.sh"

cat >"$WORK/probe.js" <<'JS'
(async () => {
  const report = (m) => window.webkit.messageHandlers.probe.postMessage(m);
  const stored = localStorage.getItem('probe-kept');
  localStorage.setItem('probe-kept', 'kept');
  let answer;
  try { answer = { ok: await window.__APP_HOST_INTERNALS__.invoke('update_tray_language', { lang: 'de_DE' }) }; }
  catch (e) { answer = { err: e }; }
  report({ stored, answer });
})();
JS
export VORNAX08_PROBE_SCRIPT="$WORK/probe.js"

start trayer trayer --edge top --align right --widthtype request --height 32 --SetDockType false
sleep 1
start probe "$VORNAX08_PROBE_BIN"
app=$LAST_PID
wait_until 60 has_line probe 'probe: tray-embedded ' || fail "the tray icon did not appear under trayer"
grep -qF 'probe: tray-menu quit=退出' "$WORK/probe.out" || fail "the first tray menu is not quit=退出"
wait_until 30 has_line probe 'probe: page {' || fail "the page did not report"
page=$(grep -F 'probe: page {' "$WORK/probe.out")
grep -qF '"answer":{"ok":null}' <<<"$page" || fail "update_tray_language did not answer null: $page"
grep -qF '"stored":null' <<<"$page" || fail "storage was not empty at the first start: $page"
wait_until 10 has_line probe 'probe: tray-menu quit=Beenden' || fail "the tray item was not relabelled"
icon=$(grep -F 'probe: tray-embedded ' "$WORK/probe.out" | head -1 | awk '{print $3}')
wait_until 30 has_visible_main_window || fail "no main window"
win=$(visible_main_window)

"$X11_CLOSE" "$win"
wait_until 10 is_unmapped "$win" || fail "close did not hide the window"
xdotool mousemove --window "$icon" 4 4 click 3
sleep 1
is_unmapped "$win" || fail "a right click showed the window"
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$icon" 4 4 click 1
wait_until 10 is_viewable "$win" || fail "a left click did not show the window"

# The left press also opened the menu: its one item is "quit". On a slow machine the menu may
# not be up yet when the keys arrive; then open it again and retry.
for attempt in 1 2 3; do
  sleep 1
  xdotool key Down Return
  wait_until 5 bash -c "! kill -0 $app 2>/dev/null" && break
  xdotool mousemove --window "$icon" 4 4 click 1
done
wait_exit "$app" 15
[[ $EXIT_RC -eq 0 ]] || fail "quit exited $EXIT_RC"
[[ ! -s $WORK/probe.err ]] || fail "the host wrote to stderr"

cp "$VORNAX08_PROBE_BIN" "$WORK/renamed-host"
start again "$WORK/renamed-host"
again=$LAST_PID
wait_until 60 has_line again '"stored":"kept"' || fail "local storage did not survive the restart: $(grep page "$WORK/again.out")"
alive "$again" || fail "the next launch was not a first copy"
echo "tray: ok"
