// The page side of the soak benchmark's session row (bench/host/soak.mjs): a user at work in the
// real front end, in the host window, with the virtual mouse (testing/hid-socket) moving all the
// while. Round after round it switches profiles, changes the DPI and saves a macro, as a user
// would with the pointer; at the times UPDATES_AT names it updates the mouse's firmware with a
// 400 KiB image, until SESSION_S seconds have passed. The page reloads on plug events (the mouse
// restarts after each update), so the script keeps its progress in session storage. The driver
// puts SESSION_S, UPDATES_AT and IMAGE_SIZE in front of this text.
//
// Reports over the probe channel: {kind: 'ready'} once the mouse's device page first shows,
// {kind: 'op', ...} per operation, and at the end {kind: 'done', ...counts} or {kind: 'failed'}.
(async () => {
  const report = (m) => window.webkit.messageHandlers.probe.postMessage(m);
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (cond, ms = 60000) => {
    for (const end = Date.now() + ms; Date.now() < end; await wait(100)) {
      const v = cond();
      if (v) return v;
    }
    return null;
  };
  const q = (s) => document.querySelector(s);
  const qa = (s) => [...document.querySelectorAll(s)];
  const shown = (text) => document.body.textContent.includes(text);

  const KEY = 'soak-session';
  const s = JSON.parse(sessionStorage.getItem(KEY) || 'null') || {
    stage: 'seed', startedAt: 0, round: 0, updatesDone: 0, updateAttempts: 0, loads: 0,
    switches: 0, dpiWrites: 0, macroSaves: 0, failures: [], lastDpi: null, lastMacro: null, activeProfile: null,
  };
  s.loads++;
  const keep = () => sessionStorage.setItem(KEY, JSON.stringify(s));
  keep();
  const fail = (op, why) => {
    s.failures.push({ op, why: String(why).slice(0, 200), at: Math.round((Date.now() - s.startedAt) / 1000) });
    keep();
    report({ kind: 'op', op, ok: false, why: String(why).slice(0, 200) });
  };
  const elapsed = () => (Date.now() - s.startedAt) / 1000;

  // The image the update sends: IMAGE_SIZE bytes of a fixed pseudo-random sequence, which the
  // driver computes too to check the mouse's flash.
  const image = () => {
    const out = new Uint8Array(IMAGE_SIZE);
    let x = 0x2545f491;
    for (let i = 0; i < out.length; i++) {
      x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
      out[i] = x & 0xff;
    }
    return out;
  };
  const pageFetch = window.fetch.bind(window);
  window.fetch = (input, init) => (/(^|\/)firmware\/[^/]*\.bin$/.test(String((input && input.url) || input))
    ? Promise.resolve(new Response(image(), { status: 200, headers: { 'content-type': 'application/octet-stream' } }))
    : pageFetch(input, init));

  // What a user's typing over a field's selected text does to it: a key goes down (number fields
  // take where the change starts from the selection at that moment), the value changes through
  // the element's own setter with its input event, the key comes up.
  const type = (el, text) => {
    el.focus();
    el.select();
    el.dispatchEvent(new KeyboardEvent('keydown', { key: text[0], bubbles: true }));
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new KeyboardEvent('keyup', { key: text[0], bubbles: true }));
  };
  const key = (el, k) => {
    for (const t of ['keydown', 'keyup']) el.dispatchEvent(new KeyboardEvent(t, { key: k, code: k, bubbles: true }));
  };

  const tabs = () => qa('.configurator-tab');
  const homeSettled = () => { const add = q('[data-testid="add-device"]'); return !!q('[data-testid="home-page"]') && !!add && !add.disabled; };
  const cards = () => qa('[data-testid="device-card"]').length;
  // The device page with the mouse connected: its DPI boxes carry the values it read.
  const connected = () => q('[data-testid="device-page"]') && tabs().length === 4 && q('[data-tab="mousedpi"] input[aria-label$=" value"]:not([readonly])');
  const toDevicePage = () => until(() => {
    if (connected()) return true;
    if (homeSettled() && cards() > 0 && !q('[data-testid="device-page"]')) q('[data-testid="device-card"]').click();
    return false;
  }, 120000);
  const openTab = async (i) => {
    tabs()[i].click();
    await until(() => tabs()[i].getAttribute('aria-selected') === 'true', 10000);
  };

  async function seed() {
    if (!(await until(() => homeSettled() && cards() > 0, 120000))) throw new Error('the granted mouse did not show on the home page');
    // The user's language, and two macros in the library (as a user who recorded them before).
    localStorage.setItem('store_language', JSON.stringify('en_US'));
    localStorage.setItem('language', 'en_US');
    const action = (code, what) => ({ id: `${code}-${what}`, type: 1, webCode: code, keyChar: code.slice(-1).toLowerCase(), action: what });
    localStorage.setItem('macro_20251124094022', JSON.stringify(['Burst', 'Hold'].map((name) => ({
      name, type: 0, actions: [action('KeyA', 'keydown'), action('KeyA', 'keyup')],
    }))));
    s.stage = 'profile';
    keep();
    location.reload();
  }

  // The right button bound to a macro, and a second profile, made with the sidebar's create dialog.
  async function createProfile() {
    if (!(await toDevicePage())) throw new Error('the device page did not show with the mouse connected');
    report({ kind: 'ready' });
    s.startedAt = Date.now();
    // The right button plays the first macro; the profile made next is a copy, so both bind it.
    await openTab(0);
    const macroTab = await until(() => qa('.mouse-key-tab').find((t) => t.textContent.trim() === 'Macro'), 10000);
    if (!macroTab) throw new Error('no macro tab');
    macroTab.click();
    const row = await until(() => q('[data-testid="macro-row"]'), 10000);
    if (!row) throw new Error('no macro in the library');
    // Each step waits for what the screen shows, not for a time: a loaded machine renders late.
    q('[data-testid="key-callout-1"]').click();
    if (!(await until(() => q('[data-testid="key-callout-1"]')?.classList.contains('key-actived'), 10000))) throw new Error('the right button was not selected');
    row.click();
    if (!(await until(() => q('[data-testid="key-callout-1"]').textContent.includes('Burst'), 30000))) throw new Error('the macro did not bind to the right button');
    if (qa('[data-testid="profile-row"]').length < 2) {
      q('[data-testid="create-profile"]').click();
      const name = await until(() => q('[data-testid="create-profile-name"]'), 10000);
      if (!name) throw new Error('no create dialog');
      type(name, 'Work');
      await until(() => name.value === 'Work', 5000);
      q('[data-testid="create-profile-ok"]').click();
      if (!(await until(() => qa('[data-testid="profile-row"]').length === 2, 10000))) throw new Error('the profile was not created');
    }
    s.stage = 'run';
    keep();
  }

  async function switchProfile() {
    const rows = qa('[data-testid="profile-row"]');
    const next = rows.findIndex((r) => r.dataset.active !== 'true');
    if (next < 0) return fail('switch', 'no inactive profile');
    rows[next].querySelector('.profile-row-name').click();
    if (!(await until(() => qa('[data-testid="profile-row"]')[next]?.dataset.active === 'true', 15000))) return fail('switch', 'the row did not become active');
    s.switches++;
    s.activeProfile = next;
    keep();
  }

  async function changeDpi() {
    await openTab(1);
    const box = await until(() => q('[data-tab="mousedpi"] input[aria-label$=" value"]:not([readonly])'), 10000);
    if (!box) return fail('dpi', 'no editable DPI box');
    const value = String(400 + 50 * (s.round % 300));
    type(box, value);
    if (!(await until(() => box.value === value, 5000))) return fail('dpi', `the box took ${box.value} for the typed ${value}`);
    key(box, 'Enter');
    if (!(await until(() => box.value === value, 10000))) return fail('dpi', `the box shows ${box.value} after Enter, not ${value}`);
    s.dpiWrites++;
    s.lastDpi = { level: box.getAttribute('aria-label'), value: Number(value) };
    keep();
    box.blur();
  }

  // The first macro of the library opened in its editor from the key tab's macro list: the
  // editor's repeat box, or null once `op` failed.
  async function openFirstMacro(op) {
    const failed = (why) => {
      fail(op, why);
      return null;
    };
    await openTab(0);
    const macroTab = qa('.mouse-key-tab').find((t) => t.textContent.trim() === 'Macro');
    if (!macroTab) return failed('no macro tab');
    macroTab.click();
    const edit = await until(() => q('[data-testid="macro-row"] [data-testid="macro-edit"]'), 10000);
    if (!edit) return failed('no macro to edit');
    edit.click();
    return (await until(() => q('[data-testid="macro-cycle"]'), 10000)) || failed('the editor did not open');
  }

  async function saveMacro() {
    const cycle = await openFirstMacro('macro');
    if (!cycle) return;
    const repeat = String(1 + (s.round % 200));
    type(cycle, repeat);
    await until(() => cycle.value === repeat, 5000);
    const notices = qa('.macro-notice').length;
    q('[data-testid="macro-save"]').click();
    const result = await until(() => {
      const fresh = qa('.macro-notice').slice(notices).map((n) => n.textContent).join(' ');
      return (fresh.includes('Save successful') && 'ok') || (fresh.trim() && fresh);
    }, 20000);
    q('[data-testid="macro-exit"]')?.click();
    await until(() => !q('[data-testid="macro-save"]'), 5000);
    if (result !== 'ok') return fail('macro', result || 'no notice after the save');
    s.macroSaves++;
    s.lastMacro = { name: 'Burst', repeat: Number(repeat) };
    keep();
  }

  // The macro editor opened and left again without a change (to tell its cost from the save's).
  async function openEditor() {
    if (!(await openFirstMacro('editor'))) return;
    await wait(1000);
    // Leaving without a save asks first: "Exit directly" (clicked again while the prompt still grows in).
    q('[data-testid="macro-exit"]')?.click();
    if (!(await until(() => {
      q('[data-testid="macro-direct-exit"]')?.click();
      return !q('[data-testid="macro-save"]');
    }, 5000))) return fail('editor', 'the editor did not close');
    s.macroSaves++;
    keep();
  }

  // One firmware update from the system settings tab; the mouse restarts after a good one, which
  // takes the page home and reloads it.
  async function update() {
    s.tries = (s.tries || 0) + 1;
    keep();
    await openTab(3);
    const upgrade = await until(() => {
      const b = q('[data-tab="mousesetting"] [data-row="mouseVersion"] [data-part="button"]');
      return b && !b.disabled && b;
    }, 20000);
    if (!upgrade) return fail('update', 'no upgrade button');
    upgrade.click();
    const confirm = await until(() => q('[data-testid="firmware-dialog"] button[data-autofocus]'), 10000);
    if (!confirm) return fail('update', 'no confirm button');
    s.updateAttempts++;
    keep();
    const t0 = Date.now();
    confirm.click();
    const result = await until(() => (shown('Firmware upgrade failed') && 'failed') || (shown('Firmware upgrade successful') && 'done'), 300000);
    const seconds = Math.round((Date.now() - t0) / 1000);
    if (result !== 'done') {
      // A user tries again; the attempt counts as a failure all the same.
      fail('update', `${result || 'no result'} after ${seconds} s`);
      await until(() => !shown('Firmware upgrade failed'), 30000);
      return;
    }
    s.updatesDone++;
    s.tries = 0;
    keep();
    report({ kind: 'op', op: 'update', ok: true, seconds, n: s.updatesDone });
  }

  try {
    while (!navigator.hid) await wait(50);
    if (s.stage === 'seed') return await seed();
    if (s.stage === 'profile') await createProfile();
    for (;;) {
      if (!(await toDevicePage())) throw new Error('the device page did not come back with the mouse');
      if (elapsed() >= SESSION_S) break;
      // An update is tried at most five times; after that the session goes on without it (and
      // fails its check).
      if (s.updatesDone < UPDATES_AT.length && elapsed() >= UPDATES_AT[s.updatesDone] && (s.tries || 0) < 5) {
        await update();
        // After a good update the page reloads once the mouse comes back; wait for that here.
        await wait(3000);
        continue;
      }
      s.round++;
      keep();
      // OPS (from --ops) may name a part of them, to see what each costs.
      const ops = typeof OPS === 'undefined' ? ['switch', 'dpi', 'macro'] : OPS;
      if (ops.includes('switch')) await switchProfile(); else s.switches++;
      await wait(2000);
      if (ops.includes('dpi')) await changeDpi(); else s.dpiWrites++;
      await wait(2000);
      if (ops.includes('macro')) await saveMacro();
      else if (ops.includes('editor')) await openEditor();
      else s.macroSaves++;
      await wait(2000);
      if (s.round % 10 === 0) report({ kind: 'progress', round: s.round, at: Math.round(elapsed()) });
    }
    report({
      kind: 'done', seconds: Math.round(elapsed()), rounds: s.round, switches: s.switches, dpiWrites: s.dpiWrites,
      macroSaves: s.macroSaves, updates: s.updatesDone, updateAttempts: s.updateAttempts, loads: s.loads,
      failures: s.failures.filter((f) => f.op !== 'update').length, updateFailures: s.failures.filter((f) => f.op === 'update').length,
      firstFailures: JSON.stringify(s.failures.slice(0, 5)),
      lastDpi: s.lastDpi && s.lastDpi.value, lastDpiLevel: s.lastDpi && s.lastDpi.level, lastRepeat: s.lastMacro && s.lastMacro.repeat, activeProfile: s.activeProfile,
    });
  } catch (e) {
    report({ kind: 'failed', why: String((e && e.message) || e) + ' ' + String((e && e.stack) || ''), failures: JSON.stringify(s.failures.slice(-5)) });
  }
})();
