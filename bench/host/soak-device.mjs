// A device side for the host's soak runs: serves the probe build's HID socket (one JSON line per
// message, bytes as hex) with mice that stream input reports at a set rate, and takes commands
// on its standard input, one JSON object per line:
//   {"rate": N}              input reports per second to each open interface (0 stops)
//   {"size": N}              bytes of each input report from now on (default 64)
//   {"attach": N}            attaches N more interfaces of the granted mouse (same serial)
//   {"detach": "extra"}      detaches every interface attached with "attach"
//   {"stall": true|false}    stops reading the socket (the host's writes pile up), or reads again
//   {"stats": true}          prints {"stats": {...}} on standard output
// It prints {"ready": true} once it listens.
import net from 'node:net';
import fs from 'node:fs';
import readline from 'node:readline';

const path = process.argv[2];
if (!path) {
  console.error('usage: soak-device.mjs SOCKET');
  process.exit(2);
}

// A vendor collection (usage page 0xFF60, usage 0x61) with one 64-byte input and one 64-byte
// output report, no report ids: shaped like the mouse's command interface, under a usage the
// front end does not take for the mouse (it leaves the soak mouse alone).
const DESCRIPTOR = '0660ff0961a101' + '1500' + '26ff00' + '7508' + '9540' + '0901' + '8102' + '9540' + '0901' + '9102' + 'c0';
const MOUSE = { vendorId: 0x1d57, productId: 0xfa60, serial: 'SOAK-1', productName: 'Soak mouse' };

let socket = null;
let buffer = '';
let rate = 0;
let size = 64;
let stalled = false;
let extra = 0;
const opened = new Set();
const stats = { sentInputs: 0, outputs: 0, opens: 0, closes: 0, featureGets: 0, connections: 0, maxOutputLine: 0 };

function send(obj) {
  if (socket && !socket.destroyed) socket.write(JSON.stringify(obj) + '\n');
}

function attach(id) {
  send({ type: 'attach', id, ...MOUSE, physical: 'soak-usb', descriptor: DESCRIPTOR });
}

function onLine(line) {
  let m;
  try {
    m = JSON.parse(line);
  } catch {
    return;
  }
  stats.maxOutputLine = Math.max(stats.maxOutputLine, line.length);
  if (m.type === 'open') {
    stats.opens++;
    opened.add(m.id);
    send({ type: 'open-result', id: m.id, error: '' });
  } else if (m.type === 'close') {
    stats.closes++;
    opened.delete(m.id);
  } else if (m.type === 'output') {
    stats.outputs++;
  } else if (m.type === 'get-feature') {
    stats.featureGets++;
    send({ type: 'feature', id: m.id, data: '' });
  }
}

const server = net.createServer((s) => {
  socket = s;
  stats.connections++;
  buffer = '';
  opened.clear();
  s.setEncoding('utf8');
  s.on('data', (chunk) => {
    buffer += chunk;
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      onLine(line);
    }
  });
  s.on('error', () => undefined);
  s.on('close', () => {
    if (socket === s) socket = null;
  });
  attach('soak-0');
});

// Input reports: as many as the rate asks for since the last tick, each with a running counter in
// its first four bytes so the page can tell a lost or reordered report.
let counter = 0;
let last = performance.now();
setInterval(() => {
  const now = performance.now();
  const due = Math.floor(((now - last) * rate) / 1000);
  if (due <= 0) return;
  last = now;
  if (!socket || stalled || opened.size === 0) return;
  const tail = '00'.repeat(Math.max(0, size - 4));
  for (let i = 0; i < due; i++) {
    const n = counter++ >>> 0;
    const head = [n & 255, (n >> 8) & 255, (n >> 16) & 255, (n >>> 24) & 255].map((b) => b.toString(16).padStart(2, '0')).join('');
    for (const id of opened) {
      send({ type: 'input', id, data: (head + tail).slice(0, Math.max(2, size * 2)) });
      stats.sentInputs++;
    }
  }
}, 2);

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  let c;
  try {
    c = JSON.parse(line);
  } catch {
    return;
  }
  if ('rate' in c) {
    rate = Number(c.rate) || 0;
    last = performance.now();
  }
  if ('size' in c) size = Math.max(1, Number(c.size) || 64);
  if ('attach' in c) for (let i = 0; i < Number(c.attach); i++) attach('soak-x' + ++extra);
  if (c.detach === 'extra') {
    for (let i = 1; i <= extra; i++) send({ type: 'detach', id: 'soak-x' + i });
    extra = 0;
  }
  if ('stall' in c && socket) {
    stalled = !!c.stall;
    if (stalled) socket.pause();
    else socket.resume();
  }
  if (c.stats) console.log(JSON.stringify({ stats: { ...stats, rate, size, stalled } }));
});

fs.rmSync(path, { force: true });
server.listen(path, () => console.log(JSON.stringify({ ready: true })));
