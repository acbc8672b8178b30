import { describe, expect, it } from 'vitest';
import {
  FORBIDDEN_NAME_MESSAGE,
  importBaseName,
  profileFileName,
  renameProfileCheck,
  restoreLegacyOnboardNames,
  uniqueProfileName,
  validateProfileName,
} from './profileRules';
import { readProfileImport } from './profileImport';

const named = (...names: string[]) => names.map((name) => ({ name }));

describe('validateProfileName', () => {
  const stored = named('onboardConfig', 'Work');
  it.each([
    ['', 'lengthNotAllowEmpty'],
    ['   ', 'lengthNotAllowEmpty'],
    ['\t', 'lengthNotAllowEmpty'],
    ['a'.repeat(21), 'lengthLimit'],
    ['a'.repeat(20), ''],
    // 10 astral characters are 20 UTF-16 units; 11 are 22.
    ['😀'.repeat(10), ''],
    ['😀'.repeat(11), 'lengthLimit'],
    ['a/b', FORBIDDEN_NAME_MESSAGE],
    ['say "hi"', FORBIDDEN_NAME_MESSAGE],
    ['tab\u0001', FORBIDDEN_NAME_MESSAGE],
    ['Work', 'haveSameName'],
    ['work', ''],
    [' Work ', ''],
    // Stored names are compared, not their shown texts.
    ['板载配置', ''],
  ])('%j -> %j', (text, expected) => {
    expect(validateProfileName(text, stored)).toBe(expected);
  });

  it('reports the checks in order: a long blank name is blank, a long forbidden name is too long', () => {
    expect(validateProfileName(' '.repeat(25), stored)).toBe('lengthNotAllowEmpty');
    expect(validateProfileName('/'.repeat(25), stored)).toBe('lengthLimit');
    expect(validateProfileName('Work', named('Work', 'x'))).toBe('haveSameName');
  });
});

describe('renameProfileCheck', () => {
  const stored = named('onboardConfig', 'Work', 'Play');
  it.each([
    ['Work', 1, ''], // the row's own name
    ['Play', 1, 'isHave'],
    ['', 1, 'lengthLimit'],
    ['a'.repeat(21), 1, 'lengthLimit'],
    ['a/b', 1, ''], // no character check on this path
    ['   ', 2, ''], // no blank check either
  ])('%j on row %i -> %j', (text, index, expected) => {
    expect(renameProfileCheck(text, stored, index)).toBe(expected);
  });
});

describe('profileFileName', () => {
  it.each([
    ['Work', 'Work.json'],
    ['a/b\\c:d*e?f"g<h>i|j', 'a_b_c_d_e_f_g_h_i_j.json'],
    ['  spaced  ', 'spaced.json'],
    ['   ', 'profile.json'],
    ['', 'profile.json'],
    ['Configuración integrada en placa', 'Configuración integrada en placa.json'],
  ])('%j -> %j', (name, expected) => {
    expect(profileFileName(name)).toBe(expected);
  });
});

describe('import names', () => {
  it.each([
    ['my.JSON', 'x', 'my'],
    ['my.json.json', 'x', 'my.json'],
    ['.json', 'Inner', 'Inner'],
    ['.json', '', 'profile'],
    ['.json', 42, 'profile'],
    ['plain', 'x', 'plain'],
  ])('base of %j with profile name %j is %j', (fileName, profileName, expected) => {
    expect(importBaseName(fileName, profileName)).toBe(expected);
  });

  it.each([
    [named('a'), 'Work', 'Work'],
    [named('Work', 'Work(1)'), 'Work', 'Work(2)'],
    [named('Work', 'Work(2)'), 'Work', 'Work(1)'],
  ])('in %j, %j becomes %j', (stored, base, expected) => {
    expect(uniqueProfileName(base, stored)).toBe(expected);
  });
});

describe('restoreLegacyOnboardNames', () => {
  it('turns the translated built-in names back into the key and keeps the rest', () => {
    const list = named('Onboard configuration', 'Mine', '板载配置');
    expect(restoreLegacyOnboardNames(list).map((p) => p.name)).toEqual(['onboardConfig', 'Mine', 'onboardConfig']);
  });
  it('gives the same list when nothing changes', () => {
    const list = named('onboardConfig', 'Mine');
    expect(restoreLegacyOnboardNames(list)).toBe(list);
  });
});

describe('readProfileImport', () => {
  const keys = Array.from({ length: 6 }, (_, index) => ({ index, type: 32, code1: 1, code2: 0, code3: 0 }));
  const profileData = { name: 'Inner', active: true, mouseKeys: keys, defaultConfig: { dpi_index: 1 } };
  const file = (data: unknown) => JSON.stringify(data);
  const stored = [{ name: 'onboardConfig', active: true }, { name: 'my', active: false }];

  it.each([
    ['not json', 'importFail', 'failTypeError'],
    ['null', 'importFail', 'failTypeError'],
    [file({ deviceModel: 'VORNAX08' }), 'errorType', undefined],
    [file({ profileData }), 'errorType', undefined],
    [file({ deviceModel: '', profileData }), 'errorType', undefined],
    [file({ deviceModel: 'OTHER', profileData }), 'notApplicable', undefined],
    [file({ deviceModel: 'VORNAX08', profileData: 'text' }), 'errorType', undefined],
    [file({ deviceModel: 'VORNAX08', profileData: { ...profileData, mouseKeys: keys.slice(0, 3) } }), 'errorType', undefined],
    [file({ deviceModel: 'VORNAX08', profileData: { ...profileData, defaultConfig: null } }), 'errorType', undefined],
  ])('%s is refused with %s %s', (text, title, description) => {
    const outcome = readProfileImport(text, 'my.json', 'VORNAX08', stored);
    expect(outcome).toEqual({ kind: 'rejected', notice: { status: 'error', title, description } });
  });

  it('ignores an empty read', () => {
    expect(readProfileImport('', 'my.json', 'VORNAX08', stored)).toEqual({ kind: 'ignored' });
  });

  it('refuses a seventh profile', () => {
    const full = named('a', 'b', 'c', 'd', 'e', 'f');
    const outcome = readProfileImport(file({ deviceModel: 'VORNAX08', profileData }), 'x.json', 'VORNAX08', full);
    expect(outcome).toMatchObject({ kind: 'rejected', notice: { title: 'importFail', description: 'maxLimit' } });
  });

  it('appends an inactive deep copy under a free name, the same file three times giving my(1), my(2)', () => {
    let list: { name: string; active?: boolean }[] = stored;
    for (const expected of ['my(1)', 'my(2)']) {
      const outcome = readProfileImport(file({ deviceModel: 'VORNAX08', profileData }), 'my.JSON', 'VORNAX08', list);
      if (outcome.kind !== 'added') throw new Error(outcome.kind);
      expect(outcome.notice).toEqual({ status: 'success', title: 'importSuccess' });
      expect(outcome.profiles.at(-1)).toEqual({ ...profileData, name: expected, active: false });
      expect(outcome.profiles[0]).not.toBe(list[0]);
      list = outcome.profiles;
    }
    expect(list.map((p) => p.active)).toEqual([true, false, false, false]);
  });
});
