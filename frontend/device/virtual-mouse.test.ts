// The protocol object against the virtual mouse, whose firmware decodes every
// frame with its own code: an encoder fault shows as a wrong state or a problem.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createVirtualHid, decodeMacroImage, type VirtualHid } from '../../testing/virtual-mouse';
import { DeviceMonitor } from './device-monitor';
import { HidRegistry, setHidBackend, VENDOR_USAGE, VENDOR_USAGE_PAGE } from './hid-registry';
import type { MouseDevice } from './mouse-device';
import { deviceFilters } from './hid-registry';
import { pickDevice } from './pick-device';
import type { HidLike, Macro, MouseConfig } from './types';

let room: VirtualHid;

async function connect(options: Parameters<typeof createVirtualHid>[0] = {}): Promise<MouseDevice> {
  room = createVirtualHid(options);
  setHidBackend(room.hid as unknown as HidLike);
  const mouse = await pickDevice(deviceFilters, 'VORNAX08');
  if (!mouse) throw new Error('no mouse');
  return mouse;
}

/** Runs an operation while letting the mouse's reply timers fire. */
async function run<T>(p: Promise<T>, ms = 3000): Promise<T> {
  await vi.advanceTimersByTimeAsync(ms);
  return p;
}

beforeEach(() => {
  vi.useFakeTimers({ now: 9_000_000 });
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  room?.dispose();
  setHidBackend(undefined);
  vi.useRealTimers();
});

const CONFIG: MouseConfig = {
  report_rate: 2, dpi_index: 3, dpi_flag: 4, dpi_count: 4,
  dpi1_value: 400, dpi2_value: 1250, dpi3_value: 6400, dpi4_value: 24000, dpi5_value: 200, dpi6_value: 12000,
  scroll_flag: 1, lod_value: 2, sensor_flag: 0x31, key_respond: 4, sleep_light: 0, wakeup_flag: 0, highspeed_mode: 1, lighting_effect: 3,
};

describe('the protocol against the virtual mouse', () => {
  it('a macro write cut short by an unplug fails and leaves the mouse its old image', async () => {
    const mouse = await connect({ mice: [{ preset: 'wired', replyDelayMs: 400 }] });
    const key = (webCode: string) => ({ id: webCode, type: 1, webCode, action: 'keydown' });
    // Five pieces, 400 ms a reply: three are answered, the fourth is out when the mouse goes, the
    // fifth and the commit are never sent.
    const list: Macro[] = [{ name: 'holaqwer', type: 0, actions: Array.from({ length: 40 }, (_, i) => key(i % 2 ? 'KeyQ' : 'KeyW')) }];
    const written = vi.fn();
    mouse.onMacroWritten = written;
    const outcome = mouse.setMacro(list).then(() => 'done', (e: Error) => e.name);
    await vi.advanceTimersByTimeAsync(1250);
    room.unplug();
    await vi.advanceTimersByTimeAsync(3000);
    expect(await outcome).toBe('MacroWriteError');
    expect(room.mouse().sent(0x0d)).toHaveLength(4);
    expect(room.mouse().sent(0x10)).toHaveLength(0);
    expect([room.mouse().state.macros.commits, room.mouse().state.macros.image]).toEqual([0, []]);
    expect(written).not.toHaveBeenCalled();
  });

  it('reads identity, version, battery and online status', async () => {
    const mouse = await connect({ mice: [{ preset: 'receiver', state: { battery: { value: 42, charging: true }, version: '1.2.3' } }] });
    expect(await run(mouse.getDeviceId())).toBe('20251124094022');
    expect(await run(mouse.getVersionInfo())).toEqual({ version: '1.2.3' });
    expect(await run(mouse.getBatteryInfo())).toEqual({ battery_value: 42, charge_flag: 1 });
    expect(await run(mouse.getDeviceOnline())).toBe(2);
    expect(await mouse.getConnectMode()).toBe('2.4G连接');
    expect(room.mouse().problems).toEqual([]);
  });

  it('writes and reads back the configuration block', async () => {
    const mouse = await connect();
    await run(mouse.setMouseConfigData({ ...CONFIG, move_light_flag: 2 }));
    const { dpi_flag: _copy, ...stored } = CONFIG;
    expect(room.mouse().state.config).toMatchObject(stored);
    expect(await run(mouse.getMouseConfigInfo())).toEqual({ ...CONFIG, move_light_flag: 2 });
    expect(room.mouse().problems).toEqual([]);
  });

  it('writes, reads and resets the button table', async () => {
    const mouse = await connect();
    const keys = (await run(mouse.getMouseKeys()))!;
    keys[2] = { ...keys[2], type: 0x70, code1: 1, code2: 3, code3: 0 };
    await run(mouse.setMouseKeys(keys));
    expect(room.mouse().state.keys[2]).toEqual([0x70, 1, 3, 0]);
    expect(room.mouse().state.keys[6]).toEqual([0x21, 0x38, 0x01, 0]);
    await run(mouse.resetAllMouseKeys());
    expect(room.mouse().state.keys[2]).toEqual([0x20, 0x04, 0, 0]);
    await run(mouse.setLightMode(5));
    expect(room.mouse().state.lighting).toBe(5);
    expect(room.mouse().problems).toEqual([]);
  });

  it('commits a macro image whose pieces all pass the checksum', async () => {
    const mouse = await connect();
    const macros: Macro[] = [
      { name: 'a', type: 0, actions: [{ id: 1, type: 1, webCode: 'ShiftLeft', action: 'keydown' }, { id: 2, type: 2, webCode: '', action: 'time', delay: 40 }, { id: 3, type: 1, webCode: 'ShiftLeft', action: 'keyup' }] },
      { name: 'empty', type: 2, actions: [] },
      { name: 'b', type: 0, actions: Array.from({ length: 30 }, (_, i) => ({ id: i, type: 6, webCode: '{x:-3,y:5}', action: 'move', delay: 10 })) },
    ];
    await run(mouse.setMacro(macros));
    const image = decodeMacroImage(room.mouse().state.macros.image);
    expect(image.errors).toEqual([]);
    expect(image.macros.map((m) => m?.records.length)).toEqual([2, 0, 30]);
    expect(room.mouse().problems).toEqual([]);
  });

  it('retries the identity up to three times', async () => {
    const mouse = await connect({ mice: [{ faults: [{ kind: 'identityFails', times: 2 }] }] });
    expect(await run(mouse.getDeviceId())).toBe('20251124094022');
    room.setFaults([{ kind: 'identityFails', times: 3 }]);
    expect(await run(mouse.getDeviceId())).toBe('');
  });

  it('takes the last online answer of three', async () => {
    const mouse = await connect({ mice: [{ preset: 'receiver', faults: [{ kind: 'onlineAnswers', answers: [2, 1, null] }] }] });
    expect(await run(mouse.getDeviceOnline())).toBe(1);
  });

  it('skips an interleaved status report and takes the reply after it; the dispatcher still sees the report', async () => {
    const mouse = await connect({ mice: [{ faults: [{ kind: 'interleave', command: 0x0e, times: 1 }] }] });
    const statuses: unknown[] = [];
    mouse.onListeners.push({ name: 'statu', fb: (r) => statuses.push(r) });
    const config = mouse.getMouseConfigInfo();
    await vi.advanceTimersByTimeAsync(10);
    expect(await config).toMatchObject({ dpi1_value: 800 });
    expect(statuses).toEqual([{ dpi: 1, reportRate: 3 }]);
  });

  it('runs the whole protocol without a lost reply when every reply beats its write', async () => {
    const mouse = await connect({ mice: [{ preset: 'receiver', replyDelayMs: 0, faults: [{ kind: 'early', settleMs: 2 }] }] });
    const start = Date.now();
    const results = await run(
      Promise.all([
        mouse.getDeviceId(),
        mouse.getVersionInfo(),
        mouse.getBatteryInfo(),
        mouse.getMouseKeys(),
        mouse.getMouseConfigInfo(),
        mouse.getDeviceOnline(),
        mouse.setMacro([{ name: 'a', type: 0, actions: [{ id: 1, type: 1, webCode: 'KeyA', action: 'keydown' }] }]),
      ]).then((r) => [r, Date.now() - start] as const),
    );
    const [[id, version, battery, keys, config, online], elapsed] = results;
    expect([id, version, battery, keys?.length, config?.dpi1_value, online]).toEqual([
      '20251124094022', { version: '1.0.7' }, { battery_value: 80, charge_flag: 0 }, 6, 800, 2,
    ]);
    expect(room.mouse().state.macros.commits).toBe(1);
    // 11 commands of a few ms each; a single lost reply would cost 500 ms.
    expect(elapsed).toBeLessThan(500);
    expect(room.mouse().problems).toEqual([]);
  });
});

describe('discovery against the virtual room', () => {
  it('lists the vendor mice and never the foreign device', async () => {
    room = createVirtualHid({ mice: [{ preset: 'foreign' }, { preset: 'bluetooth' }, { preset: 'wired' }] });
    setHidBackend(room.hid as unknown as HidLike);
    const records = await HidRegistry.devices(false, [{ usagePage: VENDOR_USAGE_PAGE, usage: VENDOR_USAGE }]);
    expect(records.map((r) => [r.vendorId, r.productId])).toEqual([[0xa8a4, 0x2265], [0xa8a4, 0x2255]]);
  });

  it('passes an unplug to the monitor', async () => {
    await connect();
    const removed: unknown[] = [];
    const onRemove = (d: unknown) => removed.push(d);
    DeviceMonitor.on('remove', onRemove);
    DeviceMonitor.startMonitoring();
    room.unplug();
    expect(removed).toHaveLength(1);
    DeviceMonitor.off('remove', onRemove);
    DeviceMonitor.stopMonitoring();
  });
});
