// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Macro } from '../device/types';
import { defaultDescriptor, DEVICE_ID } from '../model/descriptor';
import { isFireKeyMacro, isMacroFile, macroFileText, macroKey, macroListImageText, macrosOnMouse, removeFireKeyMacros } from './macros';
import { makeDefaultProfiles, profileKey, type Profile } from './profiles';
import { refuseBackupWrites, testStore } from './testDeps';
import type { MacroStore } from './types';

const KEY = macroKey(DEVICE_ID);
const click = (action: string, webCode = '0') => ({ id: 0, type: 3, webCode, action, delay: 0 });
const macro = (name: string, extra: Partial<Macro> = {}): Macro => ({ name, type: 0, actions: [], ...extra });

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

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

describe('initMacro over a stored list with unusable elements', () => {
  const good = (name: string) => macro(name, { actions: [{ id: 'k', type: 1, webCode: 'KeyA', action: 'keydown' }] });
  const wait = (delay: number) => macro('a', { actions: [{ id: 'd', type: 2, webCode: '', action: '', delay }] });
  it.each([
    ['null and a number', [null, good('a'), 3], ['a'], [0, 2]],
    ['an empty object', [{}, good('a'), good('b')], ['a', 'b'], [0]],
    ['a name that is an object', [good('a'), { ...good('b'), name: { x: 1 } }], ['a'], [1]],
    ['a numeric name', [{ ...good('a'), name: 7 }, good('b')], ['b'], [0]],
    ['an unknown type', [good('a'), { ...good('b'), type: 9 }], ['a'], [1]],
    ['actions that are not a list', [{ ...good('a'), actions: {} }, good('b')], ['b'], [0]],
    ['a null action', [good('a'), { ...good('b'), actions: [null] }], ['a'], [1]],
    ['a repeat count of 0', [{ ...good('a'), cycle: 0 }, good('b')], ['b'], [0]],
    ['nothing wrong', [good('a'), good('b')], ['a', 'b'], []],
    // Values the editors could not have made and the mouse would play badly.
    ['the wizard-only type -1', [{ ...good('a'), type: -1 }, good('b')], ['b'], [0]],
    ['a name of 21 characters', [good('x'.repeat(21)), good('x'.repeat(20))], ['x'.repeat(20)], [0]],
    ['a name of 256 characters', [good('n'.repeat(256)), good('b')], ['b'], [0]],
    ['a fire-key macro named by a long fire-key text', [macro('Tecla de disparo rápido', { type: 2, actions: [click('mousedown'), click('mouseup')] })],
      ['Tecla de disparo rápido'], []],
    ['an action of type -1', [macro('a', { actions: [{ id: 'k', type: -1, webCode: 'KeyA', action: 'keydown' }] }), good('b')], ['b'], [0]],
    ['an unknown button code', [macro('a', { actions: [click('mousedown', '7')] }), good('b')], ['b'], [0]],
    ['an unset button', [macro('a', { actions: [click('mousedown', '')] }), good('b')], ['b'], [0]],
    ['a key without a usage', [macro('a', { actions: [{ id: 'k', type: 1, webCode: 'MediaPlayPause', action: 'keydown' }] }), good('b')], ['b'], [0]],
    ['an unset key', [macro('a', { actions: [{ id: 'k', type: 1, webCode: '', action: 'keydown' }] }), good('b')], ['b'], [0]],
    ['a key with a button direction', [macro('a', { actions: [{ id: 'k', type: 1, webCode: 'KeyA', action: 'mousedown' }] }), good('b')], ['b'], [0]],
    ['a delay of -5 ms', [wait(-5), good('b')], ['b'], [0]],
    ['a delay of 0.5 ms', [wait(0.5), good('b')], ['b'], [0]],
    ['a delay of 10^9 ms', [wait(1e9), good('b')], ['b'], [0]],
    ['a delay of 16000 ms', [macro('a', { actions: [{ id: 'd', type: 2, webCode: '', action: 'time', delay: 16000 }] })], ['a'], []],
    ['a move of 99999', [macro('a', { actions: [{ id: 'm', type: 6, webCode: '{x:99999,y:0}', action: 'move', delay: 10 }] }), good('b')], ['b'], [0]],
    ['a move of 15 and -15', [macro('a', { actions: [{ id: 'm', type: 6, webCode: '{x:15,y:-15}', action: 'move', delay: 10 }] })], ['a'], []],
    ['33 macros: the 33rd has no slot', Array.from({ length: 33 }, (_, i) => good(`m${i}`)), Array.from({ length: 32 }, (_, i) => `m${i}`), [32]],
    ['3000 actions: more than the mouse holds', [good('a'), macro('big', { actions: Array.from({ length: 3000 }, () => ({ id: 'k', type: 1, webCode: 'KeyA', action: 'keydown' })) }), good('c')],
      ['a', 'c'], [1]],
    ['495 records in all: all fit', [good('a'), macro('big', { actions: Array.from({ length: 494 }, () => ({ id: 'k', type: 1, webCode: 'KeyA', action: 'keyup' })) })],
      ['a', 'big'], []],
  ])('%s: keeps %j, drops %j', (_label, stored, names, dropped) => {
    const raw = JSON.stringify(stored);
    localStorage.setItem(KEY, raw);
    const store = testStore();
    expect(store.getState().macro.macroList.map((m) => m.name)).toEqual(names);
    expect(store.getState().macro.initMacro(DEVICE_ID).map((m) => m.name)).toEqual(names);
    expect(store.getState().macro.droppedAtLoad).toEqual([...dropped].reverse());
    // The whole original text is kept when anything was left out, and the kept list is stored.
    expect(localStorage.getItem(KEY + '.bak')).toBe(dropped.length ? raw : null);
    expect(JSON.parse(localStorage.getItem(KEY)!).map((m: Macro) => m.name)).toEqual(names);
  });

  it('re-points the stored profiles: a binding to a dropped macro falls back, later ones move down', () => {
    const keys = defaultDescriptor.DefaultProfile.mouseKeys;
    const bound = keys.map((k, i) => (i === 1 ? { ...k, type: 0x70, code1: 0 } : i === 2 ? { ...k, type: 0x70, code1: 2 } : k));
    localStorage.setItem(profileKey(DEVICE_ID), JSON.stringify([{ ...makeDefaultProfiles(defaultDescriptor)[0], mouseKeys: bound }]));
    localStorage.setItem(KEY, JSON.stringify([null, good('a'), good('b')]));
    const store = testStore();
    store.getState().profile.initProfiles(DEVICE_ID);
    store.getState().macro.initMacro(DEVICE_ID);
    const stored = JSON.parse(localStorage.getItem(profileKey(DEVICE_ID))!) as Profile[];
    expect(stored[0].mouseKeys.slice(1, 3).map((k) => [k.type, k.code1])).toEqual([[0x20, 0x02], [0x70, 1]]);
  });
});

describe('macrosOnMouse', () => {
  const key = (webCode: string) => macro(webCode, { actions: [{ id: 'k', type: 1, webCode, action: 'keydown' }] });
  const held = macroListImageText([key('KeyA'), macro('empty'), key('KeyB')]);
  it.each([
    ['the same list', [key('KeyA'), macro('empty'), key('KeyB')], held, [true, true, true]],
    ['one macro changed since', [key('KeyA'), macro('empty'), key('KeyC')], held, [true, true, false]],
    ['a macro the image has no slot for', [key('KeyA'), macro('empty'), key('KeyB'), key('KeyD')], held, [true, true, true, false]],
    ['a macro emptied where the image has records', [macro('a'), macro('empty'), key('KeyB')], held, [false, true, true]],
    ['no image recorded', [key('KeyA')], undefined, [false]],
    ['a damaged record', [key('KeyA')], 'zz', [false]],
  ])('%s', (_label, list, image, expected) => {
    expect(macrosOnMouse(list, image)).toEqual(expected);
  });
});

describe('bindings of every stored profile', () => {
  const fire = macro('Fire key', { type: 2, actions: [click('mousedown'), click('mouseup')] });
  const keys = defaultDescriptor.DefaultProfile.mouseKeys;
  const bind = (slots: Partial<Record<number, number>>) => keys.map((k, i) => (slots[i] !== undefined ? { ...k, type: 0x70, code1: slots[i], code3: 2 } : k));
  /** A store with the fire-key text, profiles holding these bindings (the first one edited) and the list. */
  function storeWith(tables: Partial<Record<number, number>>[], list: Macro[]) {
    const store = testStore();
    store.setState({ t: (k: string) => (k === 'fireKey' ? 'Fire key' : k) });
    store.getState().profile.initProfiles(DEVICE_ID);
    const base = makeDefaultProfiles(defaultDescriptor)[0];
    store.getState().profile.setProfiles(tables.map((slots, i) => ({ ...base, name: `p${i}`, active: i === 0, mouseKeys: bind(slots) })));
    store.setState({ mouseKeys: bind(tables[0]) });
    store.getState().macro.setMacroList(list);
    return store;
  }
  const codes = (store: ReturnType<typeof testStore>) => store.getState().profile.profiles.map((p) => p.mouseKeys.map((k) => (k.type === 0x70 ? k.code1 : '-')).join(''));

  it.each([
    ['bound in another profile only: kept', [{ 1: 0 }, { 2: 1 }], [macro('a'), fire], ['a', 'Fire key'], ['-0----', '--1---']],
    ['bound nowhere: goes, later bindings move down everywhere', [{ 1: 2 }, { 3: 2 }], [macro('a'), fire, macro('c')], ['a', 'c'], ['-1----', '---1--']],
    ['two unbound ones go', [{ 4: 3 }, {}], [fire, macro('b'), fire, macro('d')], ['b', 'd'], ['----1-', '------']],
    ['an ordinary macro bound nowhere stays', [{}, {}], [macro('a'), macro('Fire key')], ['a', 'Fire key'], ['------', '------']],
  ])('%s', (_label, tables, list, names, wanted) => {
    const store = storeWith(tables, list);
    const released = store.getState().macro.dropUnboundFireKeyMacros();
    expect(store.getState().macro.macroList.map((m) => m.name)).toEqual(names);
    expect(released.changed).toBe(names.length !== list.length);
    expect(codes(store)).toEqual(wanted);
    expect(released.mouseKeys).toBe(store.getState().mouseKeys);
  });

  it('does not look for unbound fire-key macros before the profiles are loaded', () => {
    const store = testStore();
    store.setState({ t: (k: string) => (k === 'fireKey' ? 'Fire key' : k) });
    store.getState().macro.setMacroList([fire]);
    expect(store.getState().macro.dropUnboundFireKeyMacros().changed).toBe(false);
    expect(store.getState().macro.macroList).toHaveLength(1);
  });

  it('refreshBindings updates every profile; a given table goes to the state and the edited profile', () => {
    const store = storeWith([{ 1: 0 }, { 2: 0 }, { 3: 1 }], [macro('a'), macro('b')]);
    const rename = (table: typeof keys) => table.map((k) => (k.type === 0x70 && k.code1 === 0 ? { ...k, keyName: 'renamed' } : k));
    store.getState().macro.refreshBindings(rename);
    const names = () => store.getState().profile.profiles.map((p) => p.mouseKeys.filter((k) => k.type === 0x70).map((k) => k.keyName));
    expect(names()).toEqual([['renamed'], ['renamed'], [keys[3].keyName]]);
    expect(store.getState().mouseKeys[1].keyName).toBe('renamed');
    const table = bind({ 5: 1 });
    expect(store.getState().macro.refreshBindings(rename, table)).toBe(table);
    expect(store.getState().profile.profiles[0].mouseKeys).toBe(table);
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
    store.getState().profile.initProfiles(DEVICE_ID);
    store.getState().profile.setProfiles([{ ...makeDefaultProfiles(defaultDescriptor)[0], mouseKeys: bound }, odd]);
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

describe('while storage refuses every write', () => {
  const bound = defaultDescriptor.DefaultProfile.mouseKeys.map((k, i) => (i === 2 ? { ...k, type: 0x70, code1: 0 } : k));
  it.each([
    ['setMacroList', (m: MacroStore) => m.setMacroList([macro('a'), macro('b'), macro('new')]), false],
    ['createMacro', (m: MacroStore) => m.createMacro('new'), false],
    ['changeMacro (a rename)', (m: MacroStore) => m.changeMacro(0, macro('renamed')), undefined],
    ['deleteMacro', (m: MacroStore) => m.deleteMacro(0), false],
    ['removeMacro', (m: MacroStore) => m.removeMacro(0).stored, false],
  ])('%s changes nothing, every time, and says so', (_label, operation, failure) => {
    const store = testStore();
    store.getState().profile.initProfiles(DEVICE_ID);
    store.getState().profile.updateMouseKeys(0, bound);
    store.setState({ mouseKeys: bound });
    store.getState().macro.setMacroList([macro('a'), macro('b')]);
    const stored = localStorage.getItem(KEY);
    const before = store.getState().macro.macroList;
    const full = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    for (let n = 0; n < 2; n++) {
      expect(operation(store.getState().macro)).toBe(failure);
      expect(store.getState().macro.macroList).toBe(before);
    }
    // A macro that stays keeps its bindings, in the table and in the profile.
    expect(store.getState().mouseKeys[2]).toMatchObject({ type: 0x70, code1: 0 });
    expect(store.getState().profile.profiles[0].mouseKeys[2]).toMatchObject({ type: 0x70, code1: 0 });
    full.mockRestore();
    expect(localStorage.getItem(KEY)).toBe(stored);
    expect(operation(store.getState().macro)).not.toBe(failure);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(store.getState().macro.macroList);
  });
});

it('a damaged stored list whose backup does not fit stays as it is until the backup is written', () => {
  const damaged = '[{"name": "a", "type": 0, "actions": []}, {"name"';
  localStorage.setItem(KEY, damaged);
  const quota = refuseBackupWrites();
  const store = testStore();
  store.getState().macro.initMacro(DEVICE_ID);
  for (let n = 0; n < 2; n++) expect(store.getState().macro.createMacro('new')).toBe(false);
  expect(localStorage.getItem(KEY)).toBe(damaged);
  quota.release();
  expect(store.getState().macro.createMacro('new')).toBe(true);
  expect(localStorage.getItem(KEY + '.bak')).toBe(damaged);
  expect(JSON.parse(localStorage.getItem(KEY)!).map((m: Macro) => m.name)).toEqual(['new']);
});
