#!/usr/bin/env bash
# WebHID round trip in the host: 1000 commands page -> host -> socket -> virtual mouse -> page,
# each a 64-byte output report answered by one input report, against the virtual mouse's own
# reply time measured in the same run where the mouse runs (from the output's arrival to the
# reply leaving). Then the same in Chromium with the virtual mouse's in-page door
# (bench/hid-chromium-bench.mjs). Prints the figures.
#   bench/host/hid_bench.sh [build-dir] [commands]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
COMMANDS=${2:-1000}
REPLY_DELAY_MS=1
if [[ -z ${VORNAX_BENCH_INNER:-} ]]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- env VORNAX_BENCH_INNER=1 bash "$0" "$BUILD" "$COMMANDS" \
    2> >(grep -vE '^(dbus-daemon\[|SpiRegistry daemon)' >&2)
  exec node "$ROOT/bench/hid-chromium-bench.mjs" "$COMMANDS" "$REPLY_DELAY_MS"
fi

WORK=$(mktemp -d)
chmod 700 "$WORK"
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK" 2>/dev/null || true
}
trap cleanup EXIT
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" NO_AT_BRIDGE=1
export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME/com.quillon.VORNAX08TVK" && chmod 700 "$XDG_RUNTIME_DIR"
# The mouse is permitted from the start, as after an earlier choice.
cat >"$XDG_DATA_HOME/com.quillon.VORNAX08TVK/hid-grants.json" <<'JSON'
{"version":1,"grants":[{"origin":"vornax://localhost","vendorId":43172,"productId":8789,"serial":"","productName":"R5 Wired"}]}
JSON

setsid node "$ROOT/testing/hid-socket/run.mjs" --socket "$WORK/hid.sock" --control "$WORK/ctl.sock" \
  --room "{\"mice\":[{\"preset\":\"wired\",\"replyDelayMs\":$REPLY_DELAY_MS}]}" >"$WORK/vm.out" 2>&1 &
PIDS+=($!)
ctl() { node "$ROOT/testing/hid-socket/ctl.mjs" "$WORK/ctl.sock" "$@"; }
until ctl host >/dev/null 2>&1; do sleep 0.1; done

# The start page hands over to a static page of the app's origin, where the front end does not
# run and nothing else uses the mouse; there the page sends the commands one after another.
cat >"$WORK/bench.js" <<JS
const report = (m) => window.webkit.messageHandlers.probe.postMessage(m);
(async () => {
  if (!location.pathname.endsWith('/404.html')) return void (location.href = '/404.html');
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  let device;
  for (let i = 0; i < 600 && !device; i++) {
    device = (await navigator.hid.getDevices()).find((d) => d.collections.some((c) => c.usagePage === 0xff01));
    if (!device) await sleep(100);
  }
  if (!device) return report({ error: 'no device' });
  await device.open();
  let answered = null;
  device.addEventListener('inputreport', () => { if (answered) { const a = answered; answered = null; a(); } });
  const frame = new Uint8Array(64);
  frame.set([0x55, 0x0e, 0x01, 0x0b, 0x2e]);
  const once = async () => {
    const reply = new Promise((r) => (answered = r));
    await device.sendReport(0, frame);
    await reply;
  };
  for (let i = 0; i < 50; i++) await once();
  // The web view's own round trip to the host and back: a command the host refuses at once.
  const invoke = [];
  for (let i = 0; i < 300; i++) {
    const t0 = performance.now();
    await window.__APP_HOST_INTERNALS__.invoke('no_such_command', {}).catch(() => undefined);
    invoke.push(performance.now() - t0);
  }
  report({ warm: true, invoke });
  const times = [];
  const start = performance.now();
  for (let i = 0; i < $COMMANDS; i++) {
    const t0 = performance.now();
    await once();
    times.push(performance.now() - t0);
  }
  report({ times, total: performance.now() - start });
})().catch((e) => report({ error: String(e) }));
JS
VORNAX08_HID_SOCKET="$WORK/hid.sock" VORNAX08_PROBE_SCRIPT="$WORK/bench.js" setsid "$BUILD/tests/integration/vornax08-probe" >"$WORK/host.out" 2>"$WORK/host.err" &
PIDS+=($!)
# wait_for TEXT SECONDS: until the host's output holds TEXT; shows what the host said if not.
wait_for() {
  local deadline=$((SECONDS + $2))
  until grep -qF -- "$1" "$WORK/host.out"; do
    if grep -qF '"error"' "$WORK/host.out" || ((SECONDS > deadline)); then
      echo "the bench page did not get to $1" >&2
      cat "$WORK/host.out" "$WORK/host.err" "$WORK/vm.out" >&2
      exit 1
    fi
    sleep 0.1
  done
}
wait_for '"warm":true' 120
wait_for '"times":' 600
ctl replyTimes >"$WORK/own.json"  # the last $COMMANDS are the measured commands'

grep -F '"times":' "$WORK/host.out" | sed 's/^probe: page //' >"$WORK/page.json"
grep -F '"warm":true' "$WORK/host.out" | sed 's/^probe: page //' >"$WORK/invoke.json"

node - "$WORK/page.json" "$WORK/own.json" "$WORK/invoke.json" "$COMMANDS" "$REPLY_DELAY_MS" <<'NODE'
const fs = require('fs');
const [pagePath, ownPath, invokePath, commands, delay] = process.argv.slice(2);
const invoke = JSON.parse(fs.readFileSync(invokePath, 'utf8')).invoke;
const page = JSON.parse(fs.readFileSync(pagePath, 'utf8'));
const own = JSON.parse(fs.readFileSync(ownPath, 'utf8')).slice(-Number(commands));
const stats = (list) => {
  const s = [...list].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { mean: s.reduce((a, b) => a + b, 0) / s.length, median: at(0.5), p95: at(0.95) };
};
// The page's clock ticks in whole milliseconds: the mean comes from the total time instead.
const rtt = { ...stats(page.times), mean: page.total / page.times.length };
const mouse = stats(own);
const f = (v) => v.toFixed(3).padStart(8);
console.log(`WebHID round trip, ${commands} commands of 64 bytes, virtual mouse reply delay ${delay} ms (figures in ms)`);
console.log('                                              mean   median      p95');
console.log(`host: page -> host -> socket -> mouse -> page ${f(rtt.mean)} ${f(rtt.median)} ${f(rtt.p95)}`);
console.log(`  the mouse's own reply time (in its process) ${f(mouse.mean)} ${f(mouse.median)} ${f(mouse.p95)}`);
console.log(`  the host's extra per command                ${f(rtt.mean - mouse.mean)} ${f(rtt.median - mouse.median)}`);
console.log(`  ratio round trip / own reply time           ${f(rtt.mean / mouse.mean)} ${f(rtt.median / mouse.median)}`);
const floor = stats(invoke);
console.log(`  for scale: one invoke round trip, refused   ${f(floor.mean)} ${f(floor.median)} ${f(floor.p95)}`);
console.log(`  (the page's clock counts whole milliseconds: its medians and p95 are coarse)`);
NODE
