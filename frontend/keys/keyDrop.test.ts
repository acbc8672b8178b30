// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { KeyRecord } from '../device/types';
import { defaultDescriptor } from '../model';
import { englishT, testStore } from '../state/testDeps';
import { keyDragText, type KeyDragPayload } from './keyAssign';

const shown = vi.hoisted(() => [] as string[]);
vi.mock('@mantine/notifications', () => ({ notifications: { show: (n: { message: string }) => shown.push(n.message) } }));

const { dropOnKey } = await import('./keyDrop');

const factory = (): KeyRecord[] => defaultDescriptor.DefaultProfile.mouseKeys.map((k) => ({ ...k }));

function setup() {
  const store = testStore();
  const writes: KeyRecord[][] = [];
  const mouse = { setMouseKeys: vi.fn(async (keys: KeyRecord[]) => void writes.push(keys)) };
  store.setState({ t: englishT, mouseKeys: factory(), selKeyIndex: 2, connectedMouse: mouse as never });
  store.getState().macro.setMacroList([{ name: 'mute', type: 2, actions: [] }]);
  store.getState().profile.setProfiles([{ name: 'p', active: true, mouseKeys: factory(), defaultConfig: defaultDescriptor.DefaultProfile.defaultConfig } as never]);
  return { store, writes };
}

const event = (data: string | null) => ({
  preventDefault: vi.fn(),
  dataTransfer: data === null ? null : { getData: (type: string) => (type === 'keyCode' ? data : '') },
});
const english: Record<string, string> = { leftBtnNoChange: 'Left button modification not allowed', haveSet: 'Have set' };
const texts = { t: (key: string) => english[key] ?? key, keyName: (name: string) => (name === 'mute' ? 'Mute' : name) };
const payload = (p: Partial<KeyDragPayload>) => keyDragText({ type: 48, keyName: 'mute', code1: 0xe2, code2: 0, code3: 0, ...p });

beforeEach(() => {
  shown.length = 0;
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

describe('dropOnKey', () => {
  it.each([
    ['no drag data', null],
    ['a dragged text', 'hello'],
    ['a code outside one byte', payload({ code1: 300 })],
    ['a macro the list does not hold', payload({ type: 112, keyName: 'x', code1: 1, code2: 1, code3: 0 })],
  ])('%s changes nothing and shows nothing', (_name, data) => {
    const { store, writes } = setup();
    expect(dropOnKey(event(data), 3, store.getState(), texts)).toBe(false);
    expect(store.getState().mouseKeys).toEqual(factory());
    expect(writes).toEqual([]);
    expect(shown).toEqual([]);
  });

  it('refuses the left button with a notice and writes nothing', () => {
    const { store, writes } = setup();
    expect(dropOnKey(event(payload({})), 0, store.getState(), texts)).toBe(false);
    expect(shown).toEqual(['Left button modification not allowed']);
    expect(store.getState().mouseKeys).toEqual(factory());
    expect(writes).toEqual([]);
  });

  it.each([
    ['a function, named through the lookup', payload({}), 'Have set：Mute'],
    ['a macro, named as typed', payload({ type: 112, keyName: 'mute', code1: 0, code2: 1, code3: 2 }), 'Have set：mute'],
  ])('assigns %s to state, profile and mouse without moving the selection', async (_name, data, notice) => {
    const { store, writes } = setup();
    expect(dropOnKey(event(data), 4, store.getState(), texts)).toBe(true);
    const keys = store.getState().mouseKeys;
    expect(keys[4]).toMatchObject({ index: 4, keyValue: 4, keyName: 'mute', ...JSON.parse(data) });
    expect(store.getState().profile.profiles[0].mouseKeys).toEqual(keys);
    await vi.waitFor(() => expect(writes).toEqual([keys]));
    expect(store.getState().selKeyIndex).toBe(2);
    expect(shown).toEqual([notice]);
  });
});
