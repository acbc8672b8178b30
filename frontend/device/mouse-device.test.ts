import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DeviceApi } from './device-api';
import { FakeDevice, reply } from './fake-device.testkit';
import { tagHidDevice } from './hid-registry';
import { MacroImageError, MacroWriteError } from './macro-image';
import { MouseDevice } from './mouse-device';
import type { Macro } from './types';

/** A mouse whose device answers each command from a script: a list of replies per command byte. */
function scripted(script: Record<number, (number[] | undefined)[]> = {}) {
  const device = new FakeDevice();
  device.responder = (p) => script[p[1]]?.shift();
  const mouse = new MouseDevice(new DeviceApi(tagHidDevice(device).address));
  return { device, mouse };
}

const identity = (flag: number) => {
  const r = reply(0x52, { 8: flag });
  [...'20251124094022'].forEach((c, i) => (r[9 + i] = c.charCodeAt(0)));
  return r;
};

beforeEach(() => {
  vi.useFakeTimers({ now: 5_000_000 });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

/** Follows a promise's state without awaiting it. */
function track<T>(p: Promise<T>) {
  const t: { done: boolean; value?: T } = { done: false };
  void p.then((value) => Object.assign(t, { done: true, value }));
  return t;
}

async function run<T>(p: Promise<T>, ms = 5000): Promise<T> {
  await vi.advanceTimersByTimeAsync(ms);
  return p;
}

describe('identity and online status', () => {
  it.each([
    ['a third reply with byte 8 set', [identity(0), undefined, identity(1)], '20251124094022', 3],
    ['the first reply', [identity(1)], '20251124094022', 1],
    ['three misses', [identity(0), reply(0x08), undefined], '', 3],
  ])('getDeviceId succeeds on %s', async (_name, replies, expected, tries) => {
    const { device, mouse } = scripted({ 0x52: replies });
    expect(await run(mouse.getDeviceId())).toBe(expected);
    expect(device.sent).toHaveLength(tries);
  });

  it.each([
    ['2, then nothing', [reply(0xed, { 8: 2 }), undefined, undefined], 2],
    ['2, then 1, then nothing', [reply(0xed, { 8: 2 }), reply(0xed, { 8: 1 }), undefined], 1],
    ['no answer', [], undefined],
  ])('getDeviceOnline gives the last answer: %s', async (_name, replies, expected) => {
    const { device, mouse } = scripted({ 0xed: replies });
    expect(await run(mouse.getDeviceOnline())).toBe(expected);
    expect(device.sent).toHaveLength(3);
  });
});

describe('reports answered through one-shot listeners', () => {
  const version = reply(0x03, { 23: 0x31, 24: 0x32, 25: 0x33 });

  it('resolves the version from its report, while a persistent listener gets it too', async () => {
    const { mouse } = scripted({ 0x03: [version] });
    const seen: string[] = [];
    mouse.onListeners.push({ name: 'version', fb: (r) => seen.push(r.version) });
    expect(await run(mouse.getVersionInfo(), 10)).toEqual({ version: '1.2.3' });
    expect(seen).toEqual(['1.2.3']);
    expect(mouse.onListeners.map((l) => l.name)).toEqual(['version']);
  });

  it('gives up 1000 ms after its own write: the version as missing, the battery (written 500 ms later) as zero', async () => {
    const { device, mouse } = scripted();
    const v = track(mouse.getVersionInfo());
    const b = track(mouse.getBatteryInfo());
    await vi.advanceTimersByTimeAsync(999);
    expect([v.done, b.done, mouse.onListeners.length]).toEqual([false, false, 2]);
    // The version's read ended empty at 500 ms; only then did the battery request go out.
    expect(device.sent.map((s) => s.data[1])).toEqual([0x03, 0x30]);
    await vi.advanceTimersByTimeAsync(1);
    expect([v.done, v.value, b.done]).toEqual([true, undefined, false]);
    await vi.advanceTimersByTimeAsync(499);
    expect(b.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(b.value).toEqual({ battery_value: 0, charge_flag: 0 });
    expect(mouse.onListeners).toEqual([]);
  });

  it('reads the battery report into a BatteryInfo', async () => {
    const { mouse } = scripted({ 0x30: [reply(0x30, { 8: 87, 9: 1 })] });
    expect(await run(mouse.getBatteryInfo(), 10)).toEqual({ battery_value: 87, charge_flag: 1 });
  });

  it('a persistent battery listener before the one-shot takes the report and survives the timeout', async () => {
    const { mouse } = scripted({ 0x30: [reply(0x30, { 8: 50 })] });
    const persistent: number[] = [];
    mouse.onListeners.push({ name: 'battery', fb: (r) => persistent.push(r.battery ?? -1) });
    expect(await run(mouse.getBatteryInfo(), 1000)).toEqual({ battery_value: 0, charge_flag: 0 });
    expect(persistent).toEqual([50]);
    expect(mouse.onListeners).toHaveLength(1);
  });
});

describe('reads and writes', () => {
  it('reads keys and configuration; a foreign report (skipped until the bound) or no reply gives nothing', async () => {
    const { mouse } = scripted({ 0x08: [reply(0x08, { 8: 0x20, 9: 1 }), reply(0xfa)], 0x0e: [reply(0x0e, { 10: 4, 11: 6, 12: 2, 13: 0x20, 14: 3 })] });
    expect((await run(mouse.getMouseKeys(), 10))?.[0]).toMatchObject({ type: 0x20, code1: 1 });
    expect(await run(mouse.getMouseKeys(), 500)).toBeUndefined();
    expect(await run(mouse.getMouseConfigInfo(), 10)).toMatchObject({ report_rate: 3, dpi_index: 1, dpi_count: 6, dpi_flag: 6, dpi1_value: 800 });
    expect(await run(mouse.getMouseConfigInfo())).toBeUndefined();
  });

  it('sends the macro pieces one after another, then the commit', async () => {
    const { device, mouse } = scripted();
    device.responder = (p) => reply(p[1]);
    const macros: Macro[] = [{ name: 'a', type: 0, actions: [{ id: 1, type: 1, webCode: 'KeyA', action: 'keydown' }] }];
    await run(mouse.setMacro(macros), 50);
    expect(device.sent.map((s) => [s.data[1], s.data.length])).toEqual([[0x0d, 64], [0x0d, 63], [0x10, 63]]);
  });

  // An unplugged or silent mouse answers nothing: the write is a failure, and no commit puts a
  // half-sent image in force.
  it.each([
    ['every piece and the commit answered', [], [0x0d, 0x0d, 0x10], true],
    ['the first piece unanswered', [0], [0x0d], false],
    ['the second piece unanswered', [1], [0x0d, 0x0d], false],
    ['the commit unanswered', [2], [0x0d, 0x0d, 0x10], false],
  ])('setMacro with %s', async (_name, silent, sent, ok) => {
    const { device, mouse } = scripted();
    let n = 0;
    device.responder = (p) => (silent.includes(n++) ? undefined : reply(p[1]));
    const written: Uint8Array[] = [];
    mouse.onMacroWritten = (image) => written.push(image);
    const macros: Macro[] = [{ name: 'a', type: 0, actions: [{ id: 1, type: 1, webCode: 'KeyA', action: 'keydown' }] }];
    const result = mouse.setMacro(macros).then(() => 'done', (e: unknown) => e);
    await vi.advanceTimersByTimeAsync(2000);
    const outcome = await result;
    if (ok) expect(outcome).toBe('done');
    else expect(outcome).toBeInstanceOf(MacroWriteError);
    expect(device.sent.map((s) => s.data[1])).toEqual(sent);
    expect(written).toHaveLength(ok ? 1 : 0);
  });

  it('refuses a macro list that does not fit and sends nothing', async () => {
    const { device, mouse } = scripted();
    const many: Macro[] = Array.from({ length: 33 }, (_, i) => ({ name: String(i), type: 0, actions: [] }));
    await expect(mouse.setMacro(many)).rejects.toThrow(MacroImageError);
    await vi.advanceTimersByTimeAsync(10);
    expect(device.sent).toEqual([]);
  });

  it('writes a short key list with the factory bindings in the missing slots', async () => {
    const { device, mouse } = scripted();
    await run(mouse.setMouseKeys([{ type: 0x20, code1: 1, code2: 0, code3: 0 }]), 600);
    expect(device.sent[0].data.slice(8, 32)).toEqual([0x20, 1, 0, 0, 0x20, 2, 0, 0, 0x20, 4, 0, 0, 0x20, 8, 0, 0, 0x20, 0x10, 0, 0, 0x21, 0x55, 0, 0]);
  });

  it('hands out the descriptor defaults without sending', async () => {
    const { device, mouse } = scripted();
    expect((await mouse.loadDefaultConfig('20251124094022'))?.keys).toHaveLength(6);
    expect(device.sent).toEqual([]);
  });
});
