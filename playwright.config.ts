import { defineConfig } from '@playwright/test';
import { availableParallelism, loadavg } from 'node:os';
import { readFileSync } from 'node:fs';

// End-to-end tests drive Debian's Chromium (no browser download is possible here) against the
// built front end (appFile/, or E2E_ROOT), served on loopback by scripts/serve-static.mjs, with
// tests/e2e/fixtures mounted under /__fixtures__.
const PORT = Number(process.env.E2E_PORT ?? 4174);
const ROOT = process.env.E2E_ROOT ?? 'appFile';

// Workers and time limits follow the machine. Each worker runs its own Chromium, whose page
// animates a background with software rendering: it wants about one and a half cores while a
// home page shows, so more than one worker per two cores only adds waiting. A test takes about
// 3 s on a free machine; its limits grow with the demand on the cores (the workers plus what
// already runs beside the suite), so that a busy or small machine makes the suite slower,
// never failing. The figures are taken once, in the runner, and handed to the workers.
function machine(): { workers: number; slowdown: number } {
  if (process.env.E2E_MACHINE) return JSON.parse(process.env.E2E_MACHINE);
  const cores = availableParallelism();
  const fromCli = cliWorkers();
  const workers = fromCli ?? Math.max(1, Math.min(4, Math.floor(cores / 2)));
  // Runnable processes right now (the load average lags behind processes just started).
  let runnable = 0;
  try {
    runnable = Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[3].split('/')[0]) - 1;
  } catch {
    /* not Linux: the load average alone */
  }
  const busy = Math.max(loadavg()[0], runnable, 0);
  const slowdown = Math.min(6, Math.max(1, (workers * 1.5 + busy) / cores));
  const figures = { workers, slowdown: Math.round(slowdown * 100) / 100 };
  process.env.E2E_MACHINE = JSON.stringify(figures);
  return figures;
}

/** The worker count given on the command line (--workers=N, --workers N, -j N), if any. */
function cliWorkers(): number | undefined {
  const args = process.argv;
  for (let i = 0; i < args.length; i++) {
    const m = args[i].match(/^(?:--workers|-j)(?:=(\d+))?$/) ?? args[i].match(/^-j(\d+)$/);
    if (!m) continue;
    const n = Number(m[1] ?? args[i + 1]);
    if (Number.isInteger(n) && n > 0) return n;
  }
  return undefined;
}

const { workers, slowdown } = machine();

export default defineConfig({
  testDir: 'tests/e2e',
  testMatch: '**/*.e2e.ts',
  fullyParallel: true,
  workers,
  retries: 0,
  timeout: Math.round(30_000 * slowdown),
  expect: { timeout: Math.round(5_000 * slowdown) },
  reporter: [['list'], ['json', { outputFile: process.env.E2E_REPORT ?? 'test-results/e2e.json' }]],
  use: {
    baseURL: `http://127.0.0.1:${PORT}`,
    viewport: { width: 1530, height: 865 },
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ],
    },
  },
  webServer: {
    command: `node scripts/serve-static.mjs ${ROOT} ${PORT} /__fixtures__=tests/e2e/fixtures`,
    url: `http://127.0.0.1:${PORT}/`,
    reuseExistingServer: !process.env.CI,
    timeout: 30_000,
  },
});
