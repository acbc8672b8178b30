# The probe build: the start page renders from the embedded table, the bridge and its refusals,
# arguments the bridge cannot carry rejected at once, link refusals that never reach the desktop's
# handler, served content types, and navigation held to the app's own origin.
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
  // Every call settles: what JSON cannot carry is rejected at once, in the page.
  const internals = window.__APP_HOST_INTERNALS__;
  const cyclic = { a: [1] };
  cyclic.a.push(cyclic);
  let deep = {};
  for (let i = 0; i < 5000; i++) deep = { d: deep };
  let deepArray = [];
  for (let i = 0; i < 300; i++) deepArray = [deepArray];
  const unserialisable = {
    fn: () => internals.invoke('update_tray_language', { lang: () => 'en' }),
    symbol: () => internals.invoke('update_tray_language', { lang: Symbol('en') }),
    bigint: () => internals.invoke('update_tray_language', { lang: 10n }),
    cycle: () => internals.invoke('update_tray_language', cyclic),
    deep: () => internals.invoke('update_tray_language', deep),
    deepArray: () => host.core.invoke('update_tray_language', { lang: 'en', x: deepArray }),
    nested: () => host.dialog.open({ filters: [{ name: 'x', extensions: [() => 1] }] }),
    toJson: () => internals.invoke('update_tray_language', { lang: { toJSON() { throw new Error('no JSON'); } } }),
    text: () => host.fs.writeTextFile('/tmp/x', { toString() { throw new Error('no text'); } }),
    link: () => host.shell.open({ toString() { throw new Error('no link'); } }),
  };
  out.unserialisable = {};
  for (const [name, call] of Object.entries(unserialisable)) {
    let answer;
    try {
      const timer = new Promise((r) => setTimeout(() => r({ late: true }), 3000));
      answer = await Promise.race([settle(call()), timer]);
    } catch (e) {
      answer = { threw: String(e) };
    }
    out.unserialisable[name] = 'err' in answer ? 'rejected: ' + String(answer.err) : JSON.stringify(answer);
  }
  // Links with Unicode spaces, separators or format characters, and mail links that attach files.
  out.badLinks = {};
  for (const link of ['http://x\u00a0y', 'http://x\u2028', 'https://a.example/\u200b', 'https://a.example/\ufeff',
                      'https://a.example/\u202e', 'mailto:a@example.com?attach=/etc/passwd',
                      'mailto:a@example.com?subject=x&ATTACHMENT=%2Fetc%2Fpasswd', 'mailto:a@example.com?%61ttach=/etc/passwd']) {
    const r = await settle(host.shell.open(link));
    out.badLinks[JSON.stringify(link)] = 'err' in r && String(r.err).startsWith('not allowed to open: ');
  }
  out.mail = await settle(host.shell.open('mailto:someone@example.com?subject=hi'));
  const svg = await fetch('/x.svg');
  out.missingSvg = svg.status + ' ' + svg.headers.get('content-type');
  const page = await fetch('/index.html?productName=R5');
  out.index = page.status + ' ' + page.headers.get('content-type') + ' ' + page.headers.get('access-control-allow-origin');
  // Only the bridge script has the run's token: a message posted straight to the host's handler
  // is dropped (it would set the tray to English).
  const forged = 'not-the-token\tapp\tx:1\tupdate_tray_language\n{"lang":"en_US"}';
  window.webkit.messageHandlers.__app_host__.postMessage(forged);
  out.afterForged = await settle(window.__APP_HOST_INTERNALS__.invoke('update_tray_language', { lang: 'es_ES' }));
  report(out);
  setTimeout(() => report({ after: location.href }), 2000);
  location.href = 'https://example.com/';
})();
JS
export VORNAX08_PROBE_SCRIPT="$WORK/probe.js"

# The desktop's mail handler for this run writes down every address it is given.
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/launched"\n' "$WORK" >"$WORK/mail-handler"
chmod +x "$WORK/mail-handler"
cat >"$XDG_DATA_HOME/applications/vornax-test-mail.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test mail
Exec=$WORK/mail-handler %u
MimeType=x-scheme-handler/mailto;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/mailto=vornax-test-mail.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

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
for name in fn symbol bigint cycle deep deepArray nested toJson text link; do
  grep -qE "\"$name\":\"rejected: " <<<"$report" || fail "the bridge call $name did not reject at once: $report"
done
expect '"fn":"rejected: invalid invoke arguments: args.lang is a function, which cannot be carried as JSON"'
expect '"symbol":"rejected: invalid invoke arguments: args.lang is a symbol'
expect '"bigint":"rejected: invalid invoke arguments: args.lang is a bigint'
expect '"cycle":"rejected: invalid invoke arguments: args.a[1] refers back to itself'
expect '"deep":"rejected: invalid invoke arguments: args.d.d.d'
expect 'nests deeper than 256 levels'
expect '"nested":"rejected: invalid invoke arguments: args.options.filters[0].extensions[0] is a function'
expect '"toJson":"rejected: invalid invoke arguments: no JSON"'
[[ $(grep -o '"badLinks":{[^}]*}' <<<"$report" | grep -o ':true' | wc -l) -eq 8 ]] || fail "a bad link was not refused: $report"
expect '"mail":{"ok":null}'
wait_until 10 test -s "$WORK/launched" || fail "the allowed mail link did not reach the handler"
[[ $(cat "$WORK/launched") == "mailto:someone@example.com?subject=hi" ]] || fail "the handler was given: $(cat "$WORK/launched")"
grep -qF 'probe: page {"after":"vornax://localhost/' "$WORK/probe.out" || fail "navigated away: $(grep -F after "$WORK/probe.out")"
[[ ! -e /tmp/vornax-probe.txt && ! -e /tmp/vornax-probe.bin ]] || fail "a refused write reached the disk"
expect '"afterForged":{"ok":null}'
grep -qF 'quit=Quit' "$WORK/probe.out" && fail "a message without the token reached the host: $(grep -F tray-menu "$WORK/probe.out")"
# The one line the host writes: the forged messages were dropped, said once.
[[ $(grep -c . "$WORK/probe.err") -eq 1 ]] && grep -qF "bridge: dropped a message without the bridge's token" "$WORK/probe.err" ||
  fail "the host's standard error: $(cat "$WORK/probe.err")"
echo "page: ok"
