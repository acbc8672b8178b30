import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { frame, openHarness } from './harness.test-util';
import { createVirtualHid, VirtualHid, type ChooserAnswer } from './hid';
import { registerEndpoint } from './endpoints';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const vendorFilter = { usagePage: 0xff01, usage: 0x10 };
const everyPreset = () =>
  createVirtualHid({
    mice: [
      { preset: 'wired' }, { preset: 'receiver' }, { preset: 'receiver2266' }, { preset: 'bluetooth' }, { preset: 'foreign' },
      { preset: 'foreignCollection' },
    ],
  });
const ids = (devices: { vendorId: number; productId: number }[]) => devices.map((d) => [d.vendorId, d.productId]);

describe('presets and the permitted list', () => {
  it('lists every plugged, permitted device with its ids and collections', async () => {
    const room = everyPreset();
    const devices = await room.hid.getDevices();
    expect(ids(devices)).toEqual([
      [0xa8a4, 0x2255], [0xa8a5, 0x2255], [0xa8a5, 0x2266], [0xa8a4, 0x2265], [0x0f0f, 0x0001], [0xa8a4, 0x2255],
    ]);
    const vendor = devices.map((d) => d.collections.some((c) => c.usagePage === 0xff01 && c.usage === 0x10));
    expect(vendor).toEqual([true, true, true, true, false, false]);
  });

  it('leaves out unplugged and unpermitted mice', async () => {
    const room = createVirtualHid({ mice: [{ id: 'a' }, { id: 'b', granted: false }, { id: 'c', plugged: false }] });
    expect((await room.hid.getDevices()).length).toBe(1);
    expect(room.mice.map((m) => m.id)).toEqual(['a', 'b', 'c']);
  });

  it('forgetting a device takes it off the permitted list', async () => {
    const room = createVirtualHid();
    const [device] = await room.hid.getDevices();
    await device.forget();
    expect(await room.hid.getDevices()).toEqual([]);
  });

  it.each([
    { name: 'a scope without navigator', scope: (): { navigator?: object } => ({}) },
    { name: 'a navigator with its own hid', scope: (): { navigator?: object } => ({ navigator: { hid: 'own' } }) },
  ])('installs as navigator.hid in $name and undoes it', ({ scope }) => {
    const room = createVirtualHid();
    const target = scope();
    const before = JSON.stringify(target);
    const undo = room.install(target);
    expect((target.navigator as { hid: unknown }).hid).toBe(room.hid);
    undo();
    expect(JSON.stringify(target)).toBe(before);
  });

  it('names a second mouse of a preset apart', () => {
    const room = createVirtualHid({ mice: [{}, {}] });
    expect(room.mice.map((m) => m.id)).toEqual(['wired', 'wired-2']);
    expect(() => room.add({ id: 'wired' })).toThrow(/taken/);
    expect(() => room.add({ preset: 'wireless' as 'wired' })).toThrow(/no preset "wireless"; there are: wired, receiver/);
  });
});

describe('the chooser', () => {
  it.each<{ answer: ChooserAnswer; filters: object[]; want: number[][] }>([
    { answer: 'first', filters: [vendorFilter], want: [[0xa8a4, 0x2255]] },
    { answer: 'all', filters: [vendorFilter], want: [[0xa8a4, 0x2255], [0xa8a5, 0x2255], [0xa8a5, 0x2266], [0xa8a4, 0x2265]] },
    { answer: 'all', filters: [{ ...vendorFilter, vendorId: 0xa8a5, productId: 0x2255 }], want: [[0xa8a5, 0x2255]] },
    { answer: 'all', filters: [{ usagePage: 0xff00 }], want: [[0x0f0f, 0x0001], [0xa8a4, 0x2255]] },
    { answer: { mouse: 'bluetooth' }, filters: [vendorFilter], want: [[0xa8a4, 0x2265]] },
    { answer: { mouse: 'foreign' }, filters: [vendorFilter], want: [] },
    { answer: 'cancel', filters: [vendorFilter], want: [] },
  ])('$answer with $filters', async ({ answer, filters, want }) => {
    const room = everyPreset();
    room.mice.forEach((m) => (m.granted = false));
    room.setChooser(answer);
    expect(ids(await room.hid.requestDevice({ filters }))).toEqual(want);
    expect(ids(await room.hid.getDevices())).toEqual(want);
    expect(room.requests).toEqual([{ filters, answer }]);
  });

  it.each([
    { name: 'no user gesture', filters: [vendorFilter], answer: 'reject' as const, want: { name: 'SecurityError' } },
    { name: 'a usage without a usage page', filters: [{ usage: 0x10 }], answer: 'first' as const, want: { name: 'TypeError' } },
  ])('rejects $name', async ({ filters, answer, want }) => {
    const room = createVirtualHid({ chooser: answer });
    await expect(room.hid.requestDevice({ filters })).rejects.toMatchObject(want);
  });
});

describe('plug and unplug', () => {
  it('sends disconnect and connect, with a new device object each plug', async () => {
    const room = createVirtualHid();
    const events: string[] = [];
    room.hid.addEventListener('connect', (e) => events.push(`connect ${e.device.productId}`));
    room.hid.ondisconnect = (e) => events.push(`disconnect ${e.device.productId}`);
    const [before] = await room.hid.getDevices();
    await before.open();
    room.unplug();
    expect(before.opened).toBe(false);
    expect(await room.hid.getDevices()).toEqual([]);
    await expect(before.sendReport(0, new Uint8Array(64))).rejects.toMatchObject({ name: 'InvalidStateError' });
    const [after] = room.plug();
    expect(after).not.toBe(before);
    expect(after.opened).toBe(false);
    expect(events).toEqual([`disconnect ${0x2255}`, `connect ${0x2255}`]);
  });

  it('drops a pending reply when the mouse goes away', async () => {
    const h = await openHarness();
    await h.device.sendReport(0, Uint8Array.from(frame(0x52, [1])));
    h.room.unplug();
    await vi.advanceTimersByTimeAsync(50);
    expect(h.reports).toEqual([]);
  });

  it('does not tell the page about a device it may not use', () => {
    const room = createVirtualHid({ mice: [{ granted: false }] });
    const events: unknown[] = [];
    room.hid.addEventListener('disconnect', (e) => events.push(e));
    room.unplug();
    expect(events).toEqual([]);
  });
});

describe('unsolicited reports', () => {
  it.each([
    { name: 'status', send: (r: VirtualHid) => r.mouse().sendStatus({ dpi_index: 1, report_rate: 3 }), want: [0xaa, 0xfa, 0x00, 2, 4] },
    { name: 'status with 0xD0', send: (r: VirtualHid) => r.mouse().sendStatus({ d0: true }), want: [0xaa, 0xfa, 0xd0, 2, 4] },
    { name: 'battery', send: (r: VirtualHid) => r.mouse().sendBattery({ value: 55, charging: true }), want: [0xaa, 0x30, 55, 1, 0] },
    { name: 'online', send: (r: VirtualHid) => r.mouse().sendOnline(1), want: [0xaa, 0xed, 1, 0, 0] },
    { name: 'match', send: (r: VirtualHid) => r.mouse().sendMatch(), want: [0x13, 0xe2, 0, 0, 0] },
  ])('$name', async ({ send, want }) => {
    const h = await openHarness();
    send(h.room);
    const [r] = h.reports;
    expect([r[0], r[1], r[8], r[9], r[10]]).toEqual(want);
  });

  it('a status change made on the mouse stays in its state; one with 0xD0 does not', async () => {
    const h = await openHarness();
    h.room.mouse().sendStatus({ dpi_index: 4, d0: true });
    expect(h.room.mouse().state.config.dpi_index).toBe(1);
    h.room.mouse().sendStatus({ dpi_index: 4 });
    expect(h.room.mouse().state.config.dpi_index).toBe(4);
  });

  it('version reports carry digits and text', async () => {
    const h = await openHarness({ mice: [{ preset: 'receiver', state: { version: '3.1.4' } }] });
    h.room.mouse().sendVersion();
    h.room.mouse().sendDongleVersion();
    const [v, d] = h.reports;
    expect(String.fromCharCode(...v.slice(23, 26))).toBe('314');
    expect(String.fromCharCode(...d.slice(2, 7))).toBe('2.0.1');
  });

  it('a closed device receives nothing', () => {
    const room = createVirtualHid();
    expect(room.mouse().sendRaw([0xaa, 0x30])).toBe(false);
  });

  it('calls the handler in the place it was first set; a throwing listener does not stop the others', async () => {
    const room = createVirtualHid();
    const device = room.mouse().device!;
    await device.open();
    const seen: string[] = [];
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    device.addEventListener('inputreport', () => seen.push('first'));
    device.oninputreport = () => {
      throw new Error('listener fault');
    };
    device.addEventListener('inputreport', () => seen.push('third'), { once: true });
    device.oninputreport = () => seen.push('handler');
    room.mouse().sendRaw([0xaa, 0x30]);
    room.mouse().sendRaw([0xaa, 0x30]);
    expect(seen).toEqual(['first', 'handler', 'third', 'first', 'handler']);
    device.oninputreport = () => {
      throw new Error('listener fault');
    };
    device.addEventListener('inputreport', () => seen.push('after'));
    room.mouse().sendRaw([0xaa, 0x30]);
    expect(seen.slice(5)).toEqual(['first', 'after']);
    expect(errors).toHaveBeenCalled();
  });
});

describe('snapshots and endpoints', () => {
  it('a room rebuilt from its snapshot keeps state, faults, log and permissions', async () => {
    const h = await openHarness({ mice: [{ id: 'm', faults: [{ kind: 'silent', command: 0x30 }] }, { id: 'n', granted: false }] });
    await h.ask(frame(0x21, [1, 0, 3], { 10: [6] }));
    h.room.setChooser('cancel');
    const again = VirtualHid.fromSnapshot(JSON.parse(JSON.stringify(h.room.save())));
    expect(again.chooser).toBe('cancel');
    expect(again.mouse('m').state.lighting).toBe(6);
    expect(again.mouse('m').log.map((e) => e.command)).toEqual([0x21]);
    expect(again.mouse('m').faults.list).toEqual([{ kind: 'silent', command: 0x30 }]);
    expect((await again.hid.getDevices()).length).toBe(1);
  });

  it('routes reports to an attached endpoint, on the same device or one of its own', async () => {
    const echo = (name: string, separateDevice: boolean, reportIds: number[]) => ({
      name, separateDevice, reportIds, collections: [{ usagePage: 0xff06, usage: 2, type: 1, children: [], inputReports: [], outputReports: [], featureReports: [] }],
      receive: (_id: number, p: number[]) => ({ replies: [[0x01, ...p.slice(0, 3)]], problems: [] }),
      save: () => ({ seen: name }),
    });
    registerEndpoint('echo-shared', () => echo('shared', false, [11]));
    registerEndpoint('echo-own', () => echo('own', true, [0]));
    const room = createVirtualHid({ mice: [{ endpoints: [{ kind: 'echo-shared' }, { kind: 'echo-own' }] }] });
    const [main, own] = await room.hid.getDevices();
    expect(main.collections.map((c) => c.usagePage)).toEqual([0x01, 0xff01, 0xff06]);
    expect(own.collections.map((c) => c.usagePage)).toEqual([0xff06]);
    const got: number[][] = [];
    for (const d of [main, own]) {
      await d.open();
      d.addEventListener('inputreport', (e) => got.push([e.reportId, ...new Uint8Array(e.data.buffer)]));
    }
    await main.sendReport(11, Uint8Array.from([7, 8, 9]));
    await own.sendReport(0, Uint8Array.from([4, 5, 6]));
    await vi.advanceTimersByTimeAsync(10);
    expect(got).toEqual([[11, 1, 7, 8, 9], [0, 1, 4, 5, 6]]);
    expect(room.mouse().log.map((e) => e.endpoint)).toEqual(['shared', 'own']);
    expect(room.save().mice[0].endpoints.map((e) => e.saved)).toEqual([{ seen: 'shared' }, { seen: 'own' }]);
  });
});
