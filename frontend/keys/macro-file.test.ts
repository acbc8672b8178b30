import { describe, expect, it } from 'vitest';
import type { Macro } from '../device/types';
import { readStoredMacro } from '../state/macros';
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

  const key = (webCode: string, action: string) => ({ id: `${webCode}-${action}`, type: 1, webCode, action });
  const btn = (webCode: string, action: string) => ({ id: `b${webCode}-${action}`, type: 3, webCode, action });
  const wait = { id: 'w', type: 2, webCode: '', action: '', delay: 20 };
  const steps = (r: ReturnType<typeof readMacroFile>) => (r.ok ? r.macro.actions.map((a) => (a.type === 2 ? `${a.delay}ms` : `${a.webCode} ${a.action}`)) : r.refusal);
  it.each([
    ['a key left pressed is released at the end', [key('KeyA', 'keydown'), wait], ['KeyA keydown', '20ms', 'KeyA keyup']],
    ['keys and a button left pressed are released last pressed first', [key('ShiftLeft', 'keydown'), btn('2', 'mousedown'), key('KeyA', 'keydown')],
      ['ShiftLeft keydown', '2 mousedown', 'KeyA keydown', 'KeyA keyup', '2 mouseup', 'ShiftLeft keyup']],
    ['a release before any press is left out', [key('KeyB', 'keyup'), wait, key('KeyA', 'keydown'), key('KeyA', 'keyup')], ['20ms', 'KeyA keydown', 'KeyA keyup']],
    ['a second release of the same key is left out', [btn('0', 'mousedown'), btn('0', 'mouseup'), btn('0', 'mouseup')], ['0 mousedown', '0 mouseup']],
  ])('mends %s, and says so', (_, actions, expected) => {
    const r = readMacroFile(file({ actions }), [], ids());
    expect(steps(r)).toEqual(expected);
    expect(r.ok && r.mended).toBe(true);
    // What the import adds passes the check of the stored list, so it survives a reload.
    expect(r.ok && readStoredMacro(r.macro)).toBeTruthy();
  });

  it.each([
    ['a right-to-left override', 'a\u202Eb', 'ab'],
    ['control characters', '\u0000Run\u0007\u009b', 'Run'],
    ['a lone surrogate', 'x\uD800y\uDC00', 'xy'],
    ['only marks', '\u200F\u2066', 'macro'],
  ])('cleans a name with %s, and says so', (_, name, expected) => {
    const r = readMacroFile(file({ name }), [], ids());
    expect(r.ok && [r.macro.name, r.mended]).toEqual([expected, true]);
  });

  it('keeps a name with a character of two halves and a balanced macro as they are, without a word', () => {
    const r = readMacroFile(file({ name: 'Jump 🐸' }), [], ids());
    expect(r.ok && [r.macro.name, r.mended]).toEqual(['Jump 🐸', undefined]);
  });

  it.each([
    ['no actions', [], 'empty'],
    ['delays only', [wait, { ...wait, id: 'w2', action: 'time' }], 'empty'],
    ['only a stray release', [key('KeyA', 'keyup')], 'empty'],
    ['an unset button', [btn('', 'mousedown'), btn('', 'mouseup')], 'shape'],
    ['a key without a usage', [key('MediaPlayPause', 'keydown'), key('MediaPlayPause', 'keyup')], 'shape'],
  ])('refuses %s', (_, actions, refusal) => {
    expect(readMacroFile(file({ actions }), [], ids())).toEqual({ ok: false, refusal });
  });

  it('refuses a text nested deeper than a macro file, before parsing it', () => {
    const deep = `{"name":"x","type":0,"actions":[${'['.repeat(100000)}${']'.repeat(100000)}]}`;
    expect(readMacroFile(deep, [], ids())).toEqual({ ok: false, refusal: 'parse' });
    expect(readMacroFile(file({ actions: [{ ...key('KeyA', 'keydown'), extra: { a: 1 } }, key('KeyA', 'keyup')] }), [], ids()).ok).toBe(true);
  });

  it('takes back what the program exports, the keys of ISO and Japanese layouts included', () => {
    const actions = ['IntlBackslash', 'Convert', 'KanaMode'].flatMap((code) => [key(code, 'keydown'), wait, key(code, 'keyup')]);
    const exported = { name: 'ISO', type: 0, actions };
    expect(readMacroFile(JSON.stringify(exported, null, 2), [], ids())).toEqual({ ok: true, macro: { ...exported, active: true } });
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
    // The key left pressed is released at the end.
    expect(r.ok && r.macro.actions.map((a) => a.delay)).toEqual([16000, 16000, 16000, 16000, undefined]);
  });

  it('a suffixed name still fits 20 characters', () => {
    const r = readMacroFile(file({ name: 'abcdefghijklmnopqrst' }), list('abcdefghijklmnopqrst'), ids());
    expect(r.ok && r.macro.name).toBe('abcdefghijklmnop (1)');
  });

  it('drops unknown action fields and gives a missing id a new one', () => {
    const r = readMacroFile(file({ actions: [{ id: 'p', type: 3, webCode: '2', action: 'mousedown' }, { type: 3, webCode: 2, action: 'mouseup', __proto__x: 1, extra: true }] }), [], ids());
    expect(r.ok && r.macro.actions[1]).toEqual({ id: 'n0', type: 3, webCode: '2', action: 'mouseup' });
  });
});
