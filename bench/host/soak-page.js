// The page side of the host's soak runs (bench/host/soak.mjs): one scenario, named by SCENARIO and
// sized by SIZE (both put in front of this text by the driver), run inside the host window's
// real page. It reports {kind: 'done', ...} with what it counted, or {kind: 'failed', why}.
(async () => {
  const report = (m) => window.webkit.messageHandlers.probe.postMessage(m);
  const internals = window.__APP_HOST_INTERNALS__;
  const host = window.__APP_HOST__;
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  // A call that must settle: resolves with 'ok' or 'err', or 'late' after 60 s.
  const settles = (p) => new Promise((resolve) => {
    const late = setTimeout(() => resolve('late'), 60000);
    p.then(() => { clearTimeout(late); resolve('ok'); }, () => { clearTimeout(late); resolve('err'); });
  });
  const tally = { ok: 0, err: 0, late: 0 };
  const DEBUG = typeof SOAK_DEBUG !== 'undefined';
  const count = (what) => { tally[what]++; };

  async function device() {
    for (let i = 0; i < 300; i++) {
      const list = await navigator.hid.getDevices();
      const d = list.find((x) => x.productName === 'Soak mouse');
      if (d) return d;
      await wait(100);
    }
    throw new Error('no soak mouse');
  }

  const scenarios = {
    // Small calls, 100 at a time: each a refusal of the capability check.
    async calls() {
      for (let i = 0; i < SIZE; i += 100) {
        const batch = [];
        for (let k = 0; k < 100; k++) batch.push(settles(internals.invoke('plugin:window|set_size', { width: k })).then(count));
        await Promise.all(batch);
        if (i % 100000 === 0) report({ kind: 'progress', calls: i });
      }
      return { calls: SIZE, ...tally };
    },

    // Arguments of every JSON type and size, up to the bridge's bound and past it; answers that
    // echo what was sent (a refused link names itself).
    async args() {
      const values = [null, true, false, 0, -1.5, 1e308, '', '\u0000', 'a\u0000b', '\ud800', 'x\udc00y', '\ud83d\ude00', [], {}, [[[]]], { a: { b: [1, 'x', null] } }];
      const calls = [];
      for (const v of values) {
        calls.push(internals.invoke('update_tray_language', { lang: v }));
        calls.push(host.fs.writeTextFile('/nonexistent/soak.txt', typeof v === 'string' ? v : JSON.stringify(v)));
        calls.push(internals.invoke('plugin:shell|open', { path: v }));
      }
      for (const bytes of [0, 1, 1024, 65536, 262144, 1024 * 1024 - 64, 1024 * 1024 + 1, 10 * 1024 * 1024]) {
        const text = 'a'.repeat(bytes);
        calls.push(host.shell.open('https://example.invalid/\u0001' + text));
        calls.push(internals.invoke('update_tray_language', { lang: text }));
        calls.push(host.fs.writeTextFile('/nonexistent/soak.txt', text));
      }
      for (const bytes of [16 * 1024 * 1024, 17 * 1024 * 1024]) calls.push(host.fs.writeTextFile('/nonexistent/soak.txt', 'b'.repeat(bytes)));
      const arrays = [];
      for (let i = 0; i < 16; i++) arrays.push(new Array(100000).fill(i));
      calls.push(internals.invoke('update_tray_language', { lang: 'en_US', arrays }));
      calls.push(internals.invoke('update_tray_language', { lang: 'es_ES' }));
      for (let round = 0; round < SIZE; round++) {
        const answers = await Promise.all(calls.map((c) => settles(c)));
        answers.forEach(count);
      }
      return { calls: calls.length * SIZE, ...tally };
    },

    // The device streams input reports; the page takes every one, in order.
    async input() {
      const d = await device();
      await d.open();
      let got = 0, outOfOrder = 0, lastN = -1;
      d.addEventListener('inputreport', (e) => {
        const n = e.data.getUint32(0, true);
        if (lastN >= 0 && n !== lastN + 1) outOfOrder++;
        lastN = n;
        got++;
      });
      report({ kind: 'ready' });
      // Writes interleaved with the stream, as the front end's commands are.
      let writes = 0;
      let stopWriting = false;
      const writer = (async () => {
        while (!stopWriting) {
          const r = await settles(d.sendReport(0, new Uint8Array(64)));
          count(r);
          writes++;
          await wait(5);
        }
      })();
      for (let t = 0; t < SIZE; t += 10) {
        await wait(Math.min(10, SIZE - t) * 1000);
        if (DEBUG) report({ kind: 'progress', t: t + 10, got, writes, outOfOrder, ...tally });
      }
      stopWriting = true;
      await writer;
      report({ kind: 'stop-device' });
      // What is still on its way drains: until a second passes with nothing new (a minute at most).
      for (let last = -1, t = 0; got !== last && t < 60; t++) {
        last = got;
        await wait(1000);
      }
      return { got, outOfOrder, writes, ...tally };
    },

    // The page stops taking events for 10 s (its thread is busy) while the device streams.
    async busy() {
      const d = await device();
      await d.open();
      let got = 0;
      d.addEventListener('inputreport', () => got++);
      report({ kind: 'ready' });
      await wait(1000);
      const end = Date.now() + SIZE * 1000;
      while (Date.now() < end) { /* busy: no event is taken */ }
      await wait(3000);
      const before = got;
      await wait(2000);
      return { got, afterBusy: got - before, ...tally };
    },

    // Reports far larger than the descriptor says.
    async large() {
      const d = await device();
      await d.open();
      let got = 0, bytes = 0;
      d.addEventListener('inputreport', (e) => { got++; bytes += e.data.byteLength; });
      report({ kind: 'ready' });
      await wait(SIZE * 1000);
      return { got, bytes, ...tally };
    },

    // The device side stops reading while the page writes; every write settles.
    async stall() {
      const d = await device();
      await d.open();
      report({ kind: 'ready' });
      const writes = [];
      const end = Date.now() + SIZE * 1000;
      while (Date.now() < end) {
        writes.push(settles(d.sendReport(0, new Uint8Array(64))).then(count));
        await wait(2);
      }
      await Promise.all(writes);
      return { writes: writes.length, ...tally };
    },

    // Screens at work in the web view's style system: 200 boxes whose custom properties come
    // from their style attributes (as the component kit writes its variables), ten children each
    // drawn with one, every box hidden and shown again through its style every 800 ms for SIZE
    // seconds. Each showing left about 0.2 MB in the engine's style cache until its resolver was
    // built afresh; the host's upkeep (config/page/stylecache.js) has it built afresh each minute.
    async restyle() {
      const sheet = document.createElement('style');
      sheet.textContent = '.soak-kid { color: var(--soak-c); border: 1px solid var(--soak-c); }';
      document.head.appendChild(sheet);
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;left:0;top:0;z-index:5000;display:flex;flex-wrap:wrap';
      const holders = [];
      for (let i = 0; i < 200; i++) {
        const holder = document.createElement('div');
        holder.style.setProperty('--soak-c', `rgb(${i}, 100, 200)`);
        for (let k = 0; k < 10; k++) {
          const kid = document.createElement('span');
          kid.className = 'soak-kid';
          kid.textContent = String(k);
          holder.appendChild(kid);
        }
        holders.push(holder);
        box.appendChild(holder);
      }
      document.body.appendChild(box);
      let toggles = 0;
      for (const end = Date.now() + SIZE * 1000; Date.now() < end; toggles++) {
        for (const holder of holders) holder.style.display = toggles % 2 ? '' : 'none';
        await wait(800);
      }
      box.remove();
      sheet.remove();
      return { toggles };
    },

    // Interfaces come and go in numbers; the page keeps listing them. The front end reloads the
    // page on plug events, so the count lives in session storage across the reloads.
    async interfaces() {
      const saved = JSON.parse(sessionStorage.getItem('soak') || '{"i":0,"connects":0,"disconnects":0,"reloads":-1,"ok":0,"err":0,"late":0}');
      saved.reloads++;
      const keep = () => sessionStorage.setItem('soak', JSON.stringify(saved));
      keep();
      navigator.hid.addEventListener('connect', () => { saved.connects++; keep(); });
      navigator.hid.addEventListener('disconnect', () => { saved.disconnects++; keep(); });
      await device();
      if (saved.reloads === 0) report({ kind: 'ready' });
      for (; saved.i < SIZE * 20; saved.i++, keep()) {
        const t0 = performance.now();
        saved[await settles(navigator.hid.getDevices())]++;
        if (DEBUG) report({ kind: 'progress', ms: Math.round(performance.now() - t0), ...saved });
        await wait(100);
      }
      sessionStorage.removeItem('soak');
      return saved;
    },
  };

  try {
    while (!internals || !navigator.hid) await wait(50);
    const result = await scenarios[SCENARIO]();
    report({ kind: 'done', scenario: SCENARIO, ...result });
  } catch (e) {
    report({ kind: 'failed', why: String((e && e.stack) || e) });
  }
})();
