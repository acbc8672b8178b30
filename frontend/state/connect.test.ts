// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createVirtualHid, type Fault, type MouseStateInit, type VirtualHid } from '../../testing/virtual-mouse';
import { deviceFilters, setHidBackend } from '../device/hid-registry';
import { pickDevice } from '../device/pick-device';
import { defaultDescriptor, DEVICE_ID } from '../model/descriptor';
import { isAcceptedConfig } from './connect';
import { makeDefaultProfiles, profileKey, type Profile } from './profiles';
import { macroHeldKey, macroKey, macroListImageText } from './macros';
import { testStore } from './testDeps';
import type { HidLike, MouseConfig } from '../device/types';

let room: VirtualHid;

function connectStore(init: MouseStateInit = {}, faults: Fault[] = []) {
  room = createVirtualHid({ mice: [{ preset: 'wired', state: init, faults }] });
  setHidBackend(room.hid as unknown as HidLike);
  return testStore(() => pickDevice(deviceFilters, ''), { answerTimeoutMs: 1500 });
}

const commands = () => room.mouse().log.map((e) => e.command);

beforeEach(() => localStorage.clear());
afterEach(() => {
  room?.dispose();
  setHidBackend(undefined);
  vi.useRealTimers();
});

describe('connectMouse against the virtual mouse', () => {
  it('reads in the fixed order and fills the state and the active profile', async () => {
    const base = makeDefaultProfiles(defaultDescriptor)[0];
    const stored: Profile[] = [0, 1, 2].map((i) => ({ ...base, name: `p${i}`, active: i === 2 }));
    localStorage.setItem(profileKey(DEVICE_ID), JSON.stringify(stored));
    const macros = [{ name: 'm0', type: 0, actions: [] }, { name: 'Burst', type: 0, actions: [] }];
    localStorage.setItem(macroKey(DEVICE_ID), JSON.stringify(macros));
    // The mouse is known to hold this list, so the connect only reads.
    localStorage.setItem(macroHeldKey(DEVICE_ID), macroListImageText(macros)!);
    const keys: MouseStateInit['keys'] = [
      [0x20, 0x01, 0, 0],
      [0x10, 0x00, 0x04, 0],
      [0x70, 0x01, 0x01, 0x00],
      [0xff, 0xff, 0xff, 0xff],
      [0x70, 0x05, 0x01, 0x00],
      [0x21, 0x55, 0, 0],
    ];
    const store = connectStore({ keys, config: { dpi1_value: 900, dpi_index: 2, report_rate: 1 }, battery: { value: 64, charging: true } });

    expect(await store.getState().connectMouse([...deviceFilters], '')).toBe(true);
    expect(commands()).toEqual([0x52, 0x03, 0x30, 0x08, 0x0e]);
    expect(room.mouse().problems).toEqual([]);

    const s = store.getState();
    expect(s.deviceStatus).toBe(true);
    expect(s.connectedMouse).toBeDefined();
    expect(s.deviceVersion).toBe('1.0.7');
    expect([s.battery, s.chargeFlag]).toEqual([64, 1]);
    expect([s.mouseDpi, s.mouseReportRate, s.mouseConfigInfo?.dpi1_value]).toEqual([2, 1, 900]);
    expect(s.mouseKeys.map((k) => [k.type, k.code1, k.keyName])).toEqual([
      [0x20, 0x01, '102_left'],
      [0x10, 0x00, 'A'],
      [0x70, 0x01, 'Burst'],
      [0x20, 0x08, 'backward'],
      [0x70, 0x05, '530_macro6'],
      [0x21, 0x55, expect.any(String)],
    ]);
    expect(s.profileIndex).toBe(2);
    const saved = JSON.parse(localStorage.getItem(profileKey(DEVICE_ID))!) as Profile[];
    expect(saved[2].mouseKeys).toEqual(s.mouseKeys);
    expect(saved[2].defaultConfig.dpi1_value).toBe(900);
    expect(saved[0].defaultConfig.dpi1_value).toBe(800);
  });

  it('a stored macro list that lost unusable elements re-points the bindings and gives the mouse the kept list, then the table', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const good = (name: string) => ({ name, type: 0, actions: [{ id: 'k', type: 1, webCode: 'KeyA', action: 'keydown' }] });
    localStorage.setItem(macroKey(DEVICE_ID), JSON.stringify([good('a'), null, good('c')]));
    const keys: MouseStateInit['keys'] = [[0x20, 0x01, 0, 0], [0x70, 0x01, 0x01, 0], [0x70, 0x02, 0x01, 0], [0x20, 0x08, 0, 0], [0x20, 0x10, 0, 0], [0x21, 0x55, 0, 0]];
    const store = connectStore({ keys });
    expect(await store.getState().connectMouse([...deviceFilters], '')).toBe(true);
    const s = store.getState();
    expect(s.macro.macroList.map((m) => m.name)).toEqual(['a', 'c']);
    expect(s.mouseKeys.slice(1, 3).map((k) => [k.type, k.code1, k.keyName])).toEqual([[0x20, 0x02, '104_right'], [0x70, 0x01, 'c']]);
    const wire = commands().filter((c, i, all) => c !== 0x0d || all[i - 1] !== 0x0d);
    expect(wire).toEqual([0x52, 0x03, 0x30, 0x08, 0x0e, 0x0d, 0x10, 0x09]);
    expect(room.mouse().state.keys.slice(1, 3)).toEqual([[0x20, 0x02, 0, 0], [0x70, 0x01, 0x01, 0]]);
    expect(room.mouse().problems).toEqual([]);
  });

  const hola = [{ name: 'hola', type: 0, actions: [{ id: 'k', type: 1, webCode: 'KeyH', action: 'keydown' }] }];
  const holaqwer = [{ name: 'holaqwer', type: 0, actions: [{ id: 'k', type: 1, webCode: 'KeyQ', action: 'keydown' }] }];
  it.each([
    ['the mouse last acknowledged another image', holaqwer, macroListImageText(hola), true],
    ['nothing is recorded and there are macros', holaqwer, undefined, true],
    ['nothing is recorded and there are no macros', [], undefined, false],
    ['the mouse holds the list', holaqwer, macroListImageText(holaqwer), false],
  ])('at connect, when %s, the stored list is written: %s', async (_name, list, held, written) => {
    localStorage.setItem(macroKey(DEVICE_ID), JSON.stringify(list));
    if (held) localStorage.setItem(macroHeldKey(DEVICE_ID), held);
    const store = connectStore({ macroImage: held ? [...Buffer.from(held, 'hex')] : undefined });
    expect(await store.getState().connectMouse([...deviceFilters], '')).toBe(true);
    expect(commands().includes(0x10)).toBe(written);
    const expected = written ? macroListImageText(list) : held;
    expect(store.getState().macro.heldImage).toBe(expected);
    expect(localStorage.getItem(macroHeldKey(DEVICE_ID)) ?? undefined).toBe(expected);
    if (written) expect(Buffer.from(room.mouse().state.macros.image).toString('hex')).toBe(expected);
    expect(room.mouse().problems).toEqual([]);
  });

  it('installs the report listeners, which keep working after disconnectMouse', async () => {
    const store = connectStore();
    await store.getState().connectMouse([...deviceFilters], '');
    const mouse = room.mouse();

    mouse.sendStatus({ dpi_index: 4, report_rate: 0 });
    mouse.sendOnline(2);
    await vi.waitFor(() => expect(store.getState().mouseDpi).toBe(4));
    const s = store.getState();
    expect([s.mouseReportRate, s.mouseConfigInfo?.dpi_index, s.mouseStatus]).toEqual([0, 4, 2]);
    expect(s.profile.profiles[s.profileIndex].defaultConfig.dpi_index).toBe(4);

    store.getState().disconnectMouse();
    expect([store.getState().deviceStatus, store.getState().connectedMouse]).toEqual([false, undefined]);
    expect(store.getState().mouseKeys).toHaveLength(6);
    mouse.sendBattery({ value: 33, charging: false });
    await vi.waitFor(() => expect(store.getState().battery).toBe(33));
  });

  it('ends with true when the mouse never answers, keeping defaults', async () => {
    vi.useFakeTimers();
    const store = connectStore({}, [{ kind: 'silent' }]);
    const done = store.getState().connectMouse([...deviceFilters], '');
    await vi.advanceTimersByTimeAsync(20_000);
    expect(await done).toBe(true);
    const s = store.getState();
    expect(s.mouseKeys.map((k) => k.keyName)).toEqual(defaultDescriptor.DefaultProfile.mouseKeys.map((k) => k.keyName));
    expect(s.mouseConfigInfo).toBeUndefined();
    expect(s.profile.profiles).toHaveLength(1);
    expect(s.battery).toBe(0);
    // A later battery report still reaches the persistent listener.
    room.mouse().setFaults([]);
    room.mouse().sendBattery({ value: 50 });
    await vi.advanceTimersByTimeAsync(10);
    expect(store.getState().battery).toBe(50);
  });

  it('shares a running connect instead of starting a second one', async () => {
    const store = connectStore();
    const [a, b] = [store.getState().connectMouse([...deviceFilters], ''), store.getState().connectMouse([...deviceFilters], '')];
    expect(a).toBe(b);
    expect(await a).toBe(true);
    expect(commands()).toEqual([0x52, 0x03, 0x30, 0x08, 0x0e]);
  });

  it('gives false and changes nothing when no device is found', async () => {
    room = createVirtualHid({ mice: [] });
    setHidBackend(room.hid as unknown as HidLike);
    room.setChooser('cancel');
    const store = testStore(() => pickDevice(deviceFilters, ''));
    const before = store.getState();
    expect(await store.getState().connectMouse([...deviceFilters], '')).toBe(false);
    expect(store.getState()).toBe(before);
  });

  it('goes on over corrupt stored lists, keeping them under a backup key', async () => {
    localStorage.setItem(profileKey(DEVICE_ID), '{not json');
    localStorage.setItem(macroKey(DEVICE_ID), '5');
    const store = connectStore();
    expect(await store.getState().connectMouse([...deviceFilters], '')).toBe(true);
    expect(localStorage.getItem(profileKey(DEVICE_ID) + '.bak')).toBe('{not json');
    expect(localStorage.getItem(macroKey(DEVICE_ID) + '.bak')).toBe('5');
    expect(store.getState().profile.profiles[0].name).toBe('onboardConfig');
    expect(store.getState().macro.macroList).toEqual([]);
  });
});

describe('isAcceptedConfig', () => {
  it.each([
    [0, false],
    [1, true],
    [64999, true],
    [65000, false],
  ])('dpi1_value %i -> %s', (dpi1, want) => {
    expect(isAcceptedConfig({ ...defaultDescriptor.DefaultProfile.defaultConfig, dpi1_value: dpi1 } as MouseConfig)).toBe(want);
  });
  it('refuses a missing block', () => expect(isAcceptedConfig(undefined)).toBe(false));
});
