// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import type { Macro } from '../device/types';
import { defaultDescriptor, DEVICE_ID } from '../model/descriptor';
import { isFireKeyMacro, isMacroFile, macroFileText, macroKey, removeFireKeyMacros } from './macros';
import { makeDefaultProfiles, profileKey, type Profile } from './profiles';
import { testStore } from './testDeps';

const KEY = macroKey(DEVICE_ID);
const click = (action: string, webCode = '0') => ({ id: 0, type: 3, webCode, action, delay: 0 });
const macro = (name: string, extra: Partial<Macro> = {}): Macro => ({ name, type: 0, actions: [], ...extra });

beforeEach(() => localStorage.clear());

describe('initMacro over stored texts', () => {
  it.each([
    ['absent', null, [], null],
    ['a list', JSON.stringify([macro('a'), macro('b')]), ['a', 'b'], null],
    ['an empty list', '[]', [], null],
    ['not JSON', '[{"name"', [], '[{"name"'],
    ['an object', '{}', [], '{}'],
    ['null', 'null', [], 'null'],
  ])('%s', (_label, stored, names, backup) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    const store = testStore();
    const given = store.getState().macro.initMacro(DEVICE_ID);
    expect(given.map((m) => m.name)).toEqual(names);
    expect(store.getState().macro.macroList.map((m) => m.name)).toEqual(names);
    expect(localStorage.getItem(KEY + '.bak')).toBe(backup);
    // The refused text stays where it was until the user changes the list.
    expect(localStorage.getItem(KEY)).toBe(stored);
  });
});

describe('macro store writes', () => {
  it('writes edits made before the first connect under the device key, and the stored list then wins nothing away', () => {
    const store = testStore();
    store.getState().macro.createMacro('early');
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual([{ name: 'early', type: 0, actions: [] }]);
    store.getState().macro.initMacro(DEVICE_ID);
    expect(store.getState().macro.macroList.map((m) => m.name)).toEqual(['early']);
  });

  it('an edit made before the first connect extends the stored list instead of replacing it', () => {
    localStorage.setItem(KEY, JSON.stringify([macro('kept')]));
    const store = testStore();
    store.getState().macro.createMacro('early');
    expect(JSON.parse(localStorage.getItem(KEY)!).map((m: Macro) => m.name)).toEqual(['kept', 'early']);
    expect(store.getState().macro.initMacro(DEVICE_ID).map((m) => m.name)).toEqual(['kept', 'early']);
  });

  it('removeMacro re-points every stored profile and leaves one without a key list as it is', () => {
    const store = testStore();
    const keys = defaultDescriptor.DefaultProfile.mouseKeys;
    const bound = keys.map((k, i) => (i === 2 ? { ...k, type: 0x70, code1: 0 } : i === 3 ? { ...k, type: 0x70, code1: 1 } : k));
    const odd = { name: 'odd', active: false } as Profile;
    localStorage.setItem(profileKey(DEVICE_ID), JSON.stringify([{ ...makeDefaultProfiles(defaultDescriptor)[0], mouseKeys: bound }, odd]));
    store.getState().profile.initProfiles(DEVICE_ID);
    store.getState().macro.setMacroList([macro('a'), macro('b')]);
    store.getState().macro.removeMacro(0);
    const [first, second] = store.getState().profile.profiles;
    expect(first.mouseKeys.slice(2, 4).map((k) => [k.type, k.code1])).toEqual([[0x20, 0x04], [0x70, 0]]);
    expect(second).toEqual(odd);
    expect(store.getState().macro.macroList.map((m) => m.name)).toEqual(['b']);
  });

  it('writes an empty list when the last macro goes', () => {
    const store = testStore();
    store.getState().macro.setMacroList([macro('only')]);
    store.getState().macro.deleteMacro(0);
    expect(localStorage.getItem(KEY)).toBe('[]');
  });

  it('moves later macros up on delete and checks names exactly', () => {
    const store = testStore();
    store.getState().macro.setMacroList(['a', 'b', 'c', 'd'].map((n) => macro(n)));
    store.getState().macro.deleteMacro(1);
    const m = store.getState().macro;
    expect(m.macroList.map((x) => x.name)).toEqual(['a', 'c', 'd']);
    expect([m.checkName('c'), m.checkName('C'), m.checkName(' c')]).toEqual([true, false, false]);
  });

  it('change operations give a deep copy of the new list', () => {
    const store = testStore();
    store.getState().macro.setMacroList([macro('a')]);
    const given = store.getState().macro.changeMacroType(0, 3);
    given[0].name = 'mutated';
    expect(store.getState().macro.macroList[0]).toMatchObject({ name: 'a', type: 3 });
  });
});

describe('isFireKeyMacro', () => {
  const presses = [click('mousedown'), click('mouseup')];
  it.each([
    ['the tool’s macro', macro('Fire key', { actions: presses }), true],
    ['a name that only contains the text', macro('Fire key 2', { actions: presses }), false],
    ['a name that begins with the text', macro('Fire keyboard', { actions: presses }), false],
    ['another language’s text', macro('Tecla de disparo', { actions: presses }), false],
    ['a right-button step', macro('Fire key', { actions: [click('mousedown', '2')] }), false],
    ['a key step', macro('Fire key', { actions: [{ id: 1, type: 1, webCode: 'KeyA', action: 'keydown' }] }), false],
    ['no actions', macro('Fire key'), false],
  ])('%s -> %s', (_label, m, want) => expect(isFireKeyMacro(m, 'Fire key')).toBe(want));

  it('removeFireKeyMacros deletes from the highest index down and reports a change', () => {
    const fire = macro('Fire key', { actions: presses });
    const deleted: number[] = [];
    const list = [fire, macro('a'), fire, macro('b'), fire];
    expect(removeFireKeyMacros(list, 'Fire key', (i) => deleted.push(i))).toEqual({ list: [macro('a'), macro('b')], changed: true });
    expect(deleted).toEqual([4, 2, 0]);
    expect(removeFireKeyMacros([macro('a')], 'Fire key', () => deleted.push(-1))).toEqual({ list: [macro('a')], changed: false });
    expect(deleted).toHaveLength(3);
  });

  it('is false without a fire-key text', () => expect(isFireKeyMacro(macro('', { actions: presses }), '')).toBe(false));
});

describe('macro file', () => {
  it('exports without the active member', () => {
    const text = macroFileText({ ...macro('m', { cycle: 3 }), active: true });
    expect(JSON.parse(text)).toEqual({ name: 'm', type: 0, cycle: 3, actions: [] });
    expect(text).toContain('\n  "name"');
  });

  it.each([
    [{ name: 'm', type: 0, actions: [] }, true],
    [{ name: 'm', type: '0', actions: [] }, false],
    [{ name: 'm', type: 0 }, false],
    [{ name: 5, type: 0, actions: [] }, false],
    [[], false],
    [null, false],
  ])('%j usable: %s', (value, want) => expect(isMacroFile(value)).toBe(want));
});
