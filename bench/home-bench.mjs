// The home page with each of the six backgrounds, side by side in one run under Xvfb (software
// rendering, as on a machine without a usable GPU): the host (probe build), a bare WebKitGTK
// window showing the same built front end with WebKit's default settings, and Chromium --app on
// the same page served on loopback (its software WebGL allowed, so that it draws the same
// picture). Per background and program: CPU in % of one core over the window, PSS summed over
// the program's process tree, frames per second and the 95th percentile of the scene's script
// and drawing time per frame (the animation-frame callbacks). Then the memory left once the
// window is hidden in the tray.
//
// Needs a build (scripts/build.sh). Usage:
//   node bench/home-bench.mjs [--seconds 10] [--warmup 2] [--runs 1] [--build build]
//        [--kinds host,bare,chromium] [--backgrounds starry,sea,...] [--no-hidden] [--hidden-at 5,20]
//        [--app DIR]                 the built front end to show (appFile/ by default)
//        [--bare 'LABEL=ARGS' ...]   extra bare windows with bare_webview options, e.g.
//                                    --bare 'never=--set hardware-acceleration-policy=never'
// With --runs N each figure is the median of N launches.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = fileURLToPath(new URL('..', import.meta.url));

// --- options ----------------------------------------------------------------------------------
const opts = { seconds: 10, warmup: 2, runs: 1, build: join(root, 'build'), kinds: ['host', 'bare', 'chromium'],
  backgrounds: ['starry', 'jellyfish', 'sea', 'fireworks', 'particle', 'snow'], hidden: true, hiddenAt: [5, 20], bare: [] };
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  const next = () => process.argv[++i];
  if (a === '--seconds') opts.seconds = Number(next());
  else if (a === '--warmup') opts.warmup = Number(next());
  else if (a === '--runs') opts.runs = Number(next());
  else if (a === '--build') opts.build = resolve(next());
  else if (a === '--app') opts.app = resolve(next());
  else if (a === '--kinds') opts.kinds = next().split(',').filter(Boolean);
  else if (a === '--backgrounds') opts.backgrounds = next().split(',');
  else if (a === '--no-hidden') opts.hidden = false;
  else if (a === '--hidden-at') opts.hiddenAt = next().split(',').map(Number);
  else if (a === '--bare') {
    const spec = next();
    const eq = spec.indexOf('=');
    opts.bare.push({ label: spec.slice(0, eq), args: spec.slice(eq + 1).split(/\s+/).filter(Boolean) });
  } else {
    console.error(`unknown option ${a}`);
    process.exit(2);
  }
}

const probeBin = join(opts.build, 'tests/integration/vornax08-probe');
const bareBin = join(opts.build, 'bench/host/bare_webview');
const closeBin = join(opts.build, 'tests/integration/x11_close');
const appDir = opts.app ?? join(root, 'appFile');
for (const f of [probeBin, bareBin, closeBin, join(appDir, 'index.html')])
  if (!existsSync(f)) {
    console.error(`${f} is missing: run scripts/build.sh first`);
    process.exit(1);
  }

const work = mkdtempSync(join(tmpdir(), 'home-bench-'));
const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --- process trees ----------------------------------------------------------------------------
function processTable() {
  const table = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      table.set(Number(name), { ppid: Number(rest[1]), ticks: Number(rest[11]) + Number(rest[12]) });
    } catch {
      /* ended meanwhile */
    }
  }
  return table;
}

function tree(rootPid, table = processTable()) {
  const pids = [rootPid];
  for (let i = 0; i < pids.length; i++) for (const [pid, p] of table) if (p.ppid === pids[i]) pids.push(pid);
  return pids.filter((pid) => table.has(pid));
}

/** CPU ticks per process of the tree, kept per pid so that a process ending in between counts up to its end. */
function ticksOf(rootPid) {
  const table = processTable();
  return new Map(tree(rootPid, table).map((pid) => [pid, table.get(pid).ticks]));
}

function cpuPercent(before, after, seconds) {
  let ticks = 0;
  for (const [pid, t] of after) ticks += t - (before.get(pid) ?? 0);
  return (100 * ticks) / CLK_TCK / seconds;
}

/** A memory field of smaps_rollup (or the sum of several) over the process tree, in MB. */
function treeMb(rootPid, fields = ['Pss']) {
  let kb = 0;
  for (const pid of tree(rootPid)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      for (const field of fields) kb += Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
    } catch {
      /* ended meanwhile */
    }
  }
  return kb / 1024;
}
const pssMb = (rootPid) => treeMb(rootPid);
// Private pages only: unlike PSS, not lowered by other programs that map the same libraries.
const privateMb = (rootPid) => treeMb(rootPid, ['Private_Clean', 'Private_Dirty']);

function killGroup(child) {
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    /* already gone */
  }
}

// --- the display and the session bus ----------------------------------------------------------
function startLine(cmd, args, env) {
  const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'ignore'], detached: true, env });
  return new Promise((resolveLine, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const nl = out.indexOf('\n');
      if (nl >= 0) resolveLine({ child, line: out.slice(0, nl).trim() });
    });
    child.on('exit', (code) => reject(new Error(`${cmd} ended (${code})`)));
  });
}

const { child: xvfb, line: display } = await startLine('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp']);
const { child: dbus, line: busAddress } = await startLine('dbus-daemon', ['--session', '--nofork', '--print-address=1']);
const baseEnv = { ...process.env, DISPLAY: `:${display}`, DBUS_SESSION_BUS_ADDRESS: busAddress, NO_AT_BRIDGE: '1' };
delete baseEnv.WAYLAND_DISPLAY;

function homeEnv(name) {
  const home = join(work, name);
  const run = join(home, 'run');
  mkdirSync(run, { recursive: true, mode: 0o700 });
  return { ...baseEnv, HOME: home, XDG_RUNTIME_DIR: run, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config') };
}

function probeScript(background) {
  const source = readFileSync(join(root, 'bench/home-probe.js'), 'utf8');
  const config = JSON.stringify({ background, warmupMs: opts.warmup * 1000, windowMs: opts.seconds * 1000 });
  return source.replace(/\/\*CONFIG\*\/[\s\S]*?\/\*END\*\//, config);
}

// --- one launch -------------------------------------------------------------------------------
/** A launched program: its root pid, the page's messages as they come, and a way to end it. */
class Launch {
  constructor() {
    this.messages = [];
    this.waiters = [];
  }
  deliver(message) {
    this.messages.push(message);
    for (const w of this.waiters.splice(0)) w();
  }
  async next(kind, timeoutMs = 90_000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.messages.find((m) => m.bench === kind);
      if (found) return found;
      if (this.ended) throw new Error(`${this.name} ended before "${kind}"`);
      if (Date.now() > deadline) throw new Error(`${this.name}: no "${kind}" within ${timeoutMs / 1000} s`);
      await new Promise((r) => {
        this.waiters.push(r);
        setTimeout(r, 200);
      });
    }
  }
}

function launchWebKit(name, bin, args, env) {
  const launch = new Launch();
  launch.name = name;
  const child = spawn(bin, args, { stdio: ['ignore', 'pipe', 'ignore'], detached: true, env });
  launch.child = child;
  launch.pid = child.pid;
  let buffer = '';
  child.stdout.on('data', (d) => {
    buffer += d;
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      const m = line.match(/^probe: page (.*)$/);
      if (m) {
        try {
          launch.deliver(JSON.parse(m[1]));
        } catch {
          /* not ours */
        }
      }
    }
  });
  child.on('exit', () => {
    launch.ended = true;
    for (const w of launch.waiters.splice(0)) w();
  });
  launch.stop = async () => {
    killGroup(child);
    await sleep(300);
  };
  return launch;
}

async function launchHost(background, tag) {
  const env = homeEnv(`host-${tag}`);
  const script = join(work, `host-${tag}.js`);
  writeFileSync(script, probeScript(background));
  return launchWebKit('host', probeBin, [], { ...env, VORNAX08_PROBE_SCRIPT: script });
}

async function launchBare(background, tag, args = []) {
  const env = homeEnv(`bare-${tag}`);
  const script = join(work, `bare-${tag}.js`);
  writeFileSync(script, probeScript(background));
  return launchWebKit('bare', bareBin, [...args, appDir, script], env);
}

let server;
async function serveAppFile() {
  if (server) return server.url;
  const port = 4300 + Math.floor(Math.random() * 500);
  const child = spawn(process.execPath, [join(root, 'scripts/serve-static.mjs'), appDir, String(port)], { stdio: 'ignore', detached: true });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(url)).ok) break;
    } catch {
      await sleep(50);
    }
  }
  server = { child, url };
  return url;
}

async function launchChromium(background, tag) {
  const url = await serveAppFile();
  const env = homeEnv(`chromium-${tag}`);
  const profile = join(env.HOME, 'profile');
  const launch = new Launch();
  launch.name = 'chromium';
  const child = spawn('/usr/bin/chromium', [
    '--app=about:blank', `--user-data-dir=${profile}`, '--remote-debugging-port=0', '--no-first-run', '--no-default-browser-check',
    '--no-sandbox', '--password-store=basic', '--window-size=1530,865', '--window-position=195,107',
    // Without a GPU Chromium has no WebGL unless it may use its software GL: the particle scene
    // would show its black box only, which is not the same page.
    '--enable-unsafe-swiftshader',
  ], { stdio: 'ignore', detached: true, env });
  launch.child = child;
  launch.pid = child.pid;
  child.on('exit', () => {
    launch.ended = true;
  });
  let port;
  for (let i = 0; i < 300 && !port; i++) {
    await sleep(50);
    try {
      port = Number(readFileSync(join(profile, 'DevToolsActivePort'), 'utf8').split('\n')[0]);
    } catch {
      /* not yet */
    }
  }
  if (!port) throw new Error('chromium gave no debugging port');
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
  const context = browser.contexts()[0];
  let page = context.pages()[0];
  for (let i = 0; !page && i < 100; i++) {
    await sleep(50);
    page = context.pages()[0];
  }
  // The window's outer size includes the frame Chromium draws itself: grow it until the page
  // gets 1530 x 865, as in the host's window.
  const cdp = await context.newCDPSession(page);
  const { windowId } = await cdp.send('Browser.getWindowForTarget');
  const inner = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
  const { bounds } = await cdp.send('Browser.getWindowBounds', { windowId });
  await cdp.send('Browser.setWindowBounds', {
    windowId,
    bounds: { width: bounds.width + 1530 - inner[0], height: bounds.height + 865 - inner[1] },
  });
  await cdp.detach();
  await context.exposeBinding('__benchPost', (_source, message) => launch.deliver(message));
  await context.addInitScript(probeScript(background));
  await page.goto(url);
  launch.stop = async () => {
    await browser.close().catch(() => {});
    killGroup(child);
    await sleep(300);
  };
  return launch;
}

async function measure(start) {
  const launch = await start();
  try {
    const ready = await launch.next('ready');
    if (!ready.shown) throw new Error(`${launch.name}: the background did not show`);
    await launch.next('start');
    const t0 = process.hrtime.bigint();
    const before = ticksOf(launch.pid);
    const result = await launch.next('result', (opts.seconds + 30) * 1000);
    const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
    const cpu = cpuPercent(before, ticksOf(launch.pid), seconds);
    const pss = pssMb(launch.pid);
    return { cpu, pss, fps: result.fps, p95: result.p95, webgl: result.webgl, viewport: result.viewport, launch };
  } catch (error) {
    await launch.stop();
    throw error;
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// --- the run ----------------------------------------------------------------------------------
const programs = [];
for (const kind of opts.kinds) {
  if (kind === 'host') programs.push({ label: 'host', start: (bg, tag) => launchHost(bg, tag) });
  else if (kind === 'bare') programs.push({ label: 'bare', start: (bg, tag) => launchBare(bg, tag) });
  else if (kind === 'chromium') programs.push({ label: 'chromium', start: (bg, tag) => launchChromium(bg, tag) });
  else throw new Error(`unknown kind ${kind}`);
}
for (const v of opts.bare) programs.push({ label: `bare ${v.label}`, start: (bg, tag) => launchBare(bg, tag, v.args) });

const results = {};
let failed = false;
try {
  for (const background of opts.backgrounds) {
    results[background] = {};
    for (const program of programs) {
      const runs = [];
      for (let r = 0; r < opts.runs; r++) {
        try {
          const m = await measure(() => program.start(background, `${background}-${r}`));
          await m.launch.stop();
          runs.push(m);
        } catch (error) {
          console.error(`${program.label} / ${background}: ${error.message}`);
          failed = true;
        }
      }
      if (runs.length) {
        const pickMedian = (key) => median(runs.map((m) => m[key]));
        results[background][program.label] = {
          cpu: pickMedian('cpu'), pss: pickMedian('pss'), fps: pickMedian('fps'), p95: pickMedian('p95'),
          webgl: runs[0].webgl, viewport: runs[0].viewport,
        };
      }
    }
  }

  const cell = (m) =>
    m ? `${m.cpu.toFixed(0).padStart(4)} ${m.pss.toFixed(0).padStart(5)} ${m.fps.toFixed(1).padStart(5)} ${m.p95.toFixed(1).padStart(6)}${m.webgl === false ? '*' : ' '}`
      : '        (failed)         ';
  const width = 25;
  console.log(`\nhome page at 1530 x 865 under Xvfb; ${opts.seconds} s window after ${opts.warmup} s warm-up; ` +
    `${opts.runs === 1 ? 'one launch each' : `median of ${opts.runs} launches`}`);
  console.log('per program: CPU % of one core, PSS of the process tree in MB, frames per second, p95 script+drawing ms per frame');
  console.log(`${'background'.padEnd(11)}${programs.map((p) => `| ${p.label.padEnd(width - 2)}`).join('')}| host/chromium CPU, PSS`);
  console.log(`${''.padEnd(11)}${programs.map(() => '| cpu   pss   fps    p95 ').join('')}|`);
  for (const background of opts.backgrounds) {
    const r = results[background];
    const ratio = r.host && r.chromium ? `${(r.host.cpu / Math.max(0.1, r.chromium.cpu)).toFixed(2)}, ${(r.host.pss / r.chromium.pss).toFixed(2)}` : '-';
    console.log(`${background.padEnd(11)}${programs.map((p) => `|${cell(r[p.label])}`).join('')}| ${ratio}`);
  }
  const viewports = programs.map((p) => `${p.label} ${Object.values(results).find((r) => r[p.label])?.[p.label].viewport ?? '-'}`);
  console.log('goals: host CPU <= Chromium\'s (starry sky <= 25 %), host PSS <= 0.5 x Chromium\'s, >= 55 fps, p95 < 4 ms');
  console.log(`viewport (CSS px @ pixel ratio): ${viewports.join(', ')}`);
  if (Object.values(results).some((r) => Object.values(r).some((m) => m.webgl === false)))
    console.log('* no WebGL context: the particle scene shows its black box only');

  // Hidden in the tray: the host's window closed (which hides it), memory and CPU after a while.
  const hiddenPrograms = [];
  if (opts.kinds.includes('host')) hiddenPrograms.push({ label: 'host', start: () => launchHost('starry', 'hidden') });
  if (opts.kinds.includes('bare')) hiddenPrograms.push({ label: 'bare', start: () => launchBare('starry', 'hidden', ['--close-hides']) });
  for (const v of opts.bare)
    hiddenPrograms.push({ label: `bare ${v.label}`, start: () => launchBare('starry', `hidden-${v.label}`, ['--close-hides', ...v.args]) });
  if (opts.hidden && hiddenPrograms.length) {
    const rows = [];
    for (const program of hiddenPrograms) {
      const m = await measure(program.start);
      const win = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(m.launch.pid)], { env: baseEnv })
        .toString().trim().split('\n')[0];
      execFileSync(closeBin, [win], { env: baseEnv });
      const row = { label: program.label, visible: m.pss, visiblePrivate: privateMb(m.launch.pid), samples: [] };
      let t = 0;
      for (const at of opts.hiddenAt) {
        const before = ticksOf(m.launch.pid);
        await sleep((at - t) * 1000);
        row.samples.push({ at, pss: pssMb(m.launch.pid), priv: privateMb(m.launch.pid), cpu: cpuPercent(before, ticksOf(m.launch.pid), at - t) });
        t = at;
      }
      await m.launch.stop();
      rows.push(row);
    }
    console.log('\nhidden in the tray (starry sky shown, then the window closed; bare windows hide on close too)');
    console.log('PSS / private MB of the process tree, CPU % of one core since the previous sample');
    const mb = (pss, priv) => `${pss.toFixed(0).padStart(4)} / ${priv.toFixed(0).padStart(3)} MB`;
    for (const row of rows)
      console.log(`${row.label.padEnd(24)} visible ${mb(row.visible, row.visiblePrivate)}   ` +
        row.samples.map((s) => `after ${String(s.at).padStart(2)} s: ${mb(s.pss, s.priv)} ${s.cpu.toFixed(1).padStart(5)} %`).join('   '));
  }
} finally {
  if (server) killGroup(server.child);
  killGroup(dbus);
  killGroup(xvfb);
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
