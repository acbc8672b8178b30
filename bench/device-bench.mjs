// Builds bench/device-bench.ts with vite into a private folder and runs it with node.
// Usage: node bench/device-bench.mjs
import { build } from 'vite';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const root = fileURLToPath(new URL('..', import.meta.url));
const outDir = mkdtempSync(join(tmpdir(), 'device-bench-'));
try {
  await build({
    configFile: false,
    root,
    logLevel: 'error',
    build: { ssr: 'bench/device-bench.ts', outDir, emptyOutDir: true, rollupOptions: { output: { entryFileNames: 'device-bench.mjs' } } },
  });
  const { main } = await import(pathToFileURL(join(outDir, 'device-bench.mjs')).href);
  await main();
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
