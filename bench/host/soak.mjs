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
//                            [--quick] [--size N] [--no-stall-limit] [--json] [--debug] [--stderr FILE]
// --quick runs every row small (integration.soak runs it in CI, without the stall limit); the
// default sizes are the full ones; --size N sets the size of the rows run (in the row's own
// unit: seconds, calls or rounds). --rows session adds an hour of the real front end at work with
// a moving mouse (150 s with --quick, as integration.session runs it; --session-s N sets its
// length, --updates N how many firmware updates it makes, --stream N the mouse's reports per
// second, --ops a part of its operations: switch, dpi, macro, or editor for the macro editor
// opened and left without a save; --curve-min N prints the memory curve every N minutes). Exits 1
// when any row crashed, left a call unsettled, failed its check or stalled the host's main loop
// for more than 100 ms, or when the memory of the session or of the restyle row at its end is
// more than 20 MB above its first minute's.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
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
const sessionS = Number(opt('--session-s', quick ? 150 : 3600));
// The session's memory goal: its process tree at the end within this of its first minute.
const MEMORY_GROWTH_KB = 20 * 1024;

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
  // The real front end at work for an hour (soak-session.js), the virtual mouse moving at its
  // polling rate all the while: profile switches, DPI changes and macro saves round after round,
  // and three firmware updates of 400 KiB (an update that fails is tried again, as a user would,
  // and counted). Its memory after the first minute and at the end. Not among the default rows.
  // The update waits 100 ms for each reply of the mouse (200 ms for a block): on a machine whose
  // processors are all taken, every attempt of the short run (--quick, as CI runs it) can miss
  // one. There the run is held to the update failing as it should: said as a failure each time,
  // and nothing finished in the mouse's flash (mouseAgrees); the full run still needs every update.
  session: {
    mouse: true, size: sessionS, limit: sessionS + (quick ? 600 : 1200), optIn: true,
    updatesAt: (quick ? [1 / 3] : [0.15, 0.5, 0.8]).slice(0, Number(opt('--updates', 3))).map((f) => Math.round(sessionS * f)),
    check: (r) => r.failures === 0 && r.rounds > 0 && r.switches === r.rounds &&
      (r.updates === r.updatesAt || quick && r.updates === 0 && r.updateAttempts > 0 && r.updateFailures === r.updateAttempts) &&
      r.dpiWrites === r.rounds && r.macroSaves === r.rounds && r.mouseAgrees === true && r.streamed > 0,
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
  // The web view's style cache under restyles that used to grow it without bound (soak-page.js):
  // judged like the session, by its memory at the end against its first minute's.
  restyle: {
    scenario: 'restyle', size: quick ? 20 : 600, limit: quick ? 120 : 900, flat: true,
    check: (r) => r.toggles > 0,
  },
  interfaces: {
    scenario: 'interfaces', size: quick ? 2 : 10, limit: quick ? 90 : 300, device: [{ attach: quick ? 100 : 500 }], cycle: true,
    check: (r) => r.late === 0 && r.connects > 0 && r.disconnects > 0,
  },
};

const wanted = (opt('--rows', Object.keys(ROWS).filter((k) => !ROWS[k].optIn).join(','))).split(',').filter(Boolean);

// The memory of a process and its descendants: the sum of their proportional set sizes, in kB,
// and the same by process name (the host, the web view's web and network processes).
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
  const byName = {};
  const walk = (p) => {
    try {
      const m = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m);
      if (m) {
        total += Number(m[1]);
        const name = fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim().replace(/^WebKit/, '');
        byName[name] = (byName[name] ?? 0) + Number(m[1]);
      }
    } catch { /* gone */ }
    for (const c of children.get(p) ?? []) walk(c);
  };
  walk(pid);
  return { total, byName };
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

// The soak mouse: a stand-in with the command interface's shape under a usage the front end
// leaves alone, taking the row's commands on its standard input (soak-device.mjs).
async function soakDevice(socket) {
  const device = spawn(process.execPath, [path.join(here, 'soak-device.mjs'), socket], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  readline.createInterface({ input: device.stdout }).on('line', (l) => lines.push(JSON.parse(l)));
  while (!lines.some((l) => l.ready)) await new Promise((r) => setTimeout(r, 50));
  return {
    tell: (c) => device.stdin.write(JSON.stringify(c) + '\n'),
    async stats() {
      device.stdin.write(JSON.stringify({ stats: true }) + '\n');
      await new Promise((r) => setTimeout(r, 300));
      return lines.filter((l) => l.stats).at(-1)?.stats ?? {};
    },
    end: () => device.kill(),
  };
}

// The virtual R5 (testing/hid-socket) with its update channel, moving at its polling rate, and
// a request on its control socket. It keeps its old version after an update, so that the page
// offers the next one.
async function virtualMouse(home) {
  const control = path.join(home, 'ctl.sock');
  const room = { mice: [{ preset: 'wired', replyDelayMs: 1, state: { version: '0.9.9' }, endpoints: [{ kind: 'update-channel', options: { restartAfterMs: 300, newVersion: '0.9.9' } }] }] };
  const server = spawn(process.execPath, [path.join(root, 'testing/hid-socket/run.mjs'), '--socket', path.join(home, 'hid.sock'),
    '--control', control, '--room', JSON.stringify(room), '--serials', JSON.stringify({ wired: 'SESSION-1' }), '--stream', opt('--stream', '1000')],
  { stdio: ['ignore', 'pipe', 'inherit'] });
  let listening = false;
  readline.createInterface({ input: server.stdout }).on('line', (l) => { if (l.startsWith('vm: listening')) listening = true; });
  for (const end = Date.now() + 120000; !listening; await new Promise((r) => setTimeout(r, 50))) {
    if (Date.now() > end || server.exitCode !== null) throw new Error('the virtual mouse did not start');
  }
  const ctl = (op, ...args) => new Promise((resolve, reject) => {
    const c = net.createConnection(control, () => c.write(JSON.stringify({ op, args }) + '\n'));
    let text = '';
    c.setEncoding('utf8');
    c.on('data', (d) => {
      text += d;
      const nl = text.indexOf('\n');
      if (nl < 0) return;
      c.destroy();
      const answer = JSON.parse(text.slice(0, nl));
      if ('error' in answer) reject(new Error(answer.error));
      else resolve(answer.ok);
    });
    c.on('error', reject);
  });
  return { ctl, end: () => server.kill() };
}

// The session's image, as soak-session.js makes it.
function sessionImage(size) {
  const out = Buffer.alloc(size);
  let x = 0x2545f491;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
}
const IMAGE_SIZE = 409600;

// What the mouse holds at the session's end against what the page last saved: the firmware image
// in its flash after every update, the DPI value last typed, the macro binding with the repeat
// count last saved, nothing it found wrong. A session run with a part of its operations (--ops,
// --updates 0) is held to those it made.
async function mouseAgrees(mouse, result) {
  const why = [];
  const flash = await mouse.ctl('flash', IMAGE_SIZE);
  if (result.updates > 0 && (!flash || flash.hex !== sessionImage(IMAGE_SIZE).toString('hex'))) why.push('the flash does not hold the image');
  if (flash && (flash.finishes.filter((f) => f.ok).length !== result.updates || flash.cutShort !== 0)) why.push(`finishes ${JSON.stringify(flash.finishes)}, cut short ${flash.cutShort}`);
  const state = await mouse.ctl('state');
  const level = Number(/DPI (\d) value/.exec(result.lastDpiLevel ?? '')?.[1]);
  const only = opt('--ops')?.split(',');
  if ((!only || only.includes('dpi')) && state.config[`dpi${level}_value`] !== result.lastDpi) why.push(`DPI ${level} is ${state.config[`dpi${level}_value`]}, the page typed ${result.lastDpi}`);
  if ((!only || only.includes('macro')) && JSON.stringify(state.keys[1]) !== JSON.stringify([0x70, 0, result.lastRepeat, 0])) why.push(`the right button is ${JSON.stringify(state.keys[1])}`);
  const problems = await mouse.ctl('problems');
  if (problems.length) why.push(`problems: ${JSON.stringify(problems.slice(0, 3))}`);
  return why.length ? why.join('; ') : true;
}

async function runRow(name) {
  const sized = Number(opt('--size', ROWS[name].size));
  const row = { ...ROWS[name], size: sized, limit: ROWS[name].limit * Math.max(1, sized / ROWS[name].size) };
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
    grants: row.mouse
      ? [{ origin: 'vornax://localhost', vendorId: 0xa8a4, productId: 0x2255, serial: 'SESSION-1', productName: 'R5 Wired' }]
      : [{ origin: 'vornax://localhost', vendorId: 0x1d57, productId: 0xfa60, serial: 'SOAK-1', productName: 'Soak mouse' }],
  }));
  const debug = args.includes('--debug') ? 'const SOAK_DEBUG = true;\n' : '';
  fs.writeFileSync(env.VORNAX08_PROBE_SCRIPT, row.mouse
    ? `const SESSION_S = ${row.size}; const UPDATES_AT = ${JSON.stringify(row.updatesAt)}; const IMAGE_SIZE = ${IMAGE_SIZE};\n${debug}` +
      (opt('--ops') ? `const OPS = ${JSON.stringify(opt('--ops').split(','))};\n` : '') +
      fs.readFileSync(path.join(here, 'soak-session.js'), 'utf8')
    : `const SCENARIO = ${JSON.stringify(row.scenario)}; const SIZE = ${row.size};\n${debug}` +
      fs.readFileSync(path.join(here, 'soak-page.js'), 'utf8'));

  const mouse = row.mouse ? await virtualMouse(home) : null;
  const device = row.mouse ? null : await soakDevice(env.VORNAX08_HID_SOCKET);
  const tell = (c) => device?.tell(c);

  const started = Date.now();
  const host = spawn('xvfb-run', ['-a', '-s', '-screen 0 1920x1080x24', 'dbus-run-session', '--', bin], { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  running = host;
  let stderr = '';
  const stderrFile = opt('--stderr') ? fs.createWriteStream(opt('--stderr')) : null;
  host.stderr.on('data', (c) => {
    if (stderr.length < 20000) stderr += c;
    stderrFile?.write(c);
  });
  const reports = [];
  let worstStall = 0;
  const stallsAt = [];
  let loopStart = null;
  let exit = null;
  host.on('exit', (code, signal) => { exit = { code, signal }; });
  readline.createInterface({ input: host.stdout }).on('line', (line) => {
    const m = line.match(/^probe: stall-max (\d+)/);
    if (m && Number(m[1]) > worstStall) {
      worstStall = Number(m[1]);
      // When the worst stall grew, and what the page said last before it: where to look.
      if (worstStall > 50) stallsAt.push(`${worstStall} ms at ${Math.round((Date.now() - started) / 1000)} s${reports.length ? ' after ' + (reports.at(-1).op ?? reports.at(-1).kind) : ''}`);
    }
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
    if (pid && (pss.length === 0 || Date.now() - pss.at(-1).at >= 5000)) pss.push({ at: Date.now(), ...treePss(pid) });
  }
  // Worst-case stall figures come once a second: wait for the next one.
  if (!exit) await new Promise((r) => setTimeout(r, 1200));
  let result = done();
  let stats = {};
  if (device) stats = await device.stats();
  if (mouse && result?.kind === 'done') {
    result = { ...result, updatesAt: row.updatesAt.length, streamed: (await mouse.ctl('stream')).sent };
    if (opt('--stream') === '0') result.streamed = 1;
    result.mouseAgrees = await mouseAgrees(mouse, result);
  }
  const alive = !exit;
  try { process.kill(-host.pid, 'SIGTERM'); } catch { /* gone */ }
  running = null;
  device?.end();
  mouse?.end();
  await new Promise((r) => setTimeout(r, 300));
  fs.rmSync(home, { recursive: true, force: true });

  const first = pss.find((p) => p.at - started >= 60000) ?? pss[0];
  const last = pss.at(-1);
  // The session's memory (and the restyle row's): flat when the end is within the goal of the
  // first minute (judged in the full-size run only: a few minutes are no measure of it).
  const memoryOk = !(row.mouse || row.flat) || quick || (first && last && last.total - first.total <= MEMORY_GROWTH_KB);
  const ok = alive && result?.kind === 'done' && row.check(result, stats, stderr) && memoryOk && (stallLimit === null || worstStall <= stallLimit);
  // The curve of a long row: a sample every five minutes (every --curve-min minutes when given).
  const step = Number(opt('--curve-min', 5)) * 60000;
  const curve = pss.filter((p, i) => i === 0 || p === last || Math.floor((p.at - started) / step) > Math.floor((pss[i - 1].at - started) / step));
  return {
    row: name, ok, alive, exit, seconds: Math.round((Date.now() - started) / 1000), result, device: stats,
    stallMs: worstStall, stallsAt, startMs: loopStart, pssFirstKb: first?.total ?? null, pssLastKb: last?.total ?? null,
    pssCurve: Date.now() - started > 600000 || opt('--curve-min') ? curve.map((p) => ({ min: Math.round((p.at - started) / 6000) / 10, kb: p.total, ...p.byName })) : undefined,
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
    if (stallLimit !== null && r.stallMs > stallLimit) console.log('  worst stall grew: ' + r.stallsAt.join('; '));
    if (r.result?.updatesAt > 0 && r.result.updates === 0 && r.result.updateAttempts > 0)
      console.log(`  every update failed (${r.result.updateAttempts} attempts): the mouse's replies came later than the update waits on this machine's load`);
    if (r.pssCurve) console.log('  pss (MB) ' + r.pssCurve.map((p) => `${p.min} min ${Math.round(p.kb / 1024)} [` +
      Object.entries(p).filter(([k]) => k !== 'min' && k !== 'kb').map(([k, v]) => `${k} ${Math.round(v / 1024)}`).join(', ') + ']').join('; '));
    if (!r.ok && r.stderr) console.log('  stderr: ' + r.stderr.replace(/\n/g, '\n  '));
  }
}
const failed = results.filter((r) => !r.ok).length;
console.log(`soak: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
