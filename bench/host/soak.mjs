// Soak runs of the host window (the probe build, under Xvfb): floods of bridge calls, device
// streams, hostile arguments. Each row starts a fresh host with its own home, a device side on
// the HID socket (soak-device.mjs) and a page script (soak-page.js), and prints whether the host
// lived, what the page counted, the longest stall of the host's main loop once it runs, the time
// from the window's making to the loop's first turn (start, not judged) and the memory of its
// process tree (PSS) over the run. With VORNAX08_PROBE_STALL_STACKS=<ms> in the environment the
// host writes its main thread's stacks while the loop is held longer than that (to standard
// error, or to the file VORNAX08_PROBE_STACK_LOG).
//
//   node bench/host/soak.mjs [--bin build/tests/integration/vornax08-probe] [--rows calls,input]
//                            [--quick] [--no-stall-limit] [--json] [--debug]
// --rows session adds an hour's run (two minutes with --quick). --quick runs every row small (integration.soak runs it in CI, without the stall limit); the
// default sizes are the full ones. Exits 1 when any row crashed, left a call unsettled, failed its
// check or stalled the host's main loop for more than 100 ms.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const quick = args.includes('--quick');
// The longest main-loop stall a row may show; --no-stall-limit prints it without judging it (a
// test on a loaded machine cannot promise one).
const stallLimit = args.includes('--no-stall-limit') ? null : Number(opt('--stall-limit', 100));
const bin = path.resolve(opt('--bin', path.join(root, 'build/tests/integration/vornax08-probe')));

// Each row: the page's scenario and size, what the device side does, and a check of the result.
const ROWS = {
  calls: {
    scenario: 'calls', size: quick ? 5000 : 1000000, limit: quick ? 120 : 1800,
    check: (r) => r.ok + r.err === r.calls && r.late === 0,
  },
  args: {
    scenario: 'args', size: quick ? 1 : 20, limit: quick ? 120 : 900,
    check: (r) => r.ok + r.err === r.calls && r.late === 0,
  },
  input: {
    scenario: 'input', size: quick ? 2 : 60, limit: quick ? 120 : 300, device: [{ rate: 8000 }],
    check: (r, dev) => r.got > 0 && r.outOfOrder === 0 && r.late === 0 && r.got >= dev.sentInputs * 0.98,
  },
  // An hour of a mouse moving at its polling rate on the open device, with writes between the
  // reports; its memory after the first minute and at the end (not among the default rows).
  session: {
    scenario: 'input', size: quick ? 120 : 3600, limit: quick ? 400 : 4400, device: [{ rate: 1000 }], optIn: true,
    check: (r, dev) => r.got > 0 && r.outOfOrder === 0 && r.late === 0 && r.got >= dev.sentInputs * 0.98,
  },
  busy: {
    scenario: 'busy', size: quick ? 3 : 8, limit: 180, device: [{ rate: 8000 }],
    // The host keeps a bounded queue for a page that takes nothing, drops the rest and says so
    // once (a slow machine's device side may not fill the queue: then it says nothing).
    check: (r, dev, stderr) => r.late === 0 && r.afterBusy > 0 && (stderr.match(/not taking input reports/g) ?? []).length <= 1,
  },
  large: {
    scenario: 'large', size: 3, limit: 120, device: [{ size: 65536 }, { rate: 7 }],
    check: (r) => r.late === 0,
  },
  stall: {
    // The device side reads nothing for the row's seconds, then reads again: every write settles.
    scenario: 'stall', size: quick ? 3 : 30, limit: quick ? 120 : 300, device: [{ stall: true }], unstallAfterS: quick ? 3 : 30,
    check: (r) => r.ok + r.err === r.writes && r.late === 0,
  },
  interfaces: {
    scenario: 'interfaces', size: quick ? 2 : 10, limit: quick ? 90 : 300, device: [{ attach: quick ? 100 : 500 }], cycle: true,
    check: (r) => r.late === 0 && r.connects > 0 && r.disconnects > 0,
  },
};

const wanted = (opt('--rows', Object.keys(ROWS).filter((k) => !ROWS[k].optIn).join(','))).split(',').filter(Boolean);

// The memory of a process and its descendants: the sum of their proportional set sizes, in kB.
function treePss(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* gone */ }
  }
  let total = 0;
  const walk = (p) => {
    try {
      const m = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m);
      if (m) total += Number(m[1]);
    } catch { /* gone */ }
    for (const c of children.get(p) ?? []) walk(c);
  };
  walk(pid);
  return total;
}

function hostPid(launcher) {
  // xvfb-run → dbus-run-session → the host: the process whose command is the binary.
  try {
    const out = execFileSync('pgrep', ['-s', String(launcher), '-f', bin], { encoding: 'utf8' }).trim().split('\n');
    return out.map(Number).find((p) => fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').startsWith(bin)) ?? null;
  } catch {
    return null;
  }
}

async function runRow(name) {
  const row = ROWS[name];
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vornax-soak-'));
  const env = {
    ...process.env,
    HOME: home, XDG_RUNTIME_DIR: path.join(home, 'run'), XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'), XDG_CONFIG_HOME: path.join(home, 'config'), NO_AT_BRIDGE: '1',
    VORNAX08_HID_SOCKET: path.join(home, 'hid.sock'), VORNAX08_PROBE_STALLS: '1',
    VORNAX08_PROBE_SCRIPT: path.join(home, 'page.js'),
  };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  const dataDir = path.join(env.XDG_DATA_HOME, 'com.quillon.VORNAX08TVK');
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, 'hid-grants.json'), JSON.stringify({
    version: 1,
    grants: [{ origin: 'vornax://localhost', vendorId: 0x1d57, productId: 0xfa60, serial: 'SOAK-1', productName: 'Soak mouse' }],
  }));
  fs.writeFileSync(env.VORNAX08_PROBE_SCRIPT, `const SCENARIO = ${JSON.stringify(row.scenario)}; const SIZE = ${row.size};\n` +
    (args.includes('--debug') ? 'const SOAK_DEBUG = true;\n' : '') +
    fs.readFileSync(path.join(here, 'soak-page.js'), 'utf8'));

  const device = spawn(process.execPath, [path.join(here, 'soak-device.mjs'), env.VORNAX08_HID_SOCKET], { stdio: ['pipe', 'pipe', 'inherit'] });
  const deviceLines = [];
  readline.createInterface({ input: device.stdout }).on('line', (l) => deviceLines.push(JSON.parse(l)));
  const tell = (c) => device.stdin.write(JSON.stringify(c) + '\n');
  while (!deviceLines.some((l) => l.ready)) await new Promise((r) => setTimeout(r, 50));

  const started = Date.now();
  const host = spawn('xvfb-run', ['-a', '-s', '-screen 0 1920x1080x24', 'dbus-run-session', '--', bin], { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  running = host;
  let stderr = '';
  host.stderr.on('data', (c) => { if (stderr.length < 20000) stderr += c; });
  const reports = [];
  let worstStall = 0;
  let loopStart = null;
  let exit = null;
  host.on('exit', (code, signal) => { exit = { code, signal }; });
  readline.createInterface({ input: host.stdout }).on('line', (line) => {
    const m = line.match(/^probe: stall-max (\d+)/);
    if (m) worstStall = Math.max(worstStall, Number(m[1]));
    const s = line.match(/^probe: loop-start (\d+)/);
    if (s) loopStart = Number(s[1]);
    if (args.includes('--debug')) console.log('  | ' + line.slice(0, 300));
    if (line.startsWith('probe: page ')) {
      try { reports.push(JSON.parse(line.slice('probe: page '.length))); } catch { /* a cut line */ }
    }
  });

  const pss = [];
  let pid = null;
  let cycled = 0;
  let readyAt = null;
  let stoppedAt = null;
  let unstalled = false;
  const done = () => reports.find((r) => r.kind === 'done' || r.kind === 'failed');
  while (!done() && !exit && Date.now() - started < row.limit * 1000) {
    await new Promise((r) => setTimeout(r, 250));
    pid ??= hostPid(host.pid);
    if (!readyAt && reports.some((r) => r.kind === 'ready')) {
      readyAt = Date.now();
      for (const c of row.device ?? []) tell(c);
    }
    if (row.unstallAfterS && readyAt && !unstalled && Date.now() - readyAt >= row.unstallAfterS * 1000) {
      unstalled = true;
      tell({ stall: false });
    }
    if (!stoppedAt && reports.some((r) => r.kind === 'stop-device')) {
      stoppedAt = Date.now();
      tell({ rate: 0 });
    }
    if (row.cycle && readyAt && Date.now() - readyAt > (cycled + 1) * 2000) {
      cycled++;
      tell(cycled % 2 ? { detach: 'extra' } : { attach: ROWS[name].device[0].attach });
    }
    if (pid && (pss.length === 0 || Date.now() - pss.at(-1).at >= 5000)) pss.push({ at: Date.now(), kb: treePss(pid) });
  }
  // Worst-case stall figures come once a second: wait for the next one.
  if (!exit) await new Promise((r) => setTimeout(r, 1200));
  tell({ stats: true });
  await new Promise((r) => setTimeout(r, 300));
  const stats = deviceLines.filter((l) => l.stats).at(-1)?.stats ?? {};
  const alive = !exit;
  try { process.kill(-host.pid, 'SIGTERM'); } catch { /* gone */ }
  running = null;
  device.kill();
  await new Promise((r) => setTimeout(r, 300));
  fs.rmSync(home, { recursive: true, force: true });

  const result = done();
  const ok = alive && result?.kind === 'done' && row.check(result, stats, stderr) && (stallLimit === null || worstStall <= stallLimit);
  const first = pss.find((p) => p.at - started >= 60000) ?? pss[0];
  return {
    row: name, ok, alive, exit, seconds: Math.round((Date.now() - started) / 1000), result, device: stats,
    stallMs: worstStall, startMs: loopStart, pssFirstKb: first?.kb ?? null, pssLastKb: pss.at(-1)?.kb ?? null,
    stderr: alive && ok ? undefined : stderr.split('\n').filter((l) => !l.includes('dbus-daemon')).slice(-15).join('\n'),
  };
}

// A run cut short (a time limit, Ctrl+C) takes its host down with it.
let running = null;
const endRunning = () => { try { if (running) process.kill(-running.pid, 'SIGTERM'); } catch { /* gone */ } };
process.on('exit', endRunning);
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => { endRunning(); process.exit(130); });

const results = [];
for (const name of wanted) {
  if (!ROWS[name]) {
    console.error(`no row ${name}; rows: ${Object.keys(ROWS).join(', ')}`);
    process.exit(2);
  }
  const r = await runRow(name);
  results.push(r);
  if (args.includes('--json')) console.log(JSON.stringify(r));
  else {
    const summary = r.result ? Object.entries(r.result).filter(([k]) => k !== 'kind' && k !== 'scenario').map(([k, v]) => `${k}=${v}`).join(' ') : 'no result';
    console.log(`${r.ok ? 'ok  ' : 'FAIL'} ${name.padEnd(10)} ${r.alive ? 'alive' : 'DIED ' + JSON.stringify(r.exit)}  ${r.seconds} s  ` +
      `stall-max ${r.stallMs} ms  start ${r.startMs ?? '-'} ms  pss ${r.pssFirstKb ?? '-'} → ${r.pssLastKb ?? '-'} kB  ${summary}`);
    if (!r.ok && r.stderr) console.log('  stderr: ' + r.stderr.replace(/\n/g, '\n  '));
  }
}
const failed = results.filter((r) => !r.ok).length;
console.log(`soak: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
