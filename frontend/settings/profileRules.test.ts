import { describe, expect, it } from 'vitest';
import {
  FORBIDDEN_NAME_MESSAGE,
  profileFileName,
  renameProfileCheck,
  restoreLegacyOnboardNames,
  validateProfileName,
} from './profileRules';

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
    ['del\u007F', FORBIDDEN_NAME_MESSAGE],
    ['Work\u202Egpj.exe', FORBIDDEN_NAME_MESSAGE],
    ['\u2066isolated\u2069', FORBIDDEN_NAME_MESSAGE],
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
