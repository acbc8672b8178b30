import { describe, expect, it } from 'vitest';
import type { KeyRecord, Macro, MacroAction } from '../device/types';
import { exportChoice, libraryRows, macroDragPayload, macroExportFileName, refreshAfterEdit, refreshMacroTypes, splitMove, uniqueMacroName } from './macro-logic';

const ids = () => {
  let n = 0;
  return () => `id${n++}`;
};
const move = (delay?: number): MacroAction => ({ id: 'm', type: 6, webCode: '', action: 'move', delay });
const steps = (actions: MacroAction[]) => actions.map((a) => (a.type === 6 ? [a.webCode, a.delay] : ['pause', a.delay]));

describe('splitMove', () => {
  it.each([
    [-40, 20, 100, [['{x:-15,y:15}', 10], ['pause', 10], ['{x:-15,y:5}', 10], ['pause', 10], ['{x:-10,y:0}', 80]]],
    [31, 0, 5, [['{x:15,y:0}', 10], ['pause', 10], ['{x:15,y:0}', 10], ['pause', 10], ['{x:1,y:0}', 0]]],
    [40, 5, undefined, [['{x:15,y:5}', 10], ['pause', 10], ['{x:15,y:0}', 10], ['pause', 10], ['{x:10,y:0}', 0]]],
    [-15, 15, 7, [['{x:-15,y:15}', 7]]],
    [0, 0, 3, [['{x:0,y:0}', 3]]],
  ])('(%i, %i) with delay %s', (x, y, delay, expected) => {
    expect(steps(splitMove(move(delay), x, y, ids()))).toEqual(expected);
  });

  it('gives every copy and pause a new id and keeps the one-step action as it was', () => {
    const out = splitMove(move(30), 20, 0, ids());
    expect(out.map((a) => a.id)).toEqual(['id0', 'id1', 'id2']);
    expect(out[1]).toEqual({ id: 'id1', type: 2, webCode: '', action: '', delay: 10 });
    expect(splitMove(move(30), 3, -2, ids())[0].id).toBe('m');
  });
});

describe('export', () => {
  it.each([
    ['a/b:c', 'macro_a_b_c.json'],
    ['', 'macro_macro.json'],
    ['\\?%*|"<>', 'macro_________.json'],
    ['Jump (1)', 'macro_Jump (1).json'],
  ])('file name of %j is %s', (name, file) => {
    expect(macroExportFileName(name)).toBe(file);
  });

  const m = (name: string, active?: boolean): Macro => ({ name, type: 0, actions: [], active });
  const hidden = (x: Macro) => x.name === 'Fire key';
  it('takes the active visible macro, else the first visible one and marks it alone', () => {
    expect(exportChoice([m('Fire key', true), m('A'), m('B', true)], hidden)).toEqual({ macro: m('B', true) });
    const first = exportChoice([m('Fire key', true), m('A'), m('B')], hidden)!;
    expect(first.macro.name).toBe('A');
    expect(first.list!.map((x) => x.active)).toEqual([false, true, false]);
    expect(exportChoice([m('Fire key')], hidden)).toBeUndefined();
  });
});

it('unique names count up from the base', () => {
  const taken = new Set(['Jump', 'Jump (1)']);
  expect(uniqueMacroName('Jump', (n) => taken.has(n))).toBe('Jump (2)');
  expect(uniqueMacroName('Run', (n) => taken.has(n))).toBe('Run');
});

describe('uniqueMacroName keeps the 20-character rule', () => {
  const twenty = 'abcdefghijklmnopqrst';
  it.each([
    ['a free name of 20', twenty, [], twenty],
    ['a taken name of 20', twenty, [twenty], 'abcdefghijklmnop (1)'],
    ['the second suffix', twenty, [twenty, 'abcdefghijklmnop (1)'], 'abcdefghijklmnop (2)'],
    ['a two-digit suffix', twenty, [twenty, ...Array.from({ length: 9 }, (_, i) => `abcdefghijklmnop (${i + 1})`)], 'abcdefghijklmno (10)'],
    ['a short name is not cut', 'Jump', ['Jump'], 'Jump (1)'],
    ['a name of 17 just fits', 'abcdefghijklmnopq', ['abcdefghijklmnopq'], 'abcdefghijklmnop (1)'],
    ['a two-unit character is never split', 'abcdefghijklmno😀xyz', ['abcdefghijklmno😀xyz'], 'abcdefghijklmno (1)'],
  ])('%s', (_label, base, taken, want) => {
    const name = uniqueMacroName(base, (n) => taken.includes(n));
    expect(name).toBe(want);
    expect(name.length).toBeLessThanOrEqual(20);
  });
});

describe('binding refresh', () => {
  const key = (index: number, type: number, code1: number, code2 = 1, code3 = 0): KeyRecord => ({
    index, keyValue: index, keyName: `k${index}`, lang: '', type, code1, code2, code3,
  });
  const list: Macro[] = [
    { name: 'A', type: 2, actions: [] },
    { name: 'B', type: 3, cycle: 7, actions: [] },
    { name: 'C', type: 4, actions: [] },
  ];
  it('takes the types of macros that were in the list before; other records stay', () => {
    const keys = [key(0, 0x20, 1), key(1, 0x70, 0), key(2, 0x70, 2), key(3, 0x70, 9)];
    expect(refreshMacroTypes(keys, list, 2).map((k) => k.code3)).toEqual([0, 2, 0, 0]);
  });
  it('gives the edited macro its name, count and type on every button bound to it', () => {
    const keys = [key(1, 0x70, 1, 1, 0), key(2, 0x70, 0), key(3, 0x21, 1)];
    const out = refreshAfterEdit(keys, list, 1, list[1]);
    expect(out.map((k) => [k.keyName, k.code2, k.code3])).toEqual([['B', 7, 3], ['k2', 1, 2], ['k3', 1, 0]]);
  });
});

describe('library rows and drag data', () => {
  const list: Macro[] = [
    { name: 'Jump', type: 0, cycle: 3, actions: [] },
    { name: 'Fire key', type: 2, actions: [] },
    { name: 'jumper', type: 4, actions: [] },
    { name: 'Run', type: 3, actions: [] },
  ];
  const hidden = (m: Macro) => m.name === 'Fire key';
  it.each([
    ['', [0, 2, 3]],
    ['  JUMP ', [0, 2]],
    ['fire', []],
    ['zzz', []],
  ])('keyword %j shows list indices %j', (keyword, indices) => {
    expect(libraryRows(list, keyword, hidden).map((r) => r.index)).toEqual(indices);
  });
  it.each([
    [0, { type: 112, keyName: 'Jump', code1: 0, code2: 3, code3: 0 }],
    [3, { type: 112, keyName: 'Run', code1: 3, code2: 1, code3: 3 }],
  ])('macro %i drags as %o', (index, payload) => {
    expect(JSON.parse(macroDragPayload(list[index], index))).toEqual(payload);
  });
});
