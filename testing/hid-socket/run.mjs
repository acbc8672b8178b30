// Starts the virtual mouse's HID socket server: bundles main.ts (TypeScript, with the virtual
// mouse) with vite into a private folder and runs it with node. Arguments: see main.ts.
//   node testing/hid-socket/run.mjs --socket /tmp/x/hid.sock --control /tmp/x/ctl.sock
import { build } from 'vite';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const root = fileURLToPath(new URL('../..', import.meta.url));
const outDir = mkdtempSync(join(tmpdir(), 'hid-socket-'));
try {
  await build({
    configFile: false,
    root,
    logLevel: 'error',
    build: { ssr: 'testing/hid-socket/main.ts', outDir, emptyOutDir: true, rollupOptions: { output: { entryFileNames: 'main.mjs' } } },
  });
  const { main } = await import(pathToFileURL(join(outDir, 'main.mjs')).href);
  await main(process.argv.slice(2));
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
