# The product binary: title, minimum size, centring, the desktop's window class and icon sizes,
# close hides while a tray host shows the icon, a second launch shows the window and forwards the
# launch's startup-notification time, quiet stderr.
source "$(dirname "$0")/lib.sh"

start_watcher
start first "$VORNAX08_BIN"
app=$LAST_PID
wait_until 60 has_visible_main_window || fail "no window titled VORNAX08"
win=$(visible_main_window)
# The host started itself once more to run on the system allocator; the web process it started
# does not inherit that choice, and takes a fixed mapping threshold instead.
tr '\0' '\n' <"/proc/$app/environ" | grep -qx 'VORNAX08_HOST_ALLOCATOR=system' || fail "the host did not start itself on the system allocator"
web=$(pgrep -P "$app" -f WebKitWebProcess | head -1 || true)
[[ -n $web ]] || fail "no web process started by the host"
if tr '\0' '\n' <"/proc/$web/environ" | grep -qE '^(Malloc|VORNAX08_HOST_ALLOCATOR)='; then
  fail "the web process inherited the host's allocator"
fi
# Its system allocator maps large blocks on their own from a fixed size up.
tr '\0' '\n' <"/proc/$web/environ" | grep -qx 'MALLOC_MMAP_THRESHOLD_=131072' || fail "the web process has no fixed mapping threshold"
# Its script engine runs the page without the optimising tier.
tr '\0' '\n' <"/proc/$web/environ" | grep -qx 'JSC_useDFGJIT=0' || fail "the web process's script engine keeps its optimising tier"

xprop -id "$win" WM_NAME | grep -qF '"VORNAX08"' || fail "title is not VORNAX08"
xprop -id "$win" WM_NORMAL_HINTS | grep -qF 'minimum size: 1530 by 865' || fail "minimum size hint missing: $(xprop -id "$win" WM_NORMAL_HINTS)"
read -r x y w h < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
((w >= 1530 && h >= 865)) || fail "window is ${w}x${h}"
((${x} - (1920 - w) / 2 <= 1 && (1920 - w) / 2 - x <= 1)) || fail "not centred horizontally: x=$x w=$w"
((${y} - (1080 - h) / 2 <= 1 && (1080 - h) / 2 - y <= 1)) || fail "not centred vertically: y=$y h=$h"
# The desktop entry names this class (StartupWMClass); the icon comes at all nine sizes.
xprop -id "$win" WM_CLASS | grep -qF '"com.quillon.VORNAX08TVK", "com.quillon.VORNAX08TVK"' || fail "window class: $(xprop -id "$win" WM_CLASS)"
sizes=$(xprop -id "$win" -len 1000000 _NET_WM_ICON | grep -oE 'Icon \([0-9]+ x [0-9]+\)' | tr -dc '0-9 x\n' | awk '{print $1}' | sort -n | tr '\n' ' ')
[[ $sizes == "16 20 24 32 40 48 64 128 256 " ]] || fail "window icon sizes: $sizes"

wait_item 1
"$X11_CLOSE" "$win"
wait_until 10 is_unmapped "$win" || fail "close did not hide the window"
sleep 0.5
alive "$app" || fail "closing the window ended the process"

mkdir -p "$WORK/elsewhere"
rc=0
(cd "$WORK/elsewhere" && DESKTOP_STARTUP_ID="vornax-test_TIME4242" timeout 30 "$VORNAX08_BIN" a b >"$WORK/second.out" 2>"$WORK/second.err") || rc=$?
[[ $rc -eq 0 ]] || fail "second launch exited $rc"
wait_until 10 is_viewable "$win" || fail "second launch did not show the window"
[[ ! -s $WORK/second.err ]] || fail "second launch wrote to stderr"
[[ -z $(visible_windows | grep -v "^$win\$") ]] || fail "a second window appeared"
# The window was raised with the time of the launch's startup notification (GDK keeps it on the
# window itself or on its user-time window).
user_times() {
  local holder
  holder=$(xprop -id "$win" _NET_WM_USER_TIME_WINDOW | grep -oE '0x[0-9a-f]+' || true)
  for w in "$win" $holder; do xprop -id "$w" _NET_WM_USER_TIME | grep -oE '[0-9]+$' || true; done
}
has_user_time() { user_times | grep -qx 4242; }
wait_until 10 has_user_time || fail "user time after the second launch: $(user_times | tr '\n' ' ')"
xprop -id "$win" _NET_STARTUP_ID | grep -qF '"vornax-test_TIME4242"' || fail "startup id not forwarded"
alive "$app" || fail "first copy ended"
[[ ! -s $WORK/first.err ]] || fail "first copy wrote to stderr"
echo "window: ok"
