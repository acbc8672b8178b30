# The probe build with the virtual mouse behind the HID socket (testing/hid-socket): the real
# front end in the real window finds, configures and updates it, its descriptors padded with a
# zero byte as some firmware sends them.
#  1. No grant yet: the home page lists nothing, requestDevice without a gesture is refused, and
#     "add device" pressed on the keyboard opens the chooser (answered "first"); the mouse shows
#     as one card, both its interfaces granted. The grant is written to the per-user data folder.
#  2. Next launch: the card is there at once; opening it reaches the device page; a DPI typed
#     into the DPI page arrives at the mouse as the exact 0x0F frame; unplugging returns to an
#     empty home page and plugging back brings the mouse back; a firmware update through the
#     report-id-11 interface writes the test image into the mouse's flash, and the mouse's
#     restart takes the page home and back.
#  3. A second window and a damaged grants file: the second window's page has no navigator.hid
#     and its direct calls are refused; the damaged file is kept aside and nothing is granted.
#     The native chooser on the keyboard, in the page's language: a mouse plugged in and out
#     while it is open comes and goes in its list; Escape grants nothing, Enter grants the mouse;
#     the page's objects give the standard errors, and forget revokes the grant.
#  4. The standard's table in the real window, over raw interfaces of descriptors.json: the
#     order of requestDevice's checks, filters as Web IDL converts them and exclusion filters,
#     the objects' shapes and event constructors, report ids, abort by close and forget, a
#     forgotten device's errors and its new grant, reports listed on every collection with
#     their items, items before the first report id, feature round trips and an input report.
source "$(dirname "$0")/lib.sh"

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
IMAGE="$ROOT/tests/e2e/fixtures/firmware-test.bin"
GRANTS="$XDG_DATA_HOME/com.quillon.VORNAX08TVK/hid-grants.json"
export VORNAX08_HID_SOCKET="$WORK/hid.sock"
CTL="$WORK/ctl.sock"

ctl() { node "$ROOT/testing/hid-socket/ctl.mjs" "$CTL" "$@"; }
server_up() { ctl host >/dev/null; }
host_connected() { [[ $(ctl host) == true ]]; }
# frames_of CMD: the mouse's received frames of one command as a JSON list of hex strings.
frames_of() { ctl frames "$1"; }
has_frames() { [[ $(frames_of "$1") != '[]' ]]; }
# page_report NAME KIND: the last page report of that kind in NAME's output as JSON, or nothing.
page_report() {
  grep -F 'probe: page {' "$WORK/$1.out" | node -e '
    const lines = require("fs").readFileSync(0, "utf8").split("\n").filter(Boolean);
    const found = lines.map((l) => JSON.parse(l.slice("probe: page ".length))).filter((r) => r.kind === process.argv[1]);
    if (found.length) console.log(JSON.stringify(found.at(-1)));' "$2"
}
has_report() { [[ -n $(page_report "$1" "$2") ]]; }
# holds NAME KIND EXPR: NAME's last report of KIND exists and the JavaScript EXPR holds for it (r).
holds() {
  local r
  r=$(page_report "$1" "$2")
  [[ -n $r ]] && node -e 'const r = JSON.parse(process.argv[1]); process.exit(eval(process.argv[2]) ? 0 : 1)' "$r" "$3"
}

# The virtual mouse: a wired R5 at firmware 0.9.9 with its update channel on an interface of
# its own (report id 11), answering within a millisecond and restarting soon after a good update.
# Its descriptors end in a padding zero byte, as some firmware sends them: the host takes them as
# the kernel does, with a notice.
start vm node "$ROOT/testing/hid-socket/run.mjs" --socket "$VORNAX08_HID_SOCKET" --control "$CTL" --pad \
  --room '{"mice":[{"preset":"wired","replyDelayMs":1,"state":{"version":"0.9.9"},"endpoints":[{"kind":"update-channel","options":{"restartAfterMs":300}}]}]}'
wait_until 120 server_up || fail "the virtual mouse's server did not start"

# Shared by the page scripts: reports, a bounded wait on a condition, the home page's state.
cat >"$WORK/common.js" <<'JS'
const report = (m) => window.webkit.messageHandlers.probe.postMessage(m);
const settle = async (p) => { try { return { ok: await p }; } catch (e) { return { err: `${e && e.name}: ${e && e.message}` }; } };
const until = async (cond, ms = 90000) => {
  for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
    const v = cond();
    if (v) return v;
  }
  return null;
};
const q = (s) => document.querySelector(s);
const cards = () => document.querySelectorAll('[data-testid="device-card"]').length;
// The home page has finished its scan: the add-device button is enabled again.
const homeSettled = () => { const add = q('[data-testid="add-device"]'); return !!q('[data-testid="home-page"]') && !!add && !add.disabled; };
// Each launch's script keeps its progress across the page's reloads under a key of its own.
const stage = () => sessionStorage.getItem('probe-stage-' + LAUNCH) || 'start';
const setStage = (s) => sessionStorage.setItem('probe-stage-' + LAUNCH, s);
// Keeps the add-device button focused (for the keyboard) until a card shows: a rescan disables
// the button for a moment, which takes its focus, so it is given back each time.
const addButton = () => q('[data-testid="add-device"]');
const keepAddFocused = () => {
  if (cards() > 0) return;
  const add = addButton();
  if (add && !add.disabled && document.activeElement !== add) add.focus();
  setTimeout(keepAddFocused, 50);
};
JS

# ---------------------------------------------------------------- 1: the chooser grants
{ echo "const LAUNCH = 'first';"; cat "$WORK/common.js" -; } >"$WORK/first.js" <<'JS'
(async () => {
  if (!(await until(homeSettled))) return report({ kind: 'home-timeout' });
  report({ kind: 'home', cards: cards(), hid: typeof navigator.hid });
  if (stage() === 'start') await offerGesture();
  if (!(await until(() => cards() === 1))) return report({ kind: 'grant-timeout', cards: cards() });
  const devices = await navigator.hid.getDevices();
  report({ kind: 'granted', cards: cards(), interfaces: devices.map((d) => d.collections.map((c) => c.usagePage.toString(16)).join('+')) });
})();
async function offerGesture() {
  setStage('granting');
  report({ kind: 'no-gesture', result: await settle(navigator.hid.requestDevice({ filters: [] })) });
  // A frame of another (opaque) origin: it never gets to run a script in this web view.
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.srcdoc = '<script>parent.postMessage({ frameHid: typeof navigator.hid }, "*")<\/script>';
  window.addEventListener('message', (e) => report({ kind: 'frame', data: e.data }));
  document.body.appendChild(frame);
  keepAddFocused();
  report({ kind: 'add-focused', focused: document.activeElement === addButton() });
}
JS
export VORNAX08_PROBE_SCRIPT="$WORK/first.js" VORNAX08_PROBE_CHOOSER=first
start first "$VORNAX08_PROBE_BIN"
app=$LAST_PID
wait_until 90 host_connected || fail "the host did not connect to the HID socket"
wait_until 90 has_report first add-focused || fail "the home page did not settle"
holds first home 'r.cards === 0 && r.hid === "object"' || fail "an ungranted mouse was listed, or no navigator.hid: $(page_report first home)"
holds first no-gesture 'r.result.err.startsWith("SecurityError: ") && r.result.err.includes("user gesture")' ||
  fail "requestDevice without a gesture was not refused: $(page_report first no-gesture)"
grep -qF 'probe: hid-chooser' "$WORK/first.out" && fail "a chooser opened without a gesture"
wait_until 30 has_visible_main_window || fail "no main window"
win=$(visible_main_window)
# The user's key press on the focused "add device" button is the gesture. A press that came
# while a rescan had the button disabled did nothing; press again then.
chooser_shown() { has_line first 'probe: hid-chooser'; }
for press in 1 2 3 4 5; do
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key Return
  wait_until 15 chooser_shown && break
done
wait_until 30 has_line first 'probe: hid-chooser 1 [R5 Wired a8a4:2255]' || fail "the chooser did not list the mouse once"
wait_until 60 has_report first granted || fail "the chosen mouse did not show as a card"
holds first granted 'r.cards === 1 && r.interfaces.join() === "1+ff01,ff06"' ||
  fail "one card, and both interfaces of the mouse granted: $(page_report first granted)"
has_report first frame && fail "a frame of another origin ran a script"
[[ -s $GRANTS ]] && grep -qF '"vendorId": 43172' "$GRANTS" || fail "the grant was not stored in $GRANTS"
grep -qE '^hid: interface d1 \(R5 Wired\): skipped reserved main item 0x00 at byte [0-9]+$' "$WORK/first.err" ||
  fail "no notice of the padded descriptor: $(cat "$WORK/first.err")"
kill -- "-$app"
wait_exit "$app" 30

# ---------------------------------------------------------------- 2: configure and update
{
  echo "const LAUNCH = 'second';"
  echo "const IMAGE_B64 = '$(base64 -w0 "$IMAGE")';"
  cat "$WORK/common.js" -
} >"$WORK/second.js" <<'JS'
// The firmware image the page asks for: the test image (the product carries none).
const image = Uint8Array.from(atob(IMAGE_B64), (c) => c.charCodeAt(0));
const pageFetch = window.fetch.bind(window);
window.fetch = (input, init) => (/(^|\/)firmware\/[^/]*\.bin$/.test(String((input && input.url) || input))
  ? Promise.resolve(new Response(image, { status: 200, headers: { 'content-type': 'application/octet-stream' } }))
  : pageFetch(input, init));
const tabs = () => document.querySelectorAll('.configurator-tab');
// The update's result notices, in the two languages the page may start in.
const UPDATE_DONE = ['Firmware upgrade successful!', '¡Actualización de firmware exitosa!'];
const UPDATE_FAILED = ['Firmware upgrade failed, please try again', 'Error en la actualización del firmware, por favor inténtalo de nuevo'];
// The update's own failure lines, for the test's failure message.
for (const level of ['log', 'warn', 'error']) {
  const pass = console[level].bind(console);
  console[level] = (...args) => {
    const text = args.map(String).join(' ');
    if (level !== 'log' || text.startsWith('[ERROR]')) report({ kind: 'console', level, text: text.slice(0, 300) });
    pass(...args);
  };
}
const frames = (n) => new Promise((r) => { const step = (k) => (k ? requestAnimationFrame(() => step(k - 1)) : r()); step(n); });
// The connect has read the mouse's configuration once its reply (AA 0E) has come in.
let configRead = false;
navigator.hid.getDevices().then((list) => list.forEach((d) => d.addEventListener('inputreport', (e) => {
  if (e.data.byteLength > 1 && e.data.getUint8(0) === 0xaa && e.data.getUint8(1) === 0x0e) configRead = true;
})));
// The device page, from the home page's card when the home page is shown.
const toDevicePage = () => until(() => {
  if (q('[data-testid="device-page"]') && tabs().length === 4) return true;
  if (homeSettled() && cards() > 0) q('[data-testid="device-card"]').click();
  return false;
});
const openCard = async (next) => {
  if (!(await until(() => homeSettled() && cards() > 0))) return report({ kind: 'card-timeout', stage: stage() });
  report({ kind: 'home', stage: stage(), cards: cards() });
  setStage(next);
  q('[data-testid="device-card"]').click();
};
(async () => {
  if (stage() === 'start') await openCard('dpi');
  if (stage() === 'dpi') {
    if (!(await until(() => q('[data-testid="device-page"]') && tabs().length === 4))) return report({ kind: 'device-timeout' });
    report({ kind: 'device-page' });
    tabs()[1].click();
    if (!(await until(() => configRead))) return report({ kind: 'config-timeout' });
    await frames(3);
    const box = await until(() => q('[data-tab="mousedpi"] input[aria-label$=" value"]:not([readonly])'));
    if (!box) return report({ kind: 'dpi-timeout' });
    setStage('unplug');
    // The box keeps the focus, with its text selected, until the typed value is in.
    const hold = () => {
      if (box.value === '1650') return;
      if (document.activeElement !== box) {
        box.focus();
        box.select();
      }
      setTimeout(hold, 50);
    };
    box.focus();
    box.select();
    hold();
    report({ kind: 'dpi-ready', level: box.getAttribute('aria-label'), value: box.value });
    if (!(await until(() => box.value === '1650'))) return report({ kind: 'dpi-typed-timeout', value: box.value });
    report({ kind: 'dpi-done' });
  }
  if (stage() === 'unplug') {
    if (!(await until(() => homeSettled() && q('[data-testid="home-page"]')))) return report({ kind: 'unplug-timeout' });
    setStage('replug');
    report({ kind: 'home-after-unplug', cards: cards() });
  }
  if (stage() === 'replug') {
    // The page reloads on the plug; at the device page's address it connects the mouse again.
    const where = await until(() => (q('[data-testid="device-page"]') && 'device') || (homeSettled() && cards() > 0 && 'home'));
    if (!where) return report({ kind: 'replug-timeout' });
    setStage('firmware');
    report({ kind: 'after-plug', page: where, cards: cards() });
  }
  if (stage() === 'firmware') {
    if (!(await toDevicePage())) return report({ kind: 'device-timeout' });
    if (!(await until(() => configRead))) return report({ kind: 'config-timeout' });
    await frames(3);
    tabs()[3].click();
    const upgrade = await until(() => {
      const b = q('[data-tab="mousesetting"] [data-row="mouseVersion"] [data-part="button"]');
      return b && !b.disabled && b;
    });
    if (!upgrade) return report({ kind: 'upgrade-timeout' });
    // Under Xvfb every frame is drawn in software and sent through the X server; the progress
    // bar's endless stripes would keep the host's main loop waiting on it. The update does not
    // need them, so they stand still here.
    const still = document.createElement('style');
    still.textContent = '*, *::before, *::after { animation: none !important; transition: none !important; }';
    document.head.appendChild(still);
    upgrade.click();
    setStage('updated');
    // On a busy machine a reply can miss the update's short reply windows and the update fails;
    // a user would try again, and so does this script, a few times.
    const confirmButton = () => q('[data-testid="firmware-dialog"] button[data-autofocus]');
    const shown = (texts) => texts.some((t) => document.body.textContent.includes(t));
    for (let attempt = 1; attempt <= 8; attempt++) {
      const confirm = await until(confirmButton);
      if (!confirm) return report({ kind: 'confirm-timeout' });
      confirm.click();
      report({ kind: 'update-started', attempt });
      const result = await until(() => (shown(UPDATE_FAILED) && 'failed') || (shown(UPDATE_DONE) && 'done'), 120000);
      report({ kind: 'update-result', attempt, result });
      if (result !== 'failed') break;
      if (!(await until(() => !shown(UPDATE_FAILED)))) return;
    }
  }
  if (stage() === 'updated') {
    // The mouse restarts after the update: it leaves and comes back. Every view the page
    // shows from here on is reported, in every document, for the test to read in order.
    let last = '';
    for (;;) {
      const page = q('[data-testid="device-page"]') ? 'device' : homeSettled() ? 'home' : '';
      const view = page && `${page}:${cards()}`;
      if (view && view !== last) report({ kind: 'view', page, cards: cards() });
      last = view || last;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
})();
JS
export VORNAX08_PROBE_SCRIPT="$WORK/second.js"
unset VORNAX08_PROBE_CHOOSER
expected_frame=$(ctl configFrame '{"dpi2_value":1650}')
start second "$VORNAX08_PROBE_BIN"
app=$LAST_PID
wait_until 90 has_report second home || fail "the home page did not settle at the next launch"
holds second home 'r.stage === "start" && r.cards === 1' || fail "the granted mouse did not show as one card: $(page_report second home)"
wait_until 60 has_report second device-page || fail "opening the card did not reach the device page"
wait_until 60 has_report second dpi-ready || fail "the DPI page did not offer its selected level"
holds second dpi-ready 'r.level === "DPI 2 value"' || fail "expected level 2 selected: $(page_report second dpi-ready)"
wait_until 30 has_visible_main_window || fail "no main window"
win=$(visible_main_window)
for attempt in 1 2 3; do
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key ctrl+a
  xdotool type --delay 60 1625
  xdotool key Return
  wait_until 15 has_report second dpi-done && break
done
has_report second dpi-done || fail "the DPI box did not take the typed value"
last_frame() { frames_of 15 | node -e 'const l = JSON.parse(require("fs").readFileSync(0, "utf8")); console.log(JSON.stringify(l.at(-1) ?? null))'; }
frame_is_expected() { [[ $(last_frame) == "$expected_frame" ]]; }
wait_until 30 frame_is_expected || fail "the 0x0F frame the mouse got: $(last_frame), expected $expected_frame"
[[ $(ctl problems) == '[]' ]] || fail "the mouse found problems: $(ctl problems)"

ctl unplug >/dev/null
wait_until 90 holds second home-after-unplug 'r.cards === 0' || fail "unplugging did not return to an empty home page"
ctl plug >/dev/null
wait_until 120 has_report second after-plug || fail "plugging back did not bring the mouse back to the page"
wait_until 120 has_report second update-started || fail "the firmware update did not start"
wait_until 600 holds second update-result 'r.result === "done" || r.attempt === 8' ||
  fail "the firmware update did not end: $(grep -F '"update-' "$WORK/second.out")"
holds second update-result 'r.result === "done"' || fail "the firmware update failed: $(grep -F '"update-' "$WORK/second.out")"
size=$(stat -c %s "$IMAGE")
flash_written() { ctl flash "$size" | grep -qF '"ok":true'; }
wait_until 120 flash_written ||
  fail "the update did not finish: $(ctl flash "$size" | node -e 'const f = JSON.parse(require("fs").readFileSync(0, "utf8")); delete f.hex; console.log(JSON.stringify(f))')"
flash=$(ctl flash "$size")
[[ $(node -e 'console.log(JSON.parse(process.argv[1]).hex)' "$flash") == $(od -An -v -tx1 "$IMAGE" | tr -d ' \n') ]] ||
  fail "the flash does not hold the test image"
grep -qF '"cutShort":0' <<<"$flash" || fail "blocks were cut short: $flash"
# After the update the page went home (the mouse left: only an unplug takes the device page
# home) and then had the mouse again. A mouse that restarts quickly is back before the home
# page has scanned, so that page may show it at once.
views_after_update() {
  grep -F 'probe: page {' "$WORK/second.out" | node -e '
    const all = require("fs").readFileSync(0, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l.slice(12)));
    const views = all.slice(all.findIndex((r) => r.kind === "update-result" && r.result === "done")).filter((r) => r.kind === "view");
    const gone = views.findIndex((v) => v.page === "home");
    process.exit(gone >= 0 && views.slice(gone).some((v) => v.page === "device" || v.cards === 1) ? 0 : 1);'
}
wait_until 120 views_after_update || fail "the restarted mouse did not leave and come back: $(grep -F '"view"' "$WORK/second.out")"
[[ $(ctl problems) == '[]' ]] || fail "the mouse found problems: $(ctl problems)"
! grep -v ': skipped reserved main item 0x00 at byte ' "$WORK/second.err" | grep -q . || fail "the host wrote to stderr: $(cat "$WORK/second.err")"
kill -- "-$app"
wait_exit "$app" 30

# ---------------------------------------------------------------- 3: other windows, damaged file
# and the native chooser, on the keyboard: Escape cancels, Enter connects the listed mouse.
{ echo "const LAUNCH = 'third';"; cat "$WORK/common.js" -; } >"$WORK/third.js" <<'JS'
(async () => {
  await until(() => q('[data-testid="home-page"]'));
  // WebHID's commands travel only on navigator.hid's own lane: not through the page's invoke, and
  // in a window without navigator.hid the lane is refused by the host.
  const direct = await window.__APP_HOST_INTERNALS__.invoke('webhid|get_devices', {}).then(() => 'resolved', (e) => String(e));
  const lane = window.__APP_HOST_INTERNALS__.takeHidLane();
  const viaLane = lane ? await settle(lane.call('webhid|get_devices', {})) : null;
  const kind = typeof navigator.hid === 'undefined' ? 'second-window' : 'main-window';
  const devices = navigator.hid ? (await navigator.hid.getDevices()).length : null;
  report({ kind, hid: typeof navigator.hid, HIDDevice: typeof window.HIDDevice, direct, viaLane, devices, lang: document.documentElement.lang });
  if (kind !== 'main-window' || !(await until(homeSettled))) return;
  keepAddFocused();
  report({ kind: 'add-focused' });
  let go = false;
  window.addEventListener('keydown', (e) => { if (e.key === 'F9') go = true; }, true);
  if (!(await until(() => cards() === 1, 180000))) return;
  report({ kind: 'granted', cards: cards() });
  // The test looks at the stored grant first, then presses F9 for what follows.
  if (!(await until(() => go))) return report({ kind: 'no-go' });
  // The page's own view of the standard objects and errors, and forget.
  const list = await navigator.hid.getDevices();
  const vendor = list.find((d) => d.collections.some((c) => c.usagePage === 0xff01));
  const update = list.find((d) => d.collections.some((c) => c.usagePage === 0xff06));
  const name = (r) => (r.err || 'ok').split(':')[0];
  const out = { kind: 'api', count: list.length, same: (await navigator.hid.getDevices()).includes(vendor) };
  out.closedSend = name(await settle(update.sendReport(11, new Uint8Array(63))));
  if (!vendor.opened) await vendor.open();
  out.reopen = name(await settle(vendor.open()));
  out.oversized = name(await settle(vendor.sendReport(0, new Uint8Array(65))));
  out.badId = name(await settle(vendor.sendReport(256, new Uint8Array(1))));
  // Without the user's input the gesture is checked first, whatever the filters.
  out.badFilter = name(await settle(navigator.hid.requestDevice({ filters: [{ usage: 1 }] })));
  out.feature = name(await settle(vendor.receiveFeatureReport(1)));
  out.forget = name(await settle(vendor.forget()));
  out.after = (await navigator.hid.getDevices()).length;
  out.goneSend = name(await settle(update.sendReport(11, new Uint8Array(63))));
  out.opened = [vendor.opened, update.opened];
  report(out);
})();
JS
printf '{"version":1,"grants":[{"origin":' >"$GRANTS"
export VORNAX08_PROBE_SCRIPT="$WORK/third.js" VORNAX08_PROBE_SECOND_WINDOW=1
start third "$VORNAX08_PROBE_BIN"
app=$LAST_PID
wait_until 90 has_report third second-window || fail "the second window did not report"
wait_until 90 has_report third main-window || fail "the main window did not report"
holds third second-window 'r.hid === "undefined" && r.HIDDevice === "undefined" && r.direct === "command webhid|get_devices not allowed outside navigator.hid" && r.viaLane.err === "SecurityError: WebHID is available only in the window \"main\"."' ||
  fail "the second window has navigator.hid or its call was not refused: $(page_report third second-window)"
holds third main-window 'r.hid === "object" && r.devices === 0 && r.viaLane === null && r.direct.startsWith("command webhid|")' ||
  fail "the damaged grants file should leave nothing granted: $(page_report third main-window)"
[[ -s $GRANTS.corrupt ]] || fail "the damaged grants file was not kept aside"
grep -qF "hid: the device permissions file $GRANTS is damaged (not valid JSON); it was kept as $GRANTS.corrupt" "$WORK/third.err" ||
  fail "no notice of the damaged grants file: $(cat "$WORK/third.err")"

# The chooser speaks the page's language (the host learns it with the tray's).
case $(page_report third main-window | node -e 'console.log(JSON.parse(require("fs").readFileSync(0, "utf8")).lang)') in
  es*) CHOOSER_TITLE='Conectar un dispositivo' ;;
  en*) CHOOSER_TITLE='Connect a device' ;;
  *) fail "the page started in a language this test does not know: $(page_report third main-window)" ;;
esac
chooser_window() { xdotool search --onlyvisible --name "^$CHOOSER_TITLE\$" | head -1; }
has_chooser() { [[ -n $(chooser_window) ]]; }
no_chooser() { [[ -z $(chooser_window) ]]; }
# open_chooser: the key press on "add device" that opens the native chooser (pressed again
# when a rescan had the button disabled at that moment).
open_chooser() {
  local press
  for press in 1 2 3 4 5; do
    xdotool windowfocus --sync "$(visible_main_window)" 2>/dev/null || true
    xdotool key Return
    wait_until 15 has_chooser && return 0
  done
  return 1
}
# chooser_key KEY: the key in the chooser, which then closes.
chooser_key() {
  xdotool windowfocus --sync "$(chooser_window)" 2>/dev/null || true
  xdotool key "$1"
  wait_until 15 no_chooser
}
wait_until 60 has_report third add-focused || fail "the main window's home page did not settle"
chooser_lines() { grep -c "probe: hid-chooser $1" "$WORK/third.out" || true; }
open_chooser || fail "the native chooser did not open in the page's language ($CHOOSER_TITLE)"
wait_until 15 has_line third 'probe: hid-chooser 1 [R5 Wired a8a4:2255]' || fail "the native chooser did not list the mouse"
# A mouse plugged in while the chooser is open joins its list, and leaves it when unplugged.
late=$(ctl attachRaw '{"descriptor":"r5-command","vendorId":4617,"productId":9,"productName":"Late Mouse","numbered":false,"physical":"p-late"}' | tr -d '"')
wait_until 15 has_line third 'probe: hid-chooser 2 [R5 Wired a8a4:2255] [Late Mouse 1209:0009]' || fail "the open chooser did not list a mouse plugged in"
ctl detachRaw "\"$late\"" >/dev/null
listed_again() { (($(chooser_lines '1 \[R5 Wired') >= 2)); }
wait_until 15 listed_again || fail "the open chooser kept an unplugged mouse: $(grep -F 'probe: hid-chooser' "$WORK/third.out")"
chooser_key Escape || fail "Escape did not close the chooser"
has_report third granted && fail "a cancelled chooser granted the mouse"
[[ ! -s $GRANTS ]] || fail "a cancelled chooser wrote grants: $(cat "$GRANTS")"
open_chooser || fail "the native chooser did not open again"
chooser_key Return || fail "Enter did not connect the chosen mouse"
wait_until 60 has_report third granted || fail "the mouse chosen in the native chooser did not show as a card"
grep -qF '"vendorId": 43172' "$GRANTS" || fail "the native chooser's grant was not stored"
api_reported() {
  xdotool windowfocus --sync "$(visible_main_window)" 2>/dev/null || true
  xdotool key F9
  wait_until 10 has_report third api
}
wait_until 60 api_reported || fail "the page's API checks did not report"
# The vendor interface numbers no reports: a feature read of id 1 is a TypeError; after forget
# the update interface is not open any more (InvalidStateError).
holds third api '[r.count, r.same, r.closedSend, r.reopen, r.oversized, r.badId, r.badFilter, r.feature, r.forget, r.after, r.goneSend, ...r.opened].join() ===
  "2,true,InvalidStateError,InvalidStateError,NotAllowedError,TypeError,SecurityError,TypeError,ok,0,InvalidStateError,false,false"' ||
  fail "the page's WebHID objects: $(page_report third api)"
grep -qF '"grants": []' "$GRANTS" || fail "forget left the grant stored: $(cat "$GRANTS")"
kill -- "-$app"
wait_exit "$app" 30

# ---------------------------------------------------------------- 4: the standard's cases
# Raw interfaces of descriptors.json beside the mouse (vendor 0x1209): an excluded one, one whose
# feature reads never answer, a mouse whose reports sit in a nested collection, and a numbered
# device with items before its first report id and a padding zero byte. The page answers the
# standard's table through navigator.hid; each F8 the test presses is one user input, and each
# request with it one chooser (answered with its first row).
for raw in '{"descriptor":"vendor-feature","vendorId":4617,"productId":1,"productName":"Excluded","numbered":false}' \
  '{"descriptor":"vendor-feature","vendorId":4617,"productId":2,"productName":"Held","numbered":false,"holdFeatures":true}' \
  '{"descriptor":"nested-mouse","vendorId":4617,"productId":3,"productName":"Nested","numbered":true}' \
  '{"descriptor":"items-first","vendorId":4617,"productId":4,"productName":"Items first","numbered":true}'; do
  RAW+=("$(ctl attachRaw "$raw" | tr -d '"')")
done
{ echo "const LAUNCH = 'fourth';"; cat "$WORK/common.js" -; } >"$WORK/fourth.js" <<'JS'
const name = (r) => (r.err || 'ok').split(':')[0];
const out = {};
const rows = [];
// A row of the table: what the page got, and what the standard says.
const row = (what, got, want) => rows.push({ what, got: String(got), want: String(want) });
const rejects = async (what, p, want) => {
  row(what + ' returns a promise', p instanceof Promise, true);
  row(what, name(await settle(p)), want);
};
const tag = (o) => Object.prototype.toString.call(o);
const accessor = (proto, key) => { const d = Object.getOwnPropertyDescriptor(proto, key); return !!d && !!d.get && d.enumerable; };
const method = (proto, key) => { const d = Object.getOwnPropertyDescriptor(proto, key); return !!d && typeof d.value === 'function' && d.enumerable; };
let step = 0;
const steps = [];
window.addEventListener('keydown', (e) => { if (e.key === 'F8' && steps[step]) steps[step++](); }, true);
const vendor = 0x1209;
const granted = {};
// Each step runs inside the key's handler: its requests are made while the input is handled.
steps.push(() => {
  const bad = [
    ['no options', () => navigator.hid.requestDevice()],
    ['filters missing', () => navigator.hid.requestDevice({})],
    ['filters not a sequence', () => navigator.hid.requestDevice({ filters: 5 })],
    ['a Symbol member', () => navigator.hid.requestDevice({ filters: [{ vendorId: Symbol('x') }] })],
    ['a BigInt member', () => navigator.hid.requestDevice({ filters: [{ usagePage: 1n }] })],
    ['an empty filter', () => navigator.hid.requestDevice({ filters: [{}] })],
    ['productId without vendorId', () => navigator.hid.requestDevice({ filters: [{ productId: 1 }] })],
    ['usage without usagePage', () => navigator.hid.requestDevice({ filters: [{ usage: 1 }] })],
    ['empty exclusionFilters', () => navigator.hid.requestDevice({ filters: [], exclusionFilters: [] })],
    ['an empty exclusion filter', () => navigator.hid.requestDevice({ filters: [], exclusionFilters: [{}] })],
  ].map(([what, f]) => { let p; try { p = f(); } catch (e) { p = 'threw ' + e.name; } return [what, p]; });
  // Members wrap as Web IDL converts them (0xFF00 + 2^16 is 0xFF00); the excluded device is not
  // offered, so the first row is the held one. The invalid requests above left the input usable.
  granted.held = navigator.hid.requestDevice({ filters: [{ vendorId: vendor, usagePage: 0xff00 + 65536 }], exclusionFilters: [{ vendorId: vendor, productId: 1 }] });
  (async () => { for (const [what, p] of bad) await rejects(what, p, 'TypeError'); report({ kind: 'step', step: 1 }); })();
});
steps.push(() => { granted.nested = navigator.hid.requestDevice({ filters: [{ vendorId: vendor, productId: 3 }] }); report({ kind: 'step', step: 2 }); });
steps.push(() => { granted.items = navigator.hid.requestDevice({ filters: [{ vendorId: vendor, productId: 4 }] }); report({ kind: 'step', step: 3 }); });
steps.push(() => { granted.again = navigator.hid.requestDevice({ filters: [{ vendorId: vendor, productId: 2 }] }); report({ kind: 'step', step: 4 }); });
(async () => {
  await until(() => q('[data-testid="home-page"]'));
  await rejects('no user input, an empty filter', navigator.hid.requestDevice({ filters: [{}] }), 'SecurityError');
  // The objects a page can tell apart.
  const H = HID.prototype, D = HIDDevice.prototype;
  row('tags', [tag(navigator.hid), tag(D), tag(HIDConnectionEvent.prototype), tag(HIDInputReportEvent.prototype)].join(),
    '[object HID],[object HIDDevice],[object HIDConnectionEvent],[object HIDInputReportEvent]');
  row('HID members', ['onconnect', 'ondisconnect'].every((k) => accessor(H, k)) && ['getDevices', 'requestDevice'].every((k) => method(H, k)), true);
  row('HIDDevice members', ['oninputreport', 'opened', 'vendorId', 'productId', 'productName', 'collections'].every((k) => accessor(D, k)) &&
    ['open', 'close', 'forget', 'sendReport', 'sendFeatureReport', 'receiveFeatureReport'].every((k) => method(D, k)), true);
  row('operations as Web IDL names them', [H.requestDevice.name, H.requestDevice.length, D.sendReport.length, D.receiveFeatureReport.length, D.open.length].join(), 'requestDevice,1,2,1,0');
  row('a getter on a wrong object', (() => { try { return Object.getOwnPropertyDescriptor(D, 'opened').get.call({}); } catch (e) { return e.name; } })(), 'TypeError');
  row('navigator.hid has no own state', Reflect.ownKeys(navigator.hid).length, 0);
  row('new HID()', (() => { try { new HID(); return 'made'; } catch (e) { return e.name; } })(), 'TypeError');
  await rejects('getDevices on a wrong this', H.getDevices.call({}), 'TypeError');
  await rejects('requestDevice on a wrong this', H.requestDevice.call(null, { filters: [] }), 'TypeError');
  await rejects('open on a wrong this', D.open.call(navigator.hid), 'TypeError');
  await rejects('forget on a wrong this', D.forget.call({}), 'TypeError');
  // Event handler attributes keep what HTML keeps.
  const listener = { handleEvent() {} };
  navigator.hid.onconnect = listener;
  row('an object handler is kept', navigator.hid.onconnect === listener, true);
  navigator.hid.onconnect = 5;
  row('a number handler is null', navigator.hid.onconnect, null);
  report({ kind: 'listening' });
  if (!(await until(() => step >= 1, 120000))) return report({ kind: 'table-timeout', step });
  let held = (await granted.held)[0];
  row('the excluded device is not granted', held && held.productId, 2);
  report({ kind: 'granted-held' });
  row('a device has no own state', Reflect.ownKeys(held).length, 0);
  row('new HIDConnectionEvent', new HIDConnectionEvent('connect', { device: held }).device === held, true);
  const data = new DataView(new Uint8Array([1, 2]).buffer);
  const ev = new HIDInputReportEvent('inputreport', { device: held, reportId: 257, data });
  row('new HIDInputReportEvent', [ev.device === held, ev.reportId, ev.data === data].join(), 'true,1,true');
  row('HIDInputReportEvent without data', (() => { try { new HIDInputReportEvent('x', { device: held, reportId: 1 }); return 'made'; } catch (e) { return e.name; } })(), 'TypeError');
  row('HIDConnectionEvent without device', (() => { try { new HIDConnectionEvent('x', {}); return 'made'; } catch (e) { return e.name; } })(), 'TypeError');
  // Reports, abort and forget.
  await rejects('sendReport while closed', held.sendReport(0, new Uint8Array(8)), 'InvalidStateError');
  await held.open();
  await rejects('sendReport(1) on an unnumbered device', held.sendReport(1, new Uint8Array(8)), 'TypeError');
  await rejects('sendReport(256)', held.sendReport(256, new Uint8Array(8)), 'TypeError');
  await rejects('sendReport too long', held.sendReport(0, new Uint8Array(9)), 'NotAllowedError');
  await rejects('receiveFeatureReport(2) on an unnumbered device', held.receiveFeatureReport(2), 'TypeError');
  const pending = held.receiveFeatureReport(0);
  await held.close();
  row('close() aborts a feature read', name(await settle(pending)), 'AbortError');
  await held.open();
  const pending2 = held.receiveFeatureReport(0);
  await held.forget();
  row('forget() aborts a feature read', name(await settle(pending2)), 'AbortError');
  await rejects('open() after forget', held.open(), 'InvalidStateError');
  await rejects('close() after forget', held.close(), 'InvalidStateError');
  row('getDevices() after forget', (await navigator.hid.getDevices()).includes(held), false);
  report({ kind: 'forgot' });
  // A mouse whose reports sit in a nested collection: every collection lists them, with items.
  if (!(await until(() => step >= 2, 120000))) return report({ kind: 'table-timeout', step });
  const nested = (await granted.nested)[0];
  const top = nested.collections[0], inner = top.children[0];
  const items = (r) => r.items.map((i) => [i.reportSize, i.reportCount, i.isConstant, i.isAbsolute, i.isRange ? i.usageMinimum + '-' + i.usageMaximum : (i.usages || []).join('+')].join('/')).join(' ');
  row('nested: the top collection', [top.usagePage, top.usage, top.type, top.inputReports.map((r) => r.reportId), top.featureReports.map((r) => r.reportId)].join(), '1,2,1,1,2');
  row('nested: input items', items(top.inputReports[0]), '1/3/false/true/589825-589827 5/1/true/true/ 8/2/false/false/65584+65585');
  row('nested: the child lists them too', [inner.type, items(inner.inputReports[0]) === items(top.inputReports[0]), inner.inputReports[0].items[0] === top.inputReports[0].items[0]].join(), '0,true,true');
  row('nested: feature item', items(top.featureReports[0]), '8/4/false/true/' + 0xff000001);
  await nested.open();
  await nested.sendFeatureReport(2, new Uint8Array([1, 2, 3, 4]));
  const back = await nested.receiveFeatureReport(2);
  row('nested: feature round trip keeps the id byte', Array.from(new Uint8Array(back.buffer)).join(), '2,1,2,3,4');
  await rejects('nested: sendFeatureReport(0) on a numbered device', nested.sendFeatureReport(0, new Uint8Array(4)), 'TypeError');
  // Items before the first report id are report 0 of a numbered device.
  if (!(await until(() => step >= 3, 120000))) return report({ kind: 'table-timeout', step });
  const first = (await granted.items)[0];
  const c = first.collections[0];
  row('items first: reports', [c.inputReports.map((r) => r.reportId), c.outputReports.map((r) => r.reportId), c.featureReports.map((r) => r.reportId)].join('|'), '0|3|3');
  await first.open();
  await rejects('items first: sendReport(0) on a numbered device', first.sendReport(0, new Uint8Array(4)), 'TypeError');
  await first.sendReport(3, new Uint8Array([9, 8, 7, 6]));
  let input = null;
  first.oninputreport = (e) => { input = [e.constructor.name, e.device === first, e.reportId, Array.from(new Uint8Array(e.data.buffer, e.data.byteOffset, e.data.byteLength)).join('.')].join(); };
  report({ kind: 'items-ready' });
  row('items first: an input report', await until(() => input, 30000), 'HIDInputReportEvent,true,0,1.2.3.4.5.6.7.8');
  // A new grant of the forgotten device gives the same object back, closed.
  if (!(await until(() => step >= 4, 120000))) return report({ kind: 'table-timeout', step });
  const again = (await granted.again)[0];
  row('a new grant after forget', [again === held, again.opened].join(), 'true,false');
  await again.open();
  row('it opens again', again.opened, true);
  const wrong = rows.filter((r) => r.got !== r.want);
  report({ kind: 'table', count: rows.length, wrong });
})().catch((e) => report({ kind: 'table-error', error: String(e && e.stack || e), rows: rows.length }));
JS
export VORNAX08_PROBE_SCRIPT="$WORK/fourth.js" VORNAX08_PROBE_CHOOSER=first
unset VORNAX08_PROBE_SECOND_WINDOW
start fourth "$VORNAX08_PROBE_BIN"
app=$LAST_PID
wait_until 90 has_report fourth listening || fail "the page of the standard's table did not start"
# F8 until the page has taken each step (a press that came while the window had no focus did
# nothing).
press_f8() {
  xdotool windowfocus --sync "$(visible_main_window)" 2>/dev/null || true
  xdotool key F8
}
for n in 1 2 3 4; do
  took_step() { holds fourth step "r.step >= $n"; }
  for press in 1 2 3 4 5 6; do
    has_report fourth table && break 2
    press_f8
    wait_until 10 took_step && break
  done
  took_step || fail "the page did not take step $n: $(grep -F 'probe: page' "$WORK/fourth.out" | tail -3)"
  if ((n == 3)); then
    wait_until 60 has_report fourth items-ready || fail "the items-first device did not get ready: $(grep -F 'probe: page' "$WORK/fourth.out" | tail -3 | cut -c1-2000)"
    ctl rawInput "\"${RAW[3]}\"" '"000102030405060708"' >/dev/null
  fi
done
wait_until 90 has_report fourth table || fail "the standard's table did not end: $(grep -F 'probe: page' "$WORK/fourth.out" | tail -3)"
holds fourth table 'r.wrong.length === 0 && r.count > 40' || fail "rows of the standard answered otherwise: $(page_report fourth table)"
echo "hid: $(page_report fourth table | node -e 'console.log(JSON.parse(require("fs").readFileSync(0, "utf8")).count)') rows of the standard's table answered as it says"
[[ $(ctl rawOutputs "\"${RAW[3]}\"") == '["0309080706"]' ]] || fail "the output report on the wire: $(ctl rawOutputs "\"${RAW[3]}\"")"
kill -- "-$app"
wait_exit "$app" 30

echo "hid: ok"
