# The single-instance guard against clients that do not play along. A client that connects and
# stays silent and one that drips bytes leave the running copy's main loop responsive (the page's
# heartbeat keeps arriving) and a second launch still shows the window. A stopped running copy
# makes a second launch end non-zero within its bound with one line on stderr; a killed one lets
# the next launch start as the first copy.
source "$(dirname "$0")/lib.sh"

cat >"$WORK/probe.js" <<'JS'
(() => {
  let beat = 0;
  setInterval(() => window.webkit.messageHandlers.probe.postMessage({ beat: ++beat }), 100);
})();
JS
export VORNAX08_PROBE_SCRIPT="$WORK/probe.js"
socket="$XDG_RUNTIME_DIR/com.quillon.VORNAX08TVK-siw"

start_watcher
start probe "$VORNAX08_PROBE_BIN"
app=$LAST_PID
wait_until 60 has_visible_main_window || fail "no main window"
win=$(visible_main_window)
wait_item 1
"$X11_CLOSE" "$win"
wait_until 10 is_unmapped "$win" || fail "close did not hide the window"

beats() { grep -c 'probe: page {"beat"' "$WORK/probe.out" || true; }
for i in 1 2 3; do start "silent$i" "$SI_CLIENT" "$socket" silent 40; done
for i in 1 2; do start "drip$i" "$SI_CLIENT" "$socket" drip 40; done
for name in silent1 silent2 silent3 drip1 drip2; do
  wait_until 10 has_line "$name" connected || fail "$name did not connect"
done
# While they hang on: the heartbeat keeps arriving, and a second launch is served.
before=$(beats)
more_beats() { (($(beats) >= before + 20)); }
wait_until 30 more_beats || fail "the heartbeat stalled: $before then $(beats)"
rc=0
timeout 60 "$VORNAX08_PROBE_BIN" >"$WORK/second.out" 2>"$WORK/second.err" || rc=$?
[[ $rc -eq 0 ]] || fail "a second launch beside the slow clients exited $rc"
wait_until 10 is_viewable "$win" || fail "the second launch did not show the window"
[[ ! -s $WORK/second.err ]] || fail "the second launch wrote to stderr"
before=$(beats)
wait_until 30 more_beats || fail "the heartbeat stalled after the second launch"

# A stopped running copy: the next launch gives up within its bound (10 s), non-zero, one line.
kill -STOP "$app"
rc=0
SECONDS_BEFORE=$SECONDS
timeout 60 "$VORNAX08_BIN" >"$WORK/stopped.out" 2>"$WORK/stopped.err" || rc=$?
took=$((SECONDS - SECONDS_BEFORE))
kill -CONT "$app"
((rc != 0 && rc != 124)) || fail "a launch beside a stopped copy exited $rc"
((took <= 40)) || fail "the launch beside a stopped copy took $took s"
(($(wc -l <"$WORK/stopped.err") == 1)) || fail "expected one line on stderr: $(cat "$WORK/stopped.err")"
grep -qF 'did not answer' "$WORK/stopped.err" || fail "stderr: $(cat "$WORK/stopped.err")"

# A killed copy leaves its socket behind but frees the lock: the next launch is a first copy.
kill -KILL "$app"
wait "$app" 2>/dev/null || true
[[ -S $socket ]] || fail "expected the killed copy's socket to stay"
start next "$VORNAX08_BIN"
next=$LAST_PID
# (by its process: the X server may hand the new window the id the killed one had)
has_new_window() { [[ -n $(xdotool search --onlyvisible --pid "$next" --name '^VORNAX08$' 2>/dev/null || true) ]]; }
wait_until 60 has_new_window || fail "the launch after a killed copy showed no window"
alive "$next" || fail "the launch after a killed copy did not stay"
echo "si: ok"
