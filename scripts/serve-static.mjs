// A small static server for the built front end, used by the end-to-end tests and benchmarks.
// It resolves paths the way the host does: the file, then R.html, then R/index.html, then the
// start page. Extra folders can be mounted with PREFIX=DIR arguments (test fixtures).
// Usage: node scripts/serve-static.mjs ROOT PORT [PREFIX=DIR ...]
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

const [rootArg = 'appFile', portArg = '4174', ...mounts] = process.argv.slice(2);
const root = resolve(rootArg);
const extra = mounts.map((m) => {
  const i = m.indexOf('=');
  return { prefix: m.slice(0, i), dir: resolve(m.slice(i + 1)) };
});

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
  '.png': 'image/png', '.ico': 'image/vnd.microsoft.icon', '.svg': 'image/svg+xml', '.txt': 'text/plain',
  '.bin': 'application/octet-stream', '.woff2': 'font/woff2',
};

async function fileIn(base, rel) {
  const full = normalize(join(base, rel));
  if (full !== base && !full.startsWith(base + sep)) return null;
  try {
    const s = await stat(full);
    return s.isFile() ? full : null;
  } catch {
    return null;
  }
}

async function resolvePath(pathname) {
  let p = pathname.endsWith('/') ? pathname.slice(0, -1) : pathname;
  try { p = decodeURIComponent(p); } catch { /* served as given */ }
  for (const { prefix, dir } of extra) {
    if (p.startsWith(prefix + '/')) return fileIn(dir, p.slice(prefix.length + 1));
  }
  const r = p === '' ? 'index.html' : p.slice(1);
  return (await fileIn(root, r)) ?? (await fileIn(root, r + '.html'))
    ?? (await fileIn(root, join(r, 'index.html'))) ?? (await fileIn(root, 'index.html'));
}

createServer(async (req, res) => {
  const url = new URL(req.url ?? '/', 'http://127.0.0.1');
  const file = await resolvePath(url.pathname);
  if (!file) {
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('not found');
    return;
  }
  const body = await readFile(file);
  res.writeHead(200, {
    'Content-Type': TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream',
    'Cache-Control': 'no-store',
  });
  res.end(body);
}).listen(Number(portArg), '127.0.0.1', () => {
  process.stdout.write(`serving ${root} on http://127.0.0.1:${portArg}/\n`);
});
