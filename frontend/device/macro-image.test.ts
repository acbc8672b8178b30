import { describe, expect, it } from 'vitest';
import { buildMacroRecords, encodeMacroImage, macroCommitCommand, macroPieces, MacroImageError, parseMouseMove } from './macro-image';
import type { Macro, MacroAction } from './types';

let nextId = 0;
const act = (type: number, webCode: string, action: string, delay?: number): MacroAction => ({ id: nextId++, type, webCode, action, delay });
const keydown = (code: string, delay?: number) => act(1, code, 'keydown', delay);
const keyup = (code: string, delay?: number) => act(1, code, 'keyup', delay);
const wait = (ms?: number) => act(2, '', 'time', ms);
const move = (webCode: string, delay?: number) => act(6, webCode, 'move', delay);
const macro = (...actions: MacroAction[]): Macro => ({ name: 'm', type: 0, actions });
const hex = (bytes: ArrayLike<number>) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(' ');
/** Records of the image after header and terminator, as hex groups of four. */
const records = (image: Uint8Array) => Array.from({ length: (image.length - 68) / 4 }, (_, i) => hex(image.subarray(68 + 4 * i, 72 + 4 * i)));

describe('macro image', () => {
  it('an empty list is the zero header and the terminator, in two pieces', () => {
    const image = encodeMacroImage([]);
    expect(hex(image)).toBe(hex([...new Array(64).fill(0), 0, 0, 0x80, 0]));
    const [p0, p1] = macroPieces(image);
    expect(hex(p0.slice(1, 9))).toBe('55 0d 01 39 38 00 00 01');
    expect(p0.slice(9)).toEqual(new Array(56).fill(0));
    expect(hex(p1.slice(1))).toBe('55 0d 01 c5 0c 38 00 01 00 00 00 00 00 00 00 00 00 00 80 00');
    expect(hex(macroCommitCommand())).toBe('00 55 10 a5 22 00 00 00 05');
  });

  it('one key macro: header entry, merged delay, checksums 0x7D and 0xCD', () => {
    const image = encodeMacroImage([macro(keydown('KeyA'), wait(50), keyup('KeyA'))]);
    expect(image).toHaveLength(76);
    expect(hex(image.subarray(0, 2))).toBe('44 00');
    expect(records(image)).toEqual(['32 00 42 04', '02 00 82 04']);
    expect(macroPieces(image).map((p) => p[4])).toEqual([0x7d, 0xcd]);
  });

  it.each([
    ['a movement with its sign bits', [move('{x:-3,y:5}', 10)], ['0a 40 c6 35']],
    ['ShiftLeft as a modifier record', [keydown('ShiftLeft')], ['02 00 c1 02']],
    ['a button with no code as the left button', [act(3, '', 'mousedown')], ['02 00 c3 01']],
    ['a button named like an object member as the left button', [act(3, 'toString', 'mousedown'), act(3, '__proto__', 'mouseup')], ['02 00 43 01', '02 00 83 01']],
    ['the middle and secondary button bits', [act(3, '1', 'mousedown'), act(3, '2', 'mouseup')], ['02 00 43 04', '02 00 83 02']],
    ['an unknown key code as usage 0', [keydown('MediaPlayPause')], ['02 00 c2 00']],
    ['a key of ISO layouts, left of Z, as its usage', [keydown('IntlBackslash')], ['02 00 c2 64']],
    ['a delay first in a macro as a pause record', [wait(30), keydown('KeyB')], ['1e 00 02 00', '02 00 c2 05']],
    ['a delay after a movement as a pause record', [move('{x:1,y:-1}'), wait()], ['0a 80 46 11', '0a 00 82 00']],
    ['a 7000 delay after a 10000 record as a pause', [keydown('KeyA', 10000), wait(7000)], ['10 27 42 04', '58 1b 82 00']],
    ['a 7000 delay after a 9000 record merged to 16000', [keydown('KeyA', 9000), wait(7000)], ['80 3e c2 04']],
    ['a move delay held below the sign bits', [move('{x:2,y:2}', 20000)], ['ff 3f c6 22']],
    ['a move size held to 15', [move('{x:-40,y:99}')], ['0a 40 c6 ff']],
    ['a key delay held to 65535', [keydown('KeyA', 70000)], ['ff ff c2 04']],
  ])('encodes %s', (_name, actions, expected) => {
    expect(records(encodeMacroImage([macro(...actions)]))).toEqual(expected);
  });

  it('gives an empty macro between two others the fixed entry, leaving the next one as it was', () => {
    const image = encodeMacroImage([macro(keydown('KeyA')), macro(), macro(keyup('KeyA'))]);
    expect(hex(image.subarray(0, 8))).toBe('44 00 40 00 48 00 00 00');
  });

  it('addresses pieces 56 bytes apart, in a second bank from 2048', () => {
    const image = encodeMacroImage(Array.from({ length: 3 }, () => macro(...Array.from({ length: 8 }, () => keydown('KeyA')))));
    const pieces = macroPieces(image, 1);
    expect(pieces.map((p) => p[6] + 256 * p[7])).toEqual([2048, 2104, 2160]);
    expect(pieces.map((p) => p.length)).toEqual([65, 65, 9 + image.length - 112]);
  });

  it.each([
    ['33 macros', Array.from({ length: 33 }, () => macro())],
    ['an image over 2048 bytes', [macro(...Array.from({ length: 496 }, () => keydown('KeyA')))]],
  ])('refuses %s', (_name, list) => {
    expect(() => encodeMacroImage(list)).toThrow(MacroImageError);
  });

  it('accepts exactly 32 macros and exactly 2048 bytes', () => {
    expect(() => encodeMacroImage(Array.from({ length: 32 }, () => macro()))).not.toThrow();
    expect(encodeMacroImage([macro(...Array.from({ length: 495 }, () => keydown('KeyA')))])).toHaveLength(2048);
  });

  it('ignores actions of other types', () => {
    expect(buildMacroRecords(macro(act(9, 'KeyA', 'keydown')))).toEqual([]);
  });

  it('packs a damaged stored macro as empty instead of throwing', () => {
    const damaged = [{ actions: 'x' }, { actions: [null, 5, keydown('KeyA')] }, null] as unknown as Macro[];
    expect(buildMacroRecords(damaged[0])).toEqual([]);
    expect(buildMacroRecords(damaged[1])).toEqual(buildMacroRecords(macro(keydown('KeyA'))));
    expect(encodeMacroImage(damaged)).toEqual(encodeMacroImage([macro(), macro(keydown('KeyA')), macro()]));
  });
});

describe('parseMouseMove', () => {
  it.each([
    ['{x:-3,y:5}', {}, { signedX: -3, signedY: 5 }],
    ['  { x : 12 , y : -7 }  ', {}, { signedX: 12, signedY: -7 }],
    ['x:1 y:2', {}, { signedX: 1, signedY: 2 }],
    ['x:1 y:2', { requireBracePrefix: true }, undefined],
    ['{x:4}', {}, undefined],
    ['{y:4}', {}, undefined],
    ['{x:a,y:2}', {}, undefined],
    ['', {}, undefined],
  ])('%j %j', (text, options, expected) => {
    expect(parseMouseMove(text, options)).toEqual(expected);
  });
});
