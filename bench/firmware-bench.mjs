// Builds bench/firmware-bench.ts with vite into a private folder and runs it with node.
// Usage: node bench/firmware-bench.mjs
import { build } from 'vite';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const root = fileURLToPath(new URL('..', import.meta.url));
const outDir = mkdtempSync(join(tmpdir(), 'firmware-bench-'));
try {
  await build({
    configFile: false,
    root,
    logLevel: 'error',
    build: { ssr: 'bench/firmware-bench.ts', outDir, emptyOutDir: true, rollupOptions: { output: { entryFileNames: 'firmware-bench.mjs' } } },
  });
  const { main } = await import(pathToFileURL(join(outDir, 'firmware-bench.mjs')).href);
  await main();
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
