import { describe, expect, it } from 'vitest';
import { MacroImageError } from '../device/macro-image';
import type { KeyRecord, Macro } from '../device/types';
import { defaultDescriptor } from '../model';
import {
  combinationFunction,
  combinationOfRecord,
  combinationPreview,
  NO_MODIFIERS,
  primaryKeyOfPress,
  type Modifiers,
} from './combinationKey';
import {
  boundDelayText,
  boundTimesText,
  buildFireKeyMacro,
  FIRE_KEY_DELAY_STORE,
  FIRE_KEY_TIMES_STORE,
  planFireKey,
  readFireKeySettings,
} from './fireKey';

const FIRE = 'Fire key';
const keys = (): KeyRecord[] => defaultDescriptor.DefaultProfile.mouseKeys.map((k) => ({ ...k }));
const mods = (on: Partial<Modifiers>): Modifiers => ({ ...NO_MODIFIERS, ...on });
const user = (name: string): Macro => ({ name, type: 0, actions: [{ id: 'a', type: 1, webCode: 'KeyA', action: 'keydown' }] });

describe('buildFireKeyMacro', () => {
  it('count 0 is held: press, then release after the interval', () => {
    expect(buildFireKeyMacro({ delayTime: 30, times: 0 }, FIRE)).toEqual({
      name: FIRE,
      type: 2,
      actions: [
        { id: 0, type: 3, action: 'mousedown', webCode: '0', delay: 0 },
        { id: 1, type: 3, action: 'mouseup', webCode: '0', delay: 30 },
      ],
    });
  });

  it('count 3 plays six actions, no pause after the last release', () => {
    const m = buildFireKeyMacro({ delayTime: 20, times: 3 }, FIRE);
    expect(m.type).toBe(0);
    expect(m.actions.map((a) => a.delay)).toEqual([0, 20, 0, 20, 0, 0]);
    expect(m.actions.map((a) => a.id)).toEqual([0, 1, 2, 3, 4, 5]);
    expect(m.actions.map((a) => a.action)).toEqual(['mousedown', 'mouseup', 'mousedown', 'mouseup', 'mousedown', 'mouseup']);
    expect('cycle' in m || 'active' in m).toBe(false);
  });
});

describe('fire-key numbers', () => {
  it.each([
    ['20000', 16000, 100],
    ['150', 150, 100],
    ['', 1, 0],
    ['abc', 1, 0],
    ['-5', 1, 0],
    ['42ms', 42, 42],
  ])('typed %j gives interval %i and count %i', (text, delay, times) => {
    expect(boundDelayText(text)).toBe(delay);
    expect(boundTimesText(text)).toBe(times);
  });

  const storage = (items: Record<string, string>) => ({ getItem: (k: string) => items[k] ?? null });
  it.each([
    [{}, { delayTime: 10, times: 1 }],
    [{ [FIRE_KEY_DELAY_STORE]: '0', [FIRE_KEY_TIMES_STORE]: '0' }, { delayTime: 10, times: 0 }],
    [{ [FIRE_KEY_DELAY_STORE]: '250', [FIRE_KEY_TIMES_STORE]: '7' }, { delayTime: 250, times: 7 }],
    [{ [FIRE_KEY_DELAY_STORE]: 'x', [FIRE_KEY_TIMES_STORE]: '10001' }, { delayTime: 10, times: 1 }],
    // Taken back, but bounded as while typing so the macro fits the mouse.
    [{ [FIRE_KEY_DELAY_STORE]: '90000', [FIRE_KEY_TIMES_STORE]: '5000' }, { delayTime: 16000, times: 100 }],
  ])('stored %j reads back as %j', (items, expected) => {
    expect(readFireKeySettings(storage(items))).toEqual(expected);
  });

  it('an unreadable storage keeps the defaults', () => {
    const broken = { getItem: () => { throw new Error('denied'); } };
    expect(readFireKeySettings(broken)).toEqual({ delayTime: 10, times: 1 });
  });
});

describe('planFireKey', () => {
  const settingsA = { delayTime: 20, times: 2 };
  const settingsB = { delayTime: 50, times: 0 };

  it('appends a macro for a new fire key and binds the button with code2 0', () => {
    const plan = planFireKey(keys(), [user('Jump')], 3, settingsA, FIRE)!;
    expect(plan.target).toBe(1);
    expect(plan.macroList).toHaveLength(2);
    expect(plan.mouseKeys[3]).toMatchObject({ index: 3, keyValue: 3, type: 112, code1: 1, code2: 0, code3: 0, keyName: FIRE });
  });

  it('a second save on the same button rewrites its macro in place', () => {
    const first = planFireKey(keys(), [user('Jump')], 3, settingsA, FIRE)!;
    const second = planFireKey(first.mouseKeys, first.macroList, 3, settingsB, FIRE)!;
    expect(second.target).toBe(1);
    expect(second.macroList).toHaveLength(2);
    expect(second.macroList[1]).toEqual(buildFireKeyMacro(settingsB, FIRE));
    expect(second.mouseKeys[3]).toMatchObject({ code1: 1, code3: 2 });
  });

  it('a fire key on another button rewrites every fire-key macro and refreshes its bindings', () => {
    const first = planFireKey(keys(), [], 3, settingsA, FIRE)!;
    const second = planFireKey(first.mouseKeys, first.macroList, 4, settingsB, FIRE)!;
    expect(second.macroList).toEqual([buildFireKeyMacro(settingsB, FIRE), buildFireKeyMacro(settingsB, FIRE)]);
    expect(second.mouseKeys[3]).toMatchObject({ type: 112, code1: 0, code3: 2, keyName: FIRE });
    expect(second.mouseKeys[4]).toMatchObject({ type: 112, code1: 1, code3: 2 });
  });

  it('leaves user macros alone, also one named like the fire key', () => {
    const named = { ...user(FIRE) };
    const list = [named, user('Fire key burst')];
    const bound = keys().map((k) => (k.index === 2 ? { ...k, type: 112, code1: 0, code2: 1, code3: 0, keyName: FIRE } : k));
    const plan = planFireKey(bound, list, 2, settingsA, FIRE)!;
    expect(plan.macroList.slice(0, 2)).toEqual(list);
    expect(plan.target).toBe(2);
  });

  it('refuses a list the mouse cannot hold, before anything changes', () => {
    const full = Array.from({ length: 32 }, (_, i) => user(`m${i}`));
    expect(() => planFireKey(keys(), full, 1, settingsA, FIRE)).toThrow(MacroImageError);
    expect(full).toHaveLength(32);
  });
});

describe('combination key', () => {
  it.each([
    [mods({ ctrl: true, shift: true }), 'A', false, { type: 16, code1: 3, code2: 4, code3: 0, keyName: 'Ctrl+Shift+A' }],
    [mods({ win: true }), 'Z', true, { type: 16, code1: 8, code2: 0x1d, code3: 0, keyName: 'Command+Z' }],
    [mods({ alt: true, win: true, ctrl: true }), 'F5', false, { type: 16, code1: 13, code2: 0x3e, code3: 0, keyName: 'Win+Ctrl+Alt+F5' }],
    [mods({}), '1', false, { type: 16, code1: 0, code2: 0x1e, code3: 0, keyName: '1' }],
  ])('%j with %s saves the record', (m, key, mac, expected) => {
    expect(combinationFunction(m, key, mac)).toEqual(expected);
  });

  it.each(['ENTER', 'TAB', 'ARROWLEFT', ''])('%j has no usage and cannot be saved', (key) => {
    expect(combinationFunction(mods({ ctrl: true }), key, false)).toBeUndefined();
  });

  it('the preview leaves out an empty key and orders Win, Ctrl, Shift, Alt', () => {
    expect(combinationPreview(mods({ alt: true, shift: true, ctrl: true, win: true }), '', true)).toBe('Command+Control+Shift+Option');
  });

  it.each([
    ['a', 'A'],
    ['F5', 'F5'],
    ['Enter', 'ENTER'],
    ['Shift', undefined],
    ['Control', undefined],
    ['Meta', undefined],
  ])('pressing %s gives %j', (key, expected) => {
    expect(primaryKeyOfPress(key)).toBe(expected);
  });

  it('loads a keyboard record as its modifiers and key, anything else as none and Z', () => {
    const winD = { ...keys()[3], type: 16, code1: 8, code2: 0x07 };
    expect(combinationOfRecord(winD)).toEqual({ mods: mods({ win: true }), key: 'D' });
    expect(combinationOfRecord({ ...winD, code2: 0x32 })).toEqual({ mods: mods({ win: true }), key: '' });
    expect(combinationOfRecord(keys()[3])).toEqual({ mods: mods({}), key: 'Z' });
    expect(combinationOfRecord(undefined)).toEqual({ mods: mods({}), key: 'Z' });
  });
});
