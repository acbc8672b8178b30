import { describe, expect, it } from 'vitest';
import type { KeyRecord } from '../device/types';
import { defaultDescriptor, getCommandKeyGroups, getKeyboardKeyGroups } from '../model';
import type { KeyGroup } from '../model/types';
import { allKeysDefault, filterKeyGroups, isDefaultKey, keyDragText, parseKeyDragPayload, withKeyFunction } from './keyAssign';
import { COMMAND_FAMILY, filterFamily, KEYBOARD_FAMILY } from './KeyFunctionLists';

const factoryKeys = (): KeyRecord[] => defaultDescriptor.DefaultProfile.mouseKeys.map((k) => ({ ...k }));
const at = (position: number, fields: Partial<KeyRecord>): KeyRecord[] =>
  factoryKeys().map((k) => (k.index === position ? { ...k, ...fields } : k));

describe('isDefaultKey', () => {
  it.each([
    ['left button, any code2/code3/name', at(0, { code2: 9, code3: 7, keyName: 'x' }), 0, true],
    ['left button given the right-button code', at(0, { code1: 2 }), 0, false],
    ['right button', factoryKeys(), 1, true],
    ['forward as backward', at(4, { code1: 8 }), 4, false],
    ['DPI button with type 33 and 85', factoryKeys(), 5, true],
    ['DPI button as a mouse button with 85', at(5, { type: 32 }), 5, false],
    ['DPI button bound to a macro', at(5, { type: 112, code1: 0 }), 5, false],
    ['position outside the table', factoryKeys(), 6, false],
    ['no records', [], 0, false],
  ])('%s', (_name, keys, position, expected) => {
    expect(isDefaultKey(keys, position)).toBe(expected);
  });

  it('all default only when every record is default by its own index', () => {
    expect(allKeysDefault(factoryKeys())).toBe(true);
    expect(allKeysDefault(at(3, { type: 16, code1: 1, code2: 6 }))).toBe(false);
  });
});

describe('drag payload', () => {
  it('round-trips a function and a macro', () => {
    for (const payload of [
      { type: 48, keyName: 'mute', code1: 0xe2, code2: 0, code3: 0 },
      { type: 112, keyName: 'Jump {{x}}', code1: 3, code2: 1, code3: 2 },
    ]) {
      expect(parseKeyDragPayload(keyDragText(payload))).toEqual(payload);
    }
  });

  it.each([
    ['empty', ''],
    ['plain text', 'hello'],
    ['an array', '[1,2]'],
    ['null', 'null'],
    ['missing name', '{"type":32,"code1":1,"code2":0,"code3":0}'],
    ['code above a byte', '{"type":32,"keyName":"a","code1":256,"code2":0,"code3":0}'],
    ['negative code', '{"type":32,"keyName":"a","code1":-1,"code2":0,"code3":0}'],
    ['fractional type', '{"type":32.5,"keyName":"a","code1":1,"code2":0,"code3":0}'],
    ['code as text', '{"type":32,"keyName":"a","code1":"1","code2":0,"code3":0}'],
  ])('refuses %s', (_name, text) => {
    expect(parseKeyDragPayload(text)).toBeUndefined();
  });
});

describe('withKeyFunction', () => {
  it('replaces the function of the record with that index and keeps index, keyValue and lang', () => {
    const keys = factoryKeys().map((k) => ({ ...k, lang: `l${k.index}` }));
    const next = withKeyFunction(keys, 2, { keyName: 'copy', type: 16, code1: 1, code2: 6, code3: 0 })!;
    expect(next[2]).toEqual({ ...keys[2], keyName: 'copy', type: 16, code1: 1, code2: 6, code3: 0 });
    expect(next.filter((_, i) => i !== 2)).toEqual(keys.filter((_, i) => i !== 2));
    expect(keys[2].type).toBe(32);
  });

  it('gives nothing for a position no record has', () => {
    expect(withKeyFunction(factoryKeys(), 9, { keyName: '', type: 0, code1: 0, code2: 0, code3: 0 })).toBeUndefined();
  });
});

const identity = (key: string) => key;
const english: Record<string, string> = { keyboard: 'Keyboard', edit: 'Edit', copy: 'Copy', cut: 'Cut', other: 'Other', dpi: 'DPI' };
const en = (key: string) => english[key] ?? key;

describe('filterKeyGroups', () => {
  const groups: KeyGroup[] = [
    { type: 'mouse', name: 'mouse', show: true, keycodes: [] },
    {
      type: 'edit',
      name: 'edit',
      show: false,
      keycodes: [
        { name: 'cut', desc: 'Ctrl + X', lang: '', type: 16, code1: 1, code2: 0x1b, code3: 0 },
        { name: 'copy', desc: 'Ctrl + C', lang: '', type: 16, code1: 1, code2: 6, code3: 0 },
      ],
    },
  ];
  const byName = (word: string) =>
    filterKeyGroups(groups, word, (g, w) => g.name.includes(w), (e, w) => e.name.includes(w));

  it('keeps every group with indices for an empty or blank keyword', () => {
    const view = byName('  ');
    expect(view.map((g) => g._originalIndex)).toEqual([0, 1]);
    expect(view[1].keycodes.map((e) => e._keyIndex)).toEqual([0, 1]);
    expect(view[1].show).toBe(false);
  });

  it('points filtered entries back at the full list and drops emptied groups', () => {
    const view = byName(' COPY ');
    expect(view).toHaveLength(1);
    expect(view[0]._originalIndex).toBe(1);
    expect(view[0].keycodes.map((e) => [e.name, e._keyIndex])).toEqual([['copy', 1]]);
  });

  it('a matching group stays whole', () => {
    expect(byName('ed')[0].keycodes).toHaveLength(2);
  });

  it('nothing matching leaves no group', () => {
    expect(byName('zzz')).toEqual([]);
  });
});

describe('the lists\' matching', () => {
  it('instructions match translated names and descriptions, any case', () => {
    const view = filterFamily(COMMAND_FAMILY, getCommandKeyGroups('windows'), 'ctrl', en);
    const names = view.flatMap((g) => g.keycodes.map((e) => e.name));
    expect(names).toContain('copy');
    expect(names).toContain('taskManager');
    expect(view.flatMap((g) => g.keycodes).every((e) => e.desc.toLowerCase().includes('ctrl') || en(e.name).toLowerCase().includes('ctrl'))).toBe(true);
    const groupWhole = filterFamily(COMMAND_FAMILY, getCommandKeyGroups('windows'), 'Edit', en);
    expect(groupWhole[0].keycodes).toHaveLength(getCommandKeyGroups('windows')[0].keycodes.length);
  });

  it('keyboard entries match their raw names; a translated group name shows the group whole', () => {
    const groups = getKeyboardKeyGroups();
    const left = filterFamily(KEYBOARD_FAMILY, groups, 'left', identity);
    expect(left[0].keycodes.map((e) => e.name)).toEqual(['Left']);
    expect(filterFamily(KEYBOARD_FAMILY, groups, 'Keyboard', en)[0].keycodes).toHaveLength(groups[0].keycodes.length);
  });
});
