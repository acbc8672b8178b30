# The probe build: the page's save dialog returns the chosen path (a long name, not all ASCII), the text write to it lands on
# disk, and the open dialog makes that file readable through the bridge. A path that only looks
# like the granted one (through "..", with a symbolic link on the way) is refused.
source "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/out" "$WORK/elsewhere/sub"
ln -s "$WORK/elsewhere/sub" "$WORK/out/x"
# A long name with characters outside ASCII, as a user's export may have.
name="perfil-señor-ü-$(printf 'x%.0s' $(seq 1 80)).json"
target="$WORK/out/$name"
cat >"$WORK/probe.js" <<'JS'
(async () => {
  const report = (m) => window.webkit.messageHandlers.probe.postMessage(m);
  const settle = async (p) => { try { return { ok: await p }; } catch (e) { return { err: e }; } };
  const host = window.__APP_HOST__;
  const path = await host.dialog.save({ defaultPath: 'profile.json', filters: [{ name: 'JSON', extensions: ['json'] }] });
  const { writeTextFile } = host.fs;  // called unbound, as the front end may do
  const written = await settle(writeTextFile(path, '{"name":"Perfil é"}'));
  // "x" links elsewhere: out/x/../profile.json is elsewhere/profile.json on disk.
  const sneaky = await settle(writeTextFile(path.replace(/[^/]*$/, 'x/../profile.json'), 'not chosen'));
  report({ kind: 'saved', path, written, sneaky });
  const opened = await host.dialog.open({ filters: [{ name: 'JSON', extensions: ['json'] }] });
  const bytes = await settle(host.fs.readFile(opened).then((b) => new TextDecoder().decode(b)));
  report({ kind: 'opened', same: opened === path, bytes });
})();
JS
export VORNAX08_PROBE_SCRIPT="$WORK/probe.js"

dialog_window() { { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; } | head -1; }
has_dialog() { [[ -n $(dialog_window "$1") ]]; }

# choose TITLE PATH: types PATH into the file chooser's location entry and accepts it.
choose() {
  wait_until 60 has_dialog "$1" || fail "no $1 dialog"
  local w
  w=$(dialog_window "$1")
  sleep 1
  xdotool windowfocus --sync "$w" 2>/dev/null || true
  # Paced like a person: the location entry's completion popup misbehaves under bursts of
  # synthetic keys.
  xdotool key ctrl+l
  sleep 0.5
  xdotool key ctrl+a
  sleep 0.3
  xdotool type --delay 40 "$2"
  sleep 0.8
  xdotool key Return
}

# The name's letters outside the keyboard map get keys of their own before the host starts.
# Otherwise xdotool maps a spare key for each such letter as it types it and maps it back, and on
# a loaded machine the toolkit can read the key after it was mapped back: the letter is lost.
mapfile -t spare < <(xmodmap -pke | awk 'NF == 3 && $2 > 8 {print $2}' | head -2)
[[ ${#spare[@]} -eq 2 ]] || fail "no spare keys in the keyboard map"
xmodmap -e "keycode ${spare[0]} = ntilde Ntilde" -e "keycode ${spare[1]} = udiaeresis Udiaeresis"

start probe "$VORNAX08_PROBE_BIN"
choose Save "$target"
wait_until 30 has_line probe '"kind":"saved"' || fail "the save did not report"
saved=$(grep -F '"kind":"saved"' "$WORK/probe.out")
grep -qF "\"path\":\"$target\"" <<<"$saved" || fail "save dialog answered: $saved"
grep -qF '"written":{"ok":null}' <<<"$saved" || fail "text write failed: $saved"
[[ $(cat "$target") == '{"name":"Perfil é"}' ]] || fail "file holds: $(cat "$target")"
grep -qF '"sneaky":{"err":"forbidden path: ' <<<"$saved" || fail "a write through a link and '..' was not refused: $saved"
[[ ! -e $WORK/elsewhere/profile.json ]] || fail "a write through a link and '..' reached the disk"

choose Open "$target"
wait_until 30 has_line probe '"kind":"opened"' || fail "the open did not report"
opened=$(grep -F '"kind":"opened"' "$WORK/probe.out")
grep -qF '"same":true' <<<"$opened" || fail "open dialog answered another path: $opened"
grep -qF '"bytes":{"ok":"{\"name\":\"Perfil é\"}"}' <<<"$opened" || fail "read back: $opened"
# No check of standard error here: GTK's file chooser may log a critical of its own when the
# synthetic keys outrun its completion popup. The other scripts hold the host to a quiet stderr.
echo "dialog: ok"
