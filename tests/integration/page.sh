# The probe build: the start page renders from the embedded table, the bridge and its refusals,
# served content types, and navigation held to the app's own origin.
source "$(dirname "$0")/lib.sh"

cat >"$WORK/probe.js" <<'JS'
(async () => {
  const report = (m) => window.webkit.messageHandlers.probe.postMessage(m);
  const settle = async (p) => { try { return { ok: await p }; } catch (e) { return { err: e }; } };
  const root = document.getElementById('root');
  for (let i = 0; i < 300 && (!root || root.textContent.includes('Loading...')); i++) await new Promise((r) => setTimeout(r, 100));
  const host = window.__APP_HOST__;
  const out = {
    kind: 'report',
    origin: location.origin,
    secure: window.isSecureContext && typeof crypto.randomUUID === 'function',
    rendered: !!root && root.children.length > 0 && !root.textContent.includes('Loading...'),
    members: Object.keys(host || {}).sort().join(','),
    fs: Object.keys((host && host.fs) || {}).sort().join(','),
  };
  out.writeFile = await settle(host.fs.writeFile('/tmp/vornax-probe.bin', new Uint8Array([1])));
  out.writeFileObject = await settle(host.fs.writeFile({ path: '/tmp/vornax-probe.bin', contents: new Uint8Array([1]) }));
  out.writeText = await settle(host.fs.writeTextFile('/tmp/vornax-probe.txt', 'a'));
  out.readFile = await settle(host.fs.readFile('/etc/hostname'));
  out.core = await settle(host.core.invoke('plugin:window|set_size', { width: 10 }));
  out.unknown = await settle(window.__APP_HOST_INTERNALS__.invoke('update_tray_languagex', { lang: 'en' }));
  out.tray = await settle(window.__APP_HOST_INTERNALS__.invoke('update_tray_language', { lang: 'es_ES' }));
  out.trayBad = await settle(window.__APP_HOST_INTERNALS__.invoke('update_tray_language', { lang: 5 }));
  out.open = await settle(host.shell.open('file:///etc/passwd'));
  const svg = await fetch('/x.svg');
  out.missingSvg = svg.status + ' ' + svg.headers.get('content-type');
  const page = await fetch('/index.html?productName=R5');
  out.index = page.status + ' ' + page.headers.get('content-type') + ' ' + page.headers.get('access-control-allow-origin');
  report(out);
  setTimeout(() => report({ after: location.href }), 2000);
  location.href = 'https://example.com/';
})();
JS
export VORNAX08_PROBE_SCRIPT="$WORK/probe.js"

start probe "$VORNAX08_PROBE_BIN"
wait_until 60 has_line probe '"kind":"report"' || fail "the page did not report"
wait_until 10 has_line probe 'probe: page {"after"' || fail "no report after the navigation attempt"
report=$(grep -F '"kind":"report"' "$WORK/probe.out")
expect() { grep -qF -- "$1" <<<"$report" || fail "expected $1 in: $report"; }
expect '"origin":"vornax://localhost"'
expect '"rendered":true'
expect '"secure":true'
expect '"members":"core,dialog,fs,opener,shell"'
expect '"fs":"readFile,writeFile,writeTextFile"'
expect '"writeFile":{"err":"Command plugin:fs|write_file not allowed by ACL"}'
expect '"writeFileObject":{"err":"Command plugin:fs|write_file not allowed by ACL"}'
expect '"writeText":{"err":"forbidden path: /tmp/vornax-probe.txt"}'
expect '"readFile":{"err":"forbidden path: /etc/hostname"}'
expect '"core":{"err":"Command plugin:window|set_size not allowed by ACL"}'
expect '"unknown":{"err":"command update_tray_languagex not found"}'
expect '"tray":{"ok":null}'
expect '"trayBad":{"err":"invalid args `lang` for command `update_tray_language`'
expect '"open":{"err":"not allowed to open: file:///etc/passwd"}'
expect '"missingSvg":"200 text/html"'
expect '"index":"200 text/html vornax://localhost"'
grep -qF 'probe: page {"after":"vornax://localhost/' "$WORK/probe.out" || fail "navigated away: $(grep -F after "$WORK/probe.out")"
[[ ! -e /tmp/vornax-probe.txt && ! -e /tmp/vornax-probe.bin ]] || fail "a refused write reached the disk"
[[ ! -s $WORK/probe.err ]] || fail "the host wrote to stderr"
echo "page: ok"
