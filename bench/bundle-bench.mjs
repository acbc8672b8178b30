// Sizes of the built front end: what the start page loads before it can render (the entry
// script and every chunk it imports statically, the style sheets of those), and every chunk
// with its raw, gzip and Brotli size and what loads it. Builds into a private folder with the
// project's Vite configuration. Goal: initial JS at most 200 kB gzip.
// Usage: node bench/bundle-bench.mjs [--all]   (--all lists the language tables one by one too)
import { build } from 'vite';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const root = fileURLToPath(new URL('..', import.meta.url));
const outDir = mkdtempSync(join(tmpdir(), 'bundle-bench-'));
const listAll = process.argv.includes('--all');

try {
  await build({
    root: join(root, 'frontend'),
    configFile: join(root, 'vite.config.ts'),
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, manifest: 'manifest.json' },
  });
  const manifest = JSON.parse(readFileSync(join(outDir, 'manifest.json'), 'utf8'));
  const sizes = new Map();
  const sizeOf = (file) => {
    if (!sizes.has(file)) {
      const bytes = readFileSync(join(outDir, file));
      sizes.set(file, {
        raw: bytes.length,
        gzip: gzipSync(bytes, { level: 9 }).length,
        brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
      });
    }
    return sizes.get(file);
  };

  // The start page's closure: the entry and its static imports, transitively.
  const entryKey = Object.keys(manifest).find((k) => manifest[k].isEntry);
  const initial = new Set();
  const initialCss = new Set();
  const visit = (key) => {
    const chunk = manifest[key];
    if (!chunk || initial.has(chunk.file)) return;
    initial.add(chunk.file);
    for (const css of chunk.css ?? []) initialCss.add(css);
    for (const dep of chunk.imports ?? []) visit(dep);
  };
  visit(entryKey);

  // The chunks that a dynamic import names (the others are shared by them); a style sheet
  // loads with the chunk that owns it.
  const named = new Set();
  const cssOwner = new Map();
  for (const chunk of Object.values(manifest)) {
    for (const dyn of chunk.dynamicImports ?? []) if (manifest[dyn]) named.add(manifest[dyn].file);
    for (const css of chunk.css ?? []) if (!cssOwner.has(css)) cssOwner.set(css, chunk.file);
  }
  const howLoaded = (file) => {
    if (initial.has(file) || initialCss.has(file)) return 'at start';
    if (cssOwner.has(file)) return `with ${cssOwner.get(file).replace('assets/', '')}`;
    return named.has(file) ? 'on first use' : 'shared by lazy chunks';
  };

  const kb = (n) => (n / 1000).toFixed(1).padStart(7);
  const sum = (files, key) => [...files].reduce((a, f) => a + sizeOf(f)[key], 0);
  console.log('start page (entry and its static imports)     raw kB  gzip kB  brotli kB');
  console.log(`  JS  (${String(initial.size).padStart(2)} files)${''.padEnd(28)}${kb(sum(initial, 'raw'))}  ${kb(sum(initial, 'gzip'))}  ${kb(sum(initial, 'brotli'))}`);
  console.log(`  CSS (${String(initialCss.size).padStart(2)} files)${''.padEnd(28)}${kb(sum(initialCss, 'raw'))}  ${kb(sum(initialCss, 'gzip'))}  ${kb(sum(initialCss, 'brotli'))}`);
  const goal = sum(initial, 'gzip') <= 200_000 ? 'met' : 'NOT met';
  console.log(`  goal: initial JS <= 200 kB gzip: ${goal}\n`);

  const files = new Set();
  for (const chunk of Object.values(manifest)) {
    files.add(chunk.file);
    for (const css of chunk.css ?? []) files.add(css);
  }
  const rows = [...files].map((file) => ({ file, ...sizeOf(file) })).sort((a, b) => b.gzip - a.gzip);
  const isTable = (f) => /assets\/[a-z]{2}_[A-Z]{2}-[\w-]+\.js$/.test(f);
  console.log('chunk                                          raw kB  gzip kB  brotli kB  loaded');
  let tables = { n: 0, raw: 0, gzip: 0, brotli: 0 };
  for (const r of rows) {
    if (!listAll && isTable(r.file)) {
      tables = { n: tables.n + 1, raw: tables.raw + r.raw, gzip: tables.gzip + r.gzip, brotli: tables.brotli + r.brotli };
      continue;
    }
    console.log(`${r.file.replace('assets/', '').padEnd(45)}${kb(r.raw)}  ${kb(r.gzip)}  ${kb(r.brotli)}   ${howLoaded(r.file)}`);
  }
  if (tables.n)
    console.log(`${`(${tables.n} language tables, one each)`.padEnd(45)}${kb(tables.raw)}  ${kb(tables.gzip)}  ${kb(tables.brotli)}   on first use (es_ES and the language in use)`);
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
