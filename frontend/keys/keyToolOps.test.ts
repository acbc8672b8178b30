// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { KeyRecord, Macro } from '../device/types';
import { defaultDescriptor } from '../model';
import { testStore } from '../state/testDeps';
import { NO_MODIFIERS } from './combinationKey';

const shown = vi.hoisted(() => [] as string[]);
vi.mock('@mantine/notifications', () => ({ notifications: { show: (n: { message: string }) => shown.push(n.message) } }));

const { applyFireKey, saveCombinationKey } = await import('./keyToolOps');

const factory = (): KeyRecord[] => defaultDescriptor.DefaultProfile.mouseKeys.map((k) => ({ ...k }));
const user = (name: string): Macro => ({ name, type: 0, actions: [{ id: 'a', type: 1, webCode: 'KeyA', action: 'keydown' }] });

function setup(selKeyIndex: number, macros: Macro[] = []) {
  const store = testStore();
  const mouse = { setMouseKeys: vi.fn(async () => {}), setMacro: vi.fn(async () => {}) };
  store.setState({ t: (key: string) => key, mouseKeys: factory(), selKeyIndex, connectedMouse: mouse as never });
  store.getState().macro.setMacroList(macros);
  const storage = { setItem: vi.fn() };
  return { read: () => store.getState(), mouse, storage };
}

beforeEach(() => {
  shown.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('applyFireKey refusals', () => {
  it.each([
    [-1, [], 'noSelection', 'fireKeySelectFirst'],
    [0, [], 'leftButton', 'fireKeyNotLeftBtn'],
    // 32 macros already fill the mouse: refused before the list or the table change.
    [2, Array.from({ length: 32 }, (_, i) => user(`m${i}`)), 'failed', 'fireKeyConfigFail'],
  ])('button %i with %#', async (position, macros, outcome, notice) => {
    const { read, mouse, storage } = setup(position, macros);
    expect(await applyFireKey(read, { delayTime: 20, times: 2 }, storage)).toBe(outcome);
    expect(shown).toEqual([notice]);
    expect(read().macro.macroList).toEqual(macros);
    expect(read().mouseKeys).toEqual(factory());
    expect(mouse.setMacro).not.toHaveBeenCalled();
    expect(mouse.setMouseKeys).not.toHaveBeenCalled();
    expect(storage.setItem).not.toHaveBeenCalled();
  });

  it('a save sends the macro list before the table and keeps the settings', async () => {
    const { read, mouse, storage } = setup(3, [user('Jump')]);
    expect(await applyFireKey(read, { delayTime: 20, times: 2 }, storage)).toBe('done');
    expect(mouse.setMacro.mock.invocationCallOrder[0]).toBeLessThan(mouse.setMouseKeys.mock.invocationCallOrder[0]);
    expect(read().mouseKeys[3]).toMatchObject({ type: 112, code1: 1, code2: 0, code3: 0, keyName: 'fireKey' });
    expect(storage.setItem.mock.calls).toEqual([['fireKey_delayTime', '20'], ['fireKey_times', '2']]);
    expect(shown).toEqual(['fireKeyConfigSuccess']);
  });
});

describe('saveCombinationKey', () => {
  it.each([
    [0, 'A'],
    [2, 'ENTER'],
  ])('button %i with key %s is refused and nothing is written', async (position, key) => {
    const { read, mouse } = setup(position);
    expect(await saveCombinationKey(read, { ...NO_MODIFIERS, ctrl: true }, key, false)).toBe(false);
    expect(shown).toEqual(['setFail']);
    expect(read().mouseKeys).toEqual(factory());
    expect(mouse.setMouseKeys).not.toHaveBeenCalled();
  });
});
