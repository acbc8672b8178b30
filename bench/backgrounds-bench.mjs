// Frame cost of each home page background at 1530 x 865 in headless Chromium (software WebGL).
// Builds the front end into a private folder, serves it on loopback and, per background, times
// every animation-frame callback for a few seconds after a warm-up. The floor is an empty
// animation-frame loop on a blank page in the same run.
// Usage: node bench/backgrounds-bench.mjs [seconds per background, default 3]
import { build } from 'vite';
import { chromium } from '@playwright/test';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const SCENES = ['starry', 'jellyfish', 'sea', 'fireworks', 'particle', 'snow'];
const PORT = 4207;
const seconds = Number(process.argv[2] ?? 3);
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

function summarise(frames, span) {
  const ms = frames.map((f) => f.ms).sort((a, b) => a - b);
  const pick = (q) => ms[Math.min(ms.length - 1, Math.floor(q * ms.length))] ?? 0;
  const mean = ms.reduce((a, b) => a + b, 0) / Math.max(1, ms.length);
  return { fps: frames.length / span, mean, p50: pick(0.5), p95: pick(0.95), max: ms.at(-1) ?? 0 };
}

async function measure(page, url, setup) {
  await page.goto(url);
  if (setup) await setup();
  await page.waitForTimeout(1000);
  await page.evaluate(() => ((/** @type {any} */ (window)).__frames = []));
  await page.waitForTimeout(seconds * 1000);
  const frames = await page.evaluate(() => (/** @type {any} */ (window)).__frames);
  return summarise(frames, seconds);
}

const row = (name, s, floor) =>
  `${name.padEnd(10)} ${s.fps.toFixed(1).padStart(6)} ${(s.fps / floor.fps).toFixed(2).padStart(6)}` +
  ` ${s.mean.toFixed(2).padStart(7)} ${s.p50.toFixed(2).padStart(7)} ${s.p95.toFixed(2).padStart(7)} ${s.max.toFixed(2).padStart(7)}`;

let server;
let browser;
try {
  await build({ root: join(root, 'frontend'), configFile: join(root, 'vite.config.ts'), logLevel: 'error', build: { outDir, emptyOutDir: true } });
  server = spawn(process.execPath, [join(root, 'scripts/serve-static.mjs'), outDir, String(PORT)], { stdio: 'ignore' });
  await new Promise((r) => setTimeout(r, 500));
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  const base = `http://127.0.0.1:${PORT}/`;

  const blank = await browser.newPage({ viewport: { width: 1530, height: 865 } });
  await blank.addInitScript(timeFrames);
  const floor = await measure(blank, 'data:text/html,<title>floor</title>', () =>
    blank.evaluate(() => {
      const loop = () => requestAnimationFrame(loop);
      loop();
    }),
  );
  await blank.close();

  console.log(`backgrounds at 1530 x 865, ${seconds} s each; frame callback times in ms`);
  console.log('scene         fps  ratio    mean     p50     p95     max');
  console.log(row('(floor)', floor, floor));
  for (const name of SCENES) {
    const page = await browser.newPage({ viewport: { width: 1530, height: 865 } });
    await page.addInitScript(timeFrames);
    await page.addInitScript((n) => {
      localStorage.setItem('ql-mouse-home-bg', n);
      localStorage.setItem('lang', 'en_US');
    }, name);
    console.log(row(name, await measure(page, base), floor));
    await page.close();
  }
} finally {
  await browser?.close();
  server?.kill();
  rmSync(outDir, { recursive: true, force: true });
}
