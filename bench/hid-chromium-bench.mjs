// WebHID round trip in Chromium with the virtual mouse's in-page door (the shim that the
// end-to-end tests install): the same commands as bench/host/hid_bench.sh, against the mouse's
// own reply time in the same page (its reply timer). Prints the figures.
//   node bench/hid-chromium-bench.mjs [commands] [reply-delay-ms]
import { fileURLToPath } from 'node:url';
import { rolldown } from 'rolldown';
import { chromium } from 'playwright-core';

const COMMANDS = Number(process.argv[2] ?? 1000);
const REPLY_DELAY_MS = Number(process.argv[3] ?? 1);

const build = await rolldown({ input: fileURLToPath(new URL('../testing/virtual-mouse/shim.ts', import.meta.url)), platform: 'browser', logLevel: 'warn' });
const { output } = await build.generate({ format: 'iife', name: '__virtualMouseShim' });
await build.close();

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
try {
  const page = await browser.newPage();
  await page.route('http://bench.test/**', (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>bench</title>' }));
  const options = { mice: [{ preset: 'wired', replyDelayMs: REPLY_DELAY_MS }] };
  await page.addInitScript({ content: `${output[0].code}\n__virtualMouseShim.installShim(${JSON.stringify(options)});` });
  await page.goto('http://bench.test/');
  const result = await page.evaluate(async ([commands, delay]) => {
    const [device] = await navigator.hid.getDevices();
    await device.open();
    let answered = null;
    device.addEventListener('inputreport', () => {
      if (answered) {
        const a = answered;
        answered = null;
        a();
      }
    });
    const frame = new Uint8Array(64);
    frame.set([0x55, 0x0e, 0x01, 0x0b, 0x2e]);
    const once = async () => {
      const reply = new Promise((r) => (answered = r));
      await device.sendReport(0, frame);
      await reply;
    };
    for (let i = 0; i < 50; i++) await once();
    const times = [];
    for (let i = 0; i < commands; i++) {
      const t0 = performance.now();
      await once();
      times.push(performance.now() - t0);
    }
    // The mouse's own reply time: its reply timer, as long as it takes in this page.
    const own = [];
    for (let i = 0; i < commands; i++) {
      const t0 = performance.now();
      await new Promise((r) => setTimeout(r, delay));
      own.push(performance.now() - t0);
    }
    return { times, own };
  }, [COMMANDS, REPLY_DELAY_MS]);
  const stats = (list) => {
    const s = [...list].sort((a, b) => a - b);
    const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
    return { mean: s.reduce((a, b) => a + b, 0) / s.length, median: at(0.5), p95: at(0.95) };
  };
  const rtt = stats(result.times);
  const mouse = stats(result.own);
  const f = (v) => v.toFixed(3).padStart(8);
  console.log(`Chromium with the virtual mouse in the page, ${COMMANDS} commands, reply delay ${REPLY_DELAY_MS} ms`);
  console.log('                                              mean   median      p95');
  console.log(`Chromium: page -> shim -> mouse -> page       ${f(rtt.mean)} ${f(rtt.median)} ${f(rtt.p95)}`);
  console.log(`  the mouse's own reply time (its timer)      ${f(mouse.mean)} ${f(mouse.median)} ${f(mouse.p95)}`);
  console.log(`  the shim's extra per command                ${f(rtt.mean - mouse.mean)} ${f(rtt.median - mouse.median)}`);
  console.log(`  ratio round trip / own reply time           ${f(rtt.mean / mouse.mean)} ${f(rtt.median / mouse.median)}`);
} finally {
  await browser.close();
}
