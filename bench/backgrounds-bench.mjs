// Frame cost of each home page background at 1530 x 865 in headless Chromium (software WebGL).
// Builds the front end into a private folder, serves it on loopback and, per background, times
// every animation-frame callback for a few seconds after a warm-up. The floor is an empty
// animation-frame loop on a blank page in the same run. Chromium rasterises 2D canvases after the
// callback, so the CPU of the whole browser process tree over the same span is printed beside the
// callback times (in % of one core and in ms per frame).
// Usage: node bench/backgrounds-bench.mjs [seconds per background, default 3] [scene ...]
// BENCH_PORT sets the loopback port (default 4207).
import { build } from 'vite';
import { chromium } from '@playwright/test';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ALL_SCENES = ['starry', 'jellyfish', 'sea', 'fireworks', 'particle', 'snow'];
const PORT = Number(process.env.BENCH_PORT ?? 4207);
const seconds = Number(process.argv[2] ?? 3);
const SCENES = process.argv.length > 3 ? ALL_SCENES.filter((n) => process.argv.slice(3).includes(n)) : ALL_SCENES;
const TICKS = 100; // clock ticks per second of /proc/<pid>/stat on Linux

/** The pid and every descendant of it. */
function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // The process ended while the table was read.
    }
  }
  const out = [];
  const walk = (p) => {
    out.push(p);
    for (const c of children.get(p) ?? []) walk(c);
  };
  walk(pid);
  return out;
}

/** User plus system CPU seconds used so far by the browser: every process below this one but the server. */
function treeCpu(serverPid) {
  let ticks = 0;
  for (const p of processTree(process.pid)) {
    if (p === process.pid || p === serverPid) continue;
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // Ended meanwhile.
    }
  }
  return ticks / TICKS;
}
const root = fileURLToPath(new URL('..', import.meta.url));
const outDir = mkdtempSync(join(tmpdir(), 'backgrounds-bench-'));

/** Wraps requestAnimationFrame so that every callback's duration is recorded. */
function timeFrames() {
  const raf = window.requestAnimationFrame.bind(window);
  const w = /** @type {any} */ (window);
  w.__frames = [];
  window.requestAnimationFrame = (cb) =>
    raf((t) => {
      const start = performance.now();
      cb(t);
      w.__frames.push({ at: start, ms: performance.now() - start });
    });
}

function summarise(frames, span, cpu) {
  const ms = frames.map((f) => f.ms).sort((a, b) => a - b);
  const pick = (q) => ms[Math.min(ms.length - 1, Math.floor(q * ms.length))] ?? 0;
  const mean = ms.reduce((a, b) => a + b, 0) / Math.max(1, ms.length);
  return {
    fps: frames.length / span, mean, p50: pick(0.5), p95: pick(0.95), max: ms.at(-1) ?? 0,
    cpu: (100 * cpu) / span, cpuPerFrame: (1000 * cpu) / Math.max(1, frames.length),
  };
}

async function measure(serverPid, page, url, setup) {
  await page.goto(url);
  if (setup) await setup();
  await page.waitForTimeout(1000);
  await page.evaluate(() => ((/** @type {any} */ (window)).__frames = []));
  const cpu0 = treeCpu(serverPid);
  const t0 = performance.now();
  await page.waitForTimeout(seconds * 1000);
  const frames = await page.evaluate(() => (/** @type {any} */ (window)).__frames);
  const span = (performance.now() - t0) / 1000;
  return summarise(frames, span, treeCpu(serverPid) - cpu0);
}

const row = (name, s, floor) =>
  `${name.padEnd(10)} ${s.fps.toFixed(1).padStart(6)} ${(s.fps / floor.fps).toFixed(2).padStart(6)}` +
  ` ${s.mean.toFixed(2).padStart(7)} ${s.p50.toFixed(2).padStart(7)} ${s.p95.toFixed(2).padStart(7)} ${s.max.toFixed(2).padStart(7)}` +
  ` ${s.cpu.toFixed(0).padStart(6)} ${s.cpuPerFrame.toFixed(2).padStart(8)}`;

let server;
let browser;
try {
  await build({ root: join(root, 'frontend'), configFile: join(root, 'vite.config.ts'), logLevel: 'error', build: { outDir, emptyOutDir: true } });
  server = spawn(process.execPath, [join(root, 'scripts/serve-static.mjs'), outDir, String(PORT)], { stdio: 'ignore' });
  await new Promise((r) => setTimeout(r, 500));
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  const base = `http://127.0.0.1:${PORT}/`;
  const pid = server.pid;

  const blank = await browser.newPage({ viewport: { width: 1530, height: 865 } });
  await blank.addInitScript(timeFrames);
  const floor = await measure(pid, blank, 'data:text/html,<title>floor</title>', () =>
    blank.evaluate(() => {
      const loop = () => requestAnimationFrame(loop);
      loop();
    }),
  );
  await blank.close();

  console.log(`backgrounds at 1530 x 865, ${seconds} s each; frame callback times in ms`);
  console.log('scene         fps  ratio    mean     p50     p95     max   cpu%  cpu ms/f');
  console.log(row('(floor)', floor, floor));
  for (const name of SCENES) {
    const page = await browser.newPage({ viewport: { width: 1530, height: 865 } });
    await page.addInitScript(timeFrames);
    await page.addInitScript((n) => {
      localStorage.setItem('ql-mouse-home-bg', n);
      localStorage.setItem('lang', 'en_US');
    }, name);
    console.log(row(name, await measure(pid, page, base), floor));
    await page.close();
  }
} finally {
  await browser?.close();
  server?.kill();
  rmSync(outDir, { recursive: true, force: true });
}
