import { defineConfig } from '@playwright/test';
import { availableParallelism } from 'node:os';

// End-to-end tests drive Debian's Chromium (no browser download is possible here) against the
// built front end (appFile/, or E2E_ROOT), served on loopback by scripts/serve-static.mjs, with
// tests/e2e/fixtures mounted under /__fixtures__.
const PORT = Number(process.env.E2E_PORT ?? 4174);
const ROOT = process.env.E2E_ROOT ?? 'appFile';

export default defineConfig({
  testDir: 'tests/e2e',
  testMatch: '**/*.e2e.ts',
  fullyParallel: true,
  // Each worker runs its own Chromium: on a small machine more than one per core only adds timeouts.
  workers: process.env.CI ? Math.max(1, Math.min(4, availableParallelism())) : undefined,
  retries: 0,
  timeout: 30_000,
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
