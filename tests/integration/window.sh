# The product binary: title, minimum size, centring, close hides, second launch shows, quiet stderr.
source "$(dirname "$0")/lib.sh"

start first "$VORNAX08_BIN"
app=$LAST_PID
wait_until 60 has_visible_main_window || fail "no window titled VORNAX08"
win=$(visible_main_window)

xprop -id "$win" WM_NAME | grep -qF '"VORNAX08"' || fail "title is not VORNAX08"
xprop -id "$win" WM_NORMAL_HINTS | grep -qF 'minimum size: 1530 by 865' || fail "minimum size hint missing: $(xprop -id "$win" WM_NORMAL_HINTS)"
read -r x y w h < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
((w >= 1530 && h >= 865)) || fail "window is ${w}x${h}"
((${x} - (1920 - w) / 2 <= 1 && (1920 - w) / 2 - x <= 1)) || fail "not centred horizontally: x=$x w=$w"
((${y} - (1080 - h) / 2 <= 1 && (1080 - h) / 2 - y <= 1)) || fail "not centred vertically: y=$y h=$h"

"$X11_CLOSE" "$win"
wait_until 10 is_unmapped "$win" || fail "close did not hide the window"
sleep 0.5
alive "$app" || fail "closing the window ended the process"

mkdir -p "$WORK/elsewhere"
rc=0
(cd "$WORK/elsewhere" && timeout 30 "$VORNAX08_BIN" a b >"$WORK/second.out" 2>"$WORK/second.err") || rc=$?
[[ $rc -eq 0 ]] || fail "second launch exited $rc"
wait_until 10 is_viewable "$win" || fail "second launch did not show the window"
[[ ! -s $WORK/second.err ]] || fail "second launch wrote to stderr"
[[ -z $(xdotool search --onlyvisible --name '^VORNAX08$' | grep -v "^$win\$") ]] || fail "a second window appeared"
alive "$app" || fail "first copy ended"
[[ ! -s $WORK/first.err ]] || fail "first copy wrote to stderr"
echo "window: ok"
