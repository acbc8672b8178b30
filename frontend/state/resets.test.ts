// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createVirtualHid, type KeySlot, type MouseStateInit, type VirtualHid } from '../../testing/virtual-mouse';
import { deviceFilters, setHidBackend } from '../device/hid-registry';
import { pickDevice } from '../device/pick-device';
import type { HidLike, KeyRecord, Macro } from '../device/types';
import { defaultDescriptor, DEVICE_ID } from '../model/descriptor';
import { macroKey } from './macros';
import { makeDefaultProfiles, profileKey, type Profile } from './profiles';
import { englishT, testStore } from './testDeps';

let room: VirtualHid;

const click = (action: string) => ({ id: 0, type: 3, webCode: '0', action, delay: 0 });
const fireKey = (name = 'Fire key'): Macro => ({ name, type: 2, actions: [click('mousedown'), click('mouseup')] });
const plain = (name: string): Macro => ({ name, type: 0, actions: [{ id: 'a', type: 1, webCode: 'KeyA', action: 'keydown' }] });

/** Connects a store to a virtual mouse holding these bindings, with these stored macros and profiles. */
async function connected(keys: MouseStateInit['keys'], macros: Macro[], otherProfileKeys?: KeyRecord[]) {
  const base = makeDefaultProfiles(defaultDescriptor)[0];
  const profiles: Profile[] = [base];
  if (otherProfileKeys) profiles.push({ ...base, name: 'other', active: false, mouseKeys: otherProfileKeys });
  localStorage.setItem(profileKey(DEVICE_ID), JSON.stringify(profiles));
  localStorage.setItem(macroKey(DEVICE_ID), JSON.stringify(macros));
  localStorage.setItem('fireKey_times', '3');
  localStorage.setItem('fireKey_delayTime', '20');
  room = createVirtualHid({ mice: [{ preset: 'wired', state: { keys } }] });
  setHidBackend(room.hid as unknown as HidLike);
  const store = testStore(() => pickDevice(deviceFilters, ''));
  store.setState({ t: englishT });
  await store.getState().connectMouse([...deviceFilters], '');
  room.mouse().clearLog();
  return store;
}

const wire = () => room.mouse().log.map((e) => e.command);
const collapse = (cmds: (number | undefined)[]) => cmds.filter((c, i) => c !== 0x0d || cmds[i - 1] !== 0x0d);
const bindings = (keys: KeyRecord[]) => keys.map((k) => [k.type, k.code1]);

beforeEach(() => localStorage.clear());
afterEach(() => {
  room?.dispose();
  setHidBackend(undefined);
});

const L: KeySlot = [0x20, 0x01, 0, 0];
const R: KeySlot = [0x20, 0x02, 0, 0];

describe('resetSingleKey', () => {
  it('removes a bound fire-key macro, re-points every profile and sends the image before the table', async () => {
    const defaults = defaultDescriptor.DefaultProfile.mouseKeys;
    const other = defaults.map((k, i) => (i === 1 ? { ...k, type: 0x70, code1: 1 } : i === 3 ? { ...k, type: 0x70, code1: 3 } : k));
    const store = await connected(
      [L, R, [0x70, 1, 0, 2], [0x20, 0x08, 0, 0], [0x70, 3, 1, 0], [0x70, 1, 0, 2]],
      [plain('a'), fireKey(), plain('c'), plain('d')],
      other,
    );
    await store.getState().resetSingleKey(store.getState().connectedMouse, 2);

    const s = store.getState();
    expect(s.macro.macroList.map((m) => m.name)).toEqual(['a', 'c', 'd']);
    expect(bindings(s.mouseKeys)).toEqual([[0x20, 1], [0x20, 2], [0x20, 4], [0x20, 8], [0x70, 2], [0x21, 0x55]]);
    expect(bindings(s.profile.profiles[0].mouseKeys)).toEqual(bindings(s.mouseKeys));
    expect(bindings(s.profile.profiles[1].mouseKeys)).toEqual([[0x20, 1], [0x20, 2], [0x20, 4], [0x70, 2], [0x20, 16], [0x21, 0x55]]);
    expect(s.profile.profiles[1].mouseKeys[1].keyName).toBe('Right');
    expect(collapse(wire())).toEqual([0x0d, 0x10, 0x09]);
    expect(room.mouse().state.keys[4]).toEqual([0x70, 2, 1, 0]);
    expect(room.mouse().problems).toEqual([]);
  });

  it('keeps an ordinary macro whose name only contains the fire-key text', async () => {
    const store = await connected([L, R, [0x70, 0, 0, 2], [0x20, 8, 0, 0], [0x20, 16, 0, 0], [0x21, 0x55, 0, 0]], [fireKey('Fire key x2')]);
    await store.getState().resetSingleKey(store.getState().connectedMouse, 2);
    expect(store.getState().macro.macroList).toHaveLength(1);
    expect(wire()).toEqual([0x09]);
    expect(store.getState().mouseKeys[2]).toMatchObject({ type: 0x20, code1: 4 });
  });

});

describe('resets without a device', () => {
  it.each([
    ['resetSingleKey', (s: ReturnType<typeof testStore>) => s.getState().resetSingleKey(undefined, 2)],
    ['resetAllMouseKeys', (s: ReturnType<typeof testStore>) => s.getState().resetAllMouseKeys(undefined)],
    ['restoreFactorySettings', (s: ReturnType<typeof testStore>) => s.getState().restoreFactorySettings(undefined)],
  ])('%s rejects and changes neither state, profiles, macros nor storage', async (_name, run) => {
    const store = await connected([L, R, [0x70, 0, 0, 2], [0x20, 8, 0, 0], [0x20, 16, 0, 0], [0x21, 0x55, 0, 0]], [fireKey()]);
    const before = store.getState();
    const stored = { ...localStorage };
    await expect(run(store)).rejects.toThrow(/no device/);
    expect(store.getState()).toBe(before);
    expect({ ...localStorage }).toEqual(stored);
    expect(wire()).toEqual([]);
  });
});

describe('resetAllMouseKeys and restoreFactorySettings on the wire', () => {
  it.each([
    ['resetAllMouseKeys', [fireKey(), plain('keep')], [0x09, 0x0d, 0x10]],
    ['resetAllMouseKeys', [plain('keep')], [0x09]],
    ['restoreFactorySettings', [fireKey(), plain('keep')], [0x0f, 0x21, 0x09, 0x0d, 0x10]],
    ['restoreFactorySettings', [plain('keep')], [0x0f, 0x21, 0x09]],
  ] as const)('%s with macros %j sends %j', async (operation, macros, expected) => {
    const store = await connected([L, R, [0x70, 0, 0, 2], [0x20, 8, 0, 0], [0x20, 16, 0, 0], [0x21, 0x55, 0, 0]], [...macros]);
    await store.getState()[operation](store.getState().connectedMouse);

    expect(collapse(wire())).toEqual(expected);
    const table = room.mouse().log.find((e) => e.command === 0x09)!;
    expect(table.bytes[4]).toBe(0x20);
    expect(store.getState().macro.macroList.map((m) => m.name)).toEqual(['keep']);
    expect(bindings(store.getState().mouseKeys)).toEqual(bindings(defaultDescriptor.DefaultProfile.mouseKeys));
    expect([localStorage.getItem('fireKey_times'), localStorage.getItem('fireKey_delayTime')]).toEqual([null, null]);
    expect(room.mouse().problems).toEqual([]);
  });

  it('restoreFactorySettings writes the eighteen-field factory block to the state, profile and mouse', async () => {
    const store = await connected(undefined, []);
    store.getState().setMouseConfigInfo((c) => c && { ...c, dpi1_value: 4000 });
    await store.getState().restoreFactorySettings(store.getState().connectedMouse);
    const s = store.getState();
    expect(Object.keys(s.mouseConfigInfo!)).toHaveLength(18);
    expect(s.mouseConfigInfo).not.toHaveProperty('move_light_flag');
    expect(s.dpiSyncData).toBe(true);
    expect(s.profile.profiles[0].defaultConfig.dpi1_value).toBe(800);
    expect(room.mouse().state.config.dpi1_value).toBe(800);
  });
});

describe('loadCustomProfile', () => {
  it('takes the profile into the state and queues keys, block and light in that order', async () => {
    const store = await connected(undefined, []);
    const base = makeDefaultProfiles(defaultDescriptor)[0];
    const profile: Profile = { ...base, defaultConfig: { ...base.defaultConfig, lighting_effect: 3, dpi1_value: 1200 } };
    await store.getState().loadCustomProfile(profile);
    expect(store.getState().mouseConfigInfo?.dpi1_value).toBe(1200);
    await new Promise((r) => setTimeout(r, 60));
    expect(wire()).toEqual([0x09, 0x0f, 0x21]);
    expect(room.mouse().state.lighting).toBe(3);
  });

  it('takes nothing it cannot use from a malformed stored profile', async () => {
    const store = await connected(undefined, []);
    const keysBefore = store.getState().mouseKeys;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await store.getState().loadCustomProfile({ name: 'bad', active: true } as Profile);
    await new Promise((r) => setTimeout(r, 30));
    expect(store.getState().mouseKeys).toBe(keysBefore);
    expect(wire()).toEqual([]);
    expect(warn).toHaveBeenCalled();
  });
});
