import { describe, expect, it } from 'vitest';
import type { Macro } from '../device/types';
import { precheckMacroFile, readMacroFile } from './macro-file';

const ids = () => {
  let n = 0;
  return () => `n${n++}`;
};
const keyA = [
  { id: 'a', type: 1, webCode: 'KeyA', keyChar: 'a', action: 'keydown' },
  { id: 'b', type: 2, webCode: '', action: '', delay: 50 },
  { id: 'c', type: 1, webCode: 'KeyA', keyChar: 'a', action: 'keyup' },
];
const file = (over: Record<string, unknown> = {}) => JSON.stringify({ name: 'Jump', type: 0, actions: keyA, ...over });
const list = (...names: string[]): Macro[] => names.map((name) => ({ name, type: 0, actions: [] }));

describe('precheck', () => {
  it.each([
    ['m.JSON', 0, 0, undefined],
    ['m.txt', 10, 0, 'fileType'],
    ['m.json', 2 << 20, 0, 'fileType'],
    ['m.json', 10, 32, 'full'],
  ] as const)('%s (%i bytes, %i macros) -> %s', (name, size, count, refusal) => {
    expect(precheckMacroFile(name, size, count)).toBe(refusal);
  });
});

describe('readMacroFile', () => {
  it('takes name, type, actions and a valid count, active, under a free name', () => {
    const r = readMacroFile(file({ cycle: 4, extra: 'x' }), list('Jump', 'Jump (1)'), ids());
    expect(r).toEqual({ ok: true, macro: { name: 'Jump (2)', type: 0, cycle: 4, active: true, actions: keyA } });
  });

  it.each([
    ['blank name', { name: '   ' }, 'macro'],
    ['trimmed name', { name: '  Run ' }, 'Run'],
  ])('%s', (_, over, name) => {
    const r = readMacroFile(file(over), [], ids());
    expect(r.ok && r.macro.name).toBe(name);
  });

  it('cuts long movements into steps and rewrites short ones', () => {
    const r = readMacroFile(
      file({ actions: [{ id: 1, type: 6, webCode: 'x:-40, y: 20', action: 'move', delay: 100 }, { id: 2, type: '6', webCode: '{x: 3,y:-2}', action: 'move' }] }),
      [],
      ids(),
    );
    if (!r.ok) throw new Error(r.refusal);
    expect(r.macro.actions.map((a) => [a.type, a.webCode, a.delay])).toEqual([
      [6, '{x:-15,y:15}', 10], [2, '', 10], [6, '{x:-15,y:5}', 10], [2, '', 10], [6, '{x:-10,y:0}', 80], [6, '{x:3,y:-2}', undefined],
    ]);
  });

  it.each([
    ['not JSON', '{"name":', 'parse'],
    ['an array', '[]', 'shape'],
    ['type as text', file({ type: '0' }), 'shape'],
    ['no actions', JSON.stringify({ name: 'x', type: 0 }), 'shape'],
    ['unknown macro type', file({ type: 7 }), 'shape'],
    ['name over 20 characters', file({ name: 'x'.repeat(21) }), 'shape'],
    ['count 0', file({ cycle: 0 }), 'shape'],
    ['count 256', file({ cycle: 256 }), 'shape'],
    ['unknown action kind', file({ actions: [{ id: 1, type: 5, webCode: '', action: '' }] }), 'shape'],
    ['action that does not fit its kind', file({ actions: [{ id: 1, type: 1, webCode: 'KeyA', action: 'mousedown' }] }), 'shape'],
    ['key code with odd characters', file({ actions: [{ id: 1, type: 1, webCode: '<img>', action: 'keydown' }] }), 'shape'],
    ['mouse button 7', file({ actions: [{ id: 1, type: 3, webCode: '7', action: 'mousedown' }] }), 'shape'],
    ['negative delay', file({ actions: [{ id: 1, type: 2, webCode: '', action: '', delay: -5 }] }), 'shape'],
    ['a key code the code tables do not hold', file({ actions: [{ id: 1, type: 1, webCode: 'KeyAB', action: 'keydown' }] }), 'shape'],
    ['an empty key code', file({ actions: [{ id: 1, type: 1, webCode: '', action: 'keydown' }] }), 'shape'],
    ['a prototype member as key code', file({ actions: [{ id: 1, type: 1, webCode: 'constructor', action: 'keydown' }] }), 'shape'],
    ['fractional delay', file({ actions: [{ id: 1, type: 2, webCode: '', action: 'time', delay: 1.5 }] }), 'shape'],
    ['unreadable movement', file({ actions: [{ id: 1, type: 6, webCode: 'left', action: 'move' }] }), 'shape'],
    ['a movement of a million steps', file({ actions: [{ id: 1, type: 6, webCode: '{x:99999999,y:0}', action: 'move' }] }), 'shape'],
    ['too many actions for the mouse', file({ actions: Array.from({ length: 600 }, (_, i) => ({ id: i, type: 1, webCode: 'KeyA', action: 'keydown' })) }), 'tooLong'],
  ])('refuses %s', (_, text, refusal) => {
    expect(readMacroFile(text, [], ids())).toEqual({ ok: false, refusal });
  });

  it('cuts delays beyond the editors\' limit to 16000 ms, movements included', () => {
    const r = readMacroFile(
      file({
        actions: [
          { id: 1, type: 2, webCode: '', action: 'time', delay: 70000 },
          { id: 2, type: 1, webCode: 'KeyA', action: 'keydown', delay: 16001 },
          { id: 3, type: 6, webCode: '{x:1,y:1}', action: 'move', delay: 1e9 },
          { id: 4, type: 2, webCode: '', action: 'time', delay: 16000 },
        ],
      }),
      [],
      ids(),
    );
    expect(r.ok && r.macro.actions.map((a) => a.delay)).toEqual([16000, 16000, 16000, 16000]);
  });

  it('a suffixed name still fits 20 characters', () => {
    const r = readMacroFile(file({ name: 'abcdefghijklmnopqrst' }), list('abcdefghijklmnopqrst'), ids());
    expect(r.ok && r.macro.name).toBe('abcdefghijklmnop (1)');
  });

  it('drops unknown action fields and gives a missing id a new one', () => {
    const r = readMacroFile(file({ actions: [{ type: 3, webCode: 2, action: 'mouseup', __proto__x: 1, extra: true }] }), [], ids());
    expect(r.ok && r.macro.actions).toEqual([{ id: 'n0', type: 3, webCode: '2', action: 'mouseup' }]);
  });
});
