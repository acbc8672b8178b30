// @vitest-environment jsdom
import { omit } from 'es-toolkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultDescriptor, DEVICE_ID } from '../model/descriptor';
import { checkProfileImport, makeDefaultProfiles, profileFileText, profileKey, type ImportResult, type Profile } from './profiles';
import { profileFits } from './profileCheck';
import { onWriteFailure } from './storage';
import { englishT, refuseBackupWrites, testStore } from './testDeps';
import type { ProfileStore } from './types';

const KEY = profileKey(DEVICE_ID);
const base = makeDefaultProfiles(defaultDescriptor)[0];
const named = (names: string[], active = 0): Profile[] => names.map((name, i) => ({ ...base, name, active: i === active }));

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('initProfiles over stored texts', () => {
  const valid = JSON.stringify(named(['a', 'b'], 1));
  const odd = (change: object) => ({ ...base, name: 'odd', active: false, ...change });
  it.each([
    ['absent', null, ['onboardConfig'], undefined, false],
    ['a valid list', valid, ['a', 'b'], true, false],
    ['not JSON', '{"name": "a",', ['onboardConfig'], undefined, true],
    ['an object', '{}', ['onboardConfig'], undefined, true],
    ['a number', '5', ['onboardConfig'], undefined, true],
    ['an empty list', '[]', ['onboardConfig'], undefined, true],
    ['null', 'null', ['onboardConfig'], undefined, true],
    ['a list of non-objects', '[1, "x"]', ['onboardConfig'], undefined, true],
    ['a list of one empty object', '[{}]', ['onboardConfig'], undefined, true],
    ['a profile named by a number among good ones', JSON.stringify([...named(['a']), odd({ name: 5 })]), ['a'], true, true],
    ['a profile named by an object', JSON.stringify([odd({ name: { x: 1 } }), ...named(['b'], 0)]), ['b'], true, true],
    ['a profile whose keys are no list', JSON.stringify([...named(['a']), odd({ mouseKeys: 'x' })]), ['a'], true, true],
    ['a profile with a key name that is a number', JSON.stringify([...named(['a']), odd({ mouseKeys: base.mouseKeys.map((k) => ({ ...k, keyName: 3 })) })]), ['a'], true, true],
    ['a profile with five keys', JSON.stringify([...named(['a']), odd({ mouseKeys: base.mouseKeys.slice(1) })]), ['a'], true, true],
    ['a profile without its configuration', JSON.stringify([...named(['a']), odd({ defaultConfig: null })]), ['a'], true, true],
    // Stored profiles pass the import's range checks: none of these may reach the mouse.
    ['a DPI level of 99999', JSON.stringify([...named(['a']), odd({ defaultConfig: { ...base.defaultConfig, dpi2_value: 99999 } })]), ['a'], true, true],
    ['lighting effect 99', JSON.stringify([...named(['a']), odd({ defaultConfig: { ...base.defaultConfig, lighting_effect: 99 } })]), ['a'], true, true],
    ['dpi_count 0', JSON.stringify([...named(['a']), odd({ defaultConfig: { ...base.defaultConfig, dpi_count: 0, dpi_index: 0 } })]), ['a'], true, true],
    ['a left button turned into Ctrl+A', JSON.stringify([...named(['a']), odd({ mouseKeys: base.mouseKeys.map((k, i) => (i ? k : { ...k, type: 16, code1: 1, code2: 4 })) })]), ['a'], true, true],
    ['a macro binding to slot 32', JSON.stringify([...named(['a']), odd({ mouseKeys: base.mouseKeys.map((k, i) => (i === 3 ? { ...k, type: 0x70, code1: 32, code2: 1 } : k)) })]), ['a'], true, true],
  ])('%s', (_label, stored, names, result, backedUp) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    const store = testStore();
    expect(store.getState().profile.initProfiles(DEVICE_ID)).toBe(result);
    expect(store.getState().profile.profiles.map((p) => p.name)).toEqual(names);
    // Nothing is lost: the whole original text survives under the backup key, and the list in use is stored.
    expect(localStorage.getItem(KEY + '.bak')).toBe(backedUp ? stored : null);
    expect(JSON.parse(localStorage.getItem(KEY)!).map((p: Profile) => p.name)).toEqual(names);
  });

  it('when the active profile was left out, the first one left becomes active; unknown members go', () => {
    const list = [{ ...base, name: 'broken', active: true, mouseKeys: null }, { ...base, name: 'kept', active: false, extra: 1 }];
    localStorage.setItem(KEY, JSON.stringify(list));
    const store = testStore();
    store.getState().profile.initProfiles(DEVICE_ID);
    expect(store.getState().profile.profiles).toEqual([{ ...base, name: 'kept', active: true }]);
  });

  it('never replaces a damaged list whose backup could not be written; works from the cleaned copy', () => {
    const damaged = JSON.stringify([...named(['a']), { ...base, name: 42, active: false }]);
    localStorage.setItem(KEY, damaged);
    // The quota is full: a backup (a new key) does not fit, while a list of the same size would.
    const quota = refuseBackupWrites();
    const store = testStore();
    store.getState().profile.initProfiles(DEVICE_ID);
    store.getState().profile.updateMouseConfig(0, { dpi_index: 2 });
    expect(store.getState().profile.profiles.map((p) => [p.name, p.defaultConfig.dpi_index])).toEqual([['a', 2]]);
    expect(store.getState().profile.createProfile('b', 0)).toBe(false);
    expect(localStorage.getItem(KEY)).toBe(damaged);
    expect(localStorage.getItem(KEY + '.bak')).toBeNull();
    // Once the backup fits, the next write makes it first and then replaces the list.
    quota.release();
    expect(store.getState().profile.createProfile('b', 0)).toBe(true);
    expect(localStorage.getItem(KEY + '.bak')).toBe(damaged);
    expect(JSON.parse(localStorage.getItem(KEY)!).map((p: Profile) => p.name)).toEqual(['a', 'b']);
  });

  it('never overwrites an earlier backup with other content', () => {
    localStorage.setItem(KEY + '.bak', 'older');
    localStorage.setItem(KEY, 'newer');
    testStore().getState().profile.initProfiles(DEVICE_ID);
    expect(localStorage.getItem(KEY + '.bak')).toBe('older');
    const copies = Object.keys(localStorage).filter((k) => k.startsWith(KEY + '.bak.'));
    expect(copies.map((k) => localStorage.getItem(k))).toEqual(['newer']);
  });
});

describe('profile store operations', () => {
  function storeWith(list: Profile[]) {
    const store = testStore();
    store.getState().profile.initProfiles(DEVICE_ID);
    store.getState().profile.setProfiles(list);
    return store;
  }

  it.each([
    [0, 0, 'b'],
    [3, 3, 'c'],
    [1, 3, 'd'],
  ])('delProfile(%i) with profile %i active leaves %s active', (index, active, want) => {
    const store = storeWith(named(['a', 'b', 'c', 'd'], active));
    store.getState().profile.delProfile(index);
    expect(store.getState().profile.profiles.filter((p) => p.active).map((p) => p.name)).toEqual([want]);
    expect(store.getState().profile.profiles).toHaveLength(3);
  });

  it('does not delete the only profile', () => {
    const store = storeWith(named(['a']));
    store.getState().profile.delProfile(0);
    expect(store.getState().profile.profiles).toHaveLength(1);
  });

  it('merges configuration fields and ignores indices outside the list', () => {
    const store = storeWith(named(['a', 'b']));
    const p = () => store.getState().profile;
    p().updateMouseConfig(0, { dpi_index: 4, report_rate: 0 });
    expect(p().profiles[0].defaultConfig).toEqual({ ...base.defaultConfig, dpi_index: 4, report_rate: 0 });
    const before = p().profiles;
    p().updateMouseKeys(-1, []);
    p().updateMouseKeys(2, []);
    p().updateMouseConfig(2, { dpi_index: 0 });
    expect(p().profiles).toBe(before);
  });

  it('createProfile copies keys rather than sharing them', () => {
    const store = storeWith(named(['a']));
    store.getState().profile.createProfile('copy', 0);
    store.getState().profile.updateMouseKeys(0, base.mouseKeys.map((k) => ({ ...k, code1: 0 })));
    expect(store.getState().profile.profiles[1]).toMatchObject({ name: 'copy', active: false });
    expect(store.getState().profile.profiles[1].mouseKeys[1].code1).toBe(2);
  });

  it('currentProfile only reads, also when no profile is active', () => {
    const store = storeWith(named(['a', 'b'], -1));
    const before = store.getState();
    expect(store.getState().profile.currentProfile()?.name).toBe('a');
    expect(store.getState()).toBe(before);
  });

  describe('while storage refuses every write', () => {
    const importText = JSON.stringify({ deviceModel: 'VORNAX08', profileData: base });
    // Each operation's own outcome: false, or the import's refusal.
    const failed = (result: boolean | ImportResult) => (typeof result === 'boolean' ? !result : !result.ok && result.notice);
    it.each([
      ['create', (p: ProfileStore) => p.createProfile('new', 0), true],
      ['rename', (p: ProfileStore) => p.renameProfile(1, 'renamed'), true],
      ['delete', (p: ProfileStore) => p.delProfile(1), true],
      ['import', (p: ProfileStore) => p.importProfileFile('imported.json', importText), { key: 'importFail', description: 'saveChangesFail' }],
    ])('%s reports its failure every time, shows the stored list and works again once storage does', (_label, operation, failure) => {
      const store = storeWith(named(['a', 'b']));
      store.setState({ deviceName: 'VORNAX08' });
      const stored = localStorage.getItem(KEY);
      const before = store.getState().profile.profiles;
      const full = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
        throw new DOMException('full', 'QuotaExceededError');
      });
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const told = vi.fn();
      const stop = onWriteFailure(told);
      told.mockClear(); // a failure of an earlier test that nobody heard
      for (let n = 0; n < 3; n++) {
        expect(failed(operation(store.getState().profile))).toEqual(failure);
        expect(store.getState().profile.profiles).toBe(before);
      }
      // The operation's caller tells the user; the general notice does not come on top.
      expect(told).not.toHaveBeenCalled();
      stop();
      expect(localStorage.getItem(KEY)).toBe(stored);
      full.mockRestore();
      expect(failed(operation(store.getState().profile))).toBe(false);
      expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(store.getState().profile.profiles);
    });
  });
});

describe('checkProfileImport', () => {
  const file = (profileData: unknown, deviceModel: unknown = 'VORNAX08') => JSON.stringify({ deviceModel, profileData });
  const keys = base.mouseKeys;
  const withKey = (i: number, change: object) => ({ ...base, mouseKeys: keys.map((k, j) => (j === i ? { ...k, ...change } : k)) });
  const full = named(['1', '2', '3', '4', '5', '6']);

  it.each([
    ['not JSON', '{', 'importFail/failTypeError'],
    ['JSON null', 'null', 'importFail/failTypeError'],
    ['a JSON number', '5', 'errorType'],
    ['a JSON text', '"VORNAX08"', 'errorType'],
    ['a JSON list', '[]', 'errorType'],
    ['no profileData', JSON.stringify({ deviceModel: 'VORNAX08' }), 'errorType'],
    ['empty deviceModel', file(base, ''), 'errorType'],
    ['five keys', file({ ...base, mouseKeys: keys.slice(0, 5) }), 'errorType'],
    ['a code above 255', file(withKey(2, { code1: 256 })), 'errorType'],
    ['a fractional code', file(withKey(2, { code2: 1.5 })), 'errorType'],
    ['a text type', file(withKey(3, { type: '32' })), 'errorType'],
    ['keyValue 6', file(withKey(4, { keyValue: 6 })), 'errorType'],
    ['key 0 remapped', file(withKey(0, { code1: 2 })), 'errorType'],
    ['a non-integer config field', file({ ...base, defaultConfig: { ...base.defaultConfig, dpi1_value: 'x' } }), 'errorType'],
    ['config missing', file({ ...base, defaultConfig: undefined }), 'errorType'],
    ['config without its first DPI level', file({ ...base, defaultConfig: omit(base.defaultConfig, ['dpi1_value']) }), 'errorType'],
    ['another device', file(base, 'OTHER'), 'notApplicable'],
  ])('%s -> %s', (_label, text, want) => {
    const result = checkProfileImport('x.json', text, 'VORNAX08', [], defaultDescriptor);
    expect(result.ok).toBe(false);
    if (!result.ok) expect([result.notice.key, 'description' in result.notice ? result.notice.description : ''].filter(Boolean).join('/')).toBe(want);
  });

  it('refuses a seventh profile', () => {
    const result = checkProfileImport('x.json', file(base), 'VORNAX08', full, defaultDescriptor);
    expect(result).toEqual({ ok: false, notice: { key: 'importFail', description: 'maxLimit' } });
  });

  it('accepts what the export wrote, under a free inactive name', () => {
    const device = { ...base, defaultConfig: { ...base.defaultConfig, move_light_flag: 0 } };
    const text = profileFileText('VORNAX08', device, 'Configuración');
    const list = named(['Work', 'Work(1)']);
    const result = checkProfileImport('Work.JSON', text, 'VORNAX08', list, defaultDescriptor);
    expect(result.ok && result.profiles.at(-1)).toMatchObject({ name: 'Work(2)', active: false, mouseKeys: keys });
    expect(checkProfileImport('.json', text, 'VORNAX08', [], defaultDescriptor)).toMatchObject({ ok: true, name: 'Configuración' });
  });

  it.each([
    ['a right-to-left override', 'Work\u202Egpj.exe.json', 'Workgpj.exe'],
    ['an isolate and an embedding', '\u2067abc\u202Bdef\u2069.json', 'abcdef'],
    ['control characters', 'a\u0001b\u001Fc\u007Fd\u0085e.json', 'abcde'],
    ['symbols the name box refuses', 'a<b>c"d|e?f*g.json', 'a_b_c_d_e_f_g'],
    ['30 characters', `${'x'.repeat(30)}.json`, 'x'.repeat(20)],
    ['a cut through an emoji', `${'x'.repeat(19)}\u{1F600}.json`, 'x'.repeat(19)],
    ['outer blanks and a blank at the cut', `  ${'x'.repeat(19)} yz  .json`, 'x'.repeat(19)],
    ['only control characters, so the profile name', '\u0007\u202E.json', 'p'],
  ])('names an imported profile within the rules of a typed name: %s', (_label, fileName, want) => {
    const result = checkProfileImport(fileName, file({ ...base, name: 'p\u202E' }), 'VORNAX08', [], defaultDescriptor);
    expect(result).toMatchObject({ ok: true, name: want });
  });

  it('keeps a taken name and its counter within 20 characters', () => {
    const long = 'y'.repeat(20);
    const result = checkProfileImport(`${long}.json`, file(base), 'VORNAX08', named([long, `${'y'.repeat(17)}(1)`]), defaultDescriptor);
    expect(result).toMatchObject({ ok: true, name: `${'y'.repeat(17)}(2)` });
  });

  describe('macro bindings of an imported profile', () => {
    const macro = (name: string, type = 0, cycle?: number) => ({ name, type, ...(cycle ? { cycle } : {}), actions: [] });
    const bound = (position: number, slot: number, keyName: string) => withKey(position, { type: 0x70, code1: slot, code2: 3, code3: 2, keyName });
    const imported = (profile: object, macros: ReturnType<typeof macro>[]) => {
      const result = checkProfileImport('x.json', file(profile), 'VORNAX08', [], defaultDescriptor, { macros, t: englishT });
      if (!result.ok) throw new Error(result.notice.key);
      return result;
    };
    const backward = { type: 0x20, code1: 8, code2: 0, code3: 0, keyName: 'Back' };
    it.each([
      ['the macro of that name at another place', bound(3, 0, 'Combo'), [macro('Second', 2), macro('Combo', 4, 7)], { type: 0x70, code1: 1, code2: 7, code3: 4, keyName: 'Combo' }, []],
      ['the macro of that name at the same place', bound(3, 1, 'Combo'), [macro('Combo'), macro('Combo', 3)], { code1: 1, code2: 1, code3: 3, keyName: 'Combo' }, []],
      ['no macro of that name, only another at its place', bound(3, 0, 'Combo'), [macro('Second', 2)], backward, [3]],
      ['an empty library, slot 31', bound(3, 31, 'Combo'), [], backward, [3]],
      ['a name that differs in case', bound(3, 0, 'Combo'), [macro('combo')], backward, [3]],
      ['a binding without a name', bound(3, 0, ''), [macro('')], backward, [3]],
    ])('%s', (_label, profile, macros, want, fellBack) => {
      const result = imported(profile, macros);
      expect(result.profiles[0].mouseKeys[3]).toMatchObject(want);
      expect(result.macroFallbacks).toEqual(fellBack);
    });

    it('the DPI button goes back to its own default record; other buttons stay as the file has them', () => {
      const profile = { ...bound(5, 4, 'Gone'), mouseKeys: bound(5, 4, 'Gone').mouseKeys.map((k, i) => (i === 2 ? { ...k, type: 0x30, code1: 0xe9 } : k)) };
      const result = imported(profile, [macro('Here')]);
      expect(result.profiles[0].mouseKeys[5]).toMatchObject({ type: 33, code1: 85, code2: 0, code3: 0, keyName: 'dpi' });
      expect(result.profiles[0].mouseKeys[2]).toMatchObject({ type: 0x30, code1: 0xe9 });
      expect(result.macroFallbacks).toEqual([5]);
    });
  });

  const config = (change: object) => ({ ...base, defaultConfig: { ...base.defaultConfig, ...change } });
  it.each([
    ['a first DPI level of 0', config({ dpi1_value: 0 })],
    ['a DPI level of 1000000', config({ dpi3_value: 1000000 })],
    ['a DPI level below the range', config({ dpi6_value: 150 })],
    ['a DPI level given as text', config({ dpi1_value: '800' })],
    ['dpi_index 99', config({ dpi_index: 99 })],
    ['dpi_index at dpi_count', config({ dpi_count: 3, dpi_index: 3 })],
    ['dpi_count 0', config({ dpi_count: 0, dpi_index: 0 })],
    ['dpi_count 7', config({ dpi_count: 7 })],
    ['report_rate -5', config({ report_rate: -5 })],
    ['report_rate 4', config({ report_rate: 4 })],
    ['lighting_effect 9999', config({ lighting_effect: 9999 })],
    ['lighting_effect 7', config({ lighting_effect: 7 })],
    ['scroll_flag 2', config({ scroll_flag: 2 })],
    ['lod_value 0', config({ lod_value: 0 })],
    ['an unknown sensor bit', config({ sensor_flag: 0x02 })],
    ['wakeup_flag 2', config({ wakeup_flag: 2 })],
    ['highspeed_mode 2', config({ highspeed_mode: 2 })],
    ['move_light_flag 16', config({ move_light_flag: 16 })],
    ['sleep_light 256', config({ sleep_light: 256 })],
    ['a mouse button code no button has', withKey(2, { code1: 3 })],
    ['a multimedia code outside the list', withKey(2, { type: 0x30, code1: 0x01, code2: 0x00 })],
    ['a keyboard key without a usage', withKey(2, { type: 0x10, code1: 0, code2: 0 })],
    ['a keyboard key with a third code', withKey(2, { type: 0x10, code1: 1, code2: 4, code3: 1 })],
    ['a wheel code the mouse has not', withKey(2, { type: 0x21, code1: 0x38, code2: 0x02 })],
    ['a DPI step of 4', withKey(5, { type: 0xf0, code1: 1, code2: 4 })],
    ['macro slot 32', withKey(3, { type: 0x70, code1: 32, code2: 1, code3: 0 })],
    ['an unknown macro kind', withKey(3, { type: 0x70, code1: 0, code2: 1, code3: 1 })],
    ['an unset slot', withKey(3, { type: 0xff, code1: 0xff, code2: 0xff, code3: 0xff })],
    ['a record at the wrong position', withKey(3, { index: 2 })],
    ['a record on another button', withKey(3, { keyValue: 4 })],
    ['a name of 300 characters', { ...base, name: 'n'.repeat(300) }],
    ['a key name of 300 characters', withKey(1, { keyName: 'k'.repeat(300) })],
    ['a name that is no text', { ...base, name: 5 }],
  ])('refuses %s as errorType', (_label, profile) => {
    expect(checkProfileImport('x.json', file(profile), 'VORNAX08', [], defaultDescriptor)).toEqual({ ok: false, notice: { key: 'errorType' } });
  });

  it.each([
    ['a key binding of each kind the program writes', withKey(1, { type: 0x10, code1: 0x03, code2: 0x04, code3: 0, keyName: 'Ctrl+Shift+A' })],
    ['a multimedia key', withKey(2, { type: 0x30, code1: 0xe9, code2: 0, code3: 0 })],
    ['a macro binding', withKey(3, { type: 0x70, code1: 31, code2: 255, code3: 4 })],
    ['a fire-key binding', withKey(4, { type: 0x70, code1: 0, code2: 0, code3: 2 })],
    ['a DPI step', withKey(5, { type: 0xf0, code1: 1, code2: 3, code3: 0 })],
    ['a disabled button', withKey(3, { type: 0x20, code1: 0, code2: 0, code3: 0 })],
    ['the range ends and a read block', config({ dpi1_value: 200, dpi6_value: 24000, dpi_count: 1, dpi_index: 0, sensor_flag: 0x31, move_light_flag: 15 })],
  ])('accepts %s', (_label, profile) => {
    expect(checkProfileImport('x.json', file(profile), 'VORNAX08', [], defaultDescriptor).ok).toBe(true);
  });

  it.each([
    ['nested 2500 deep in an unknown member', JSON.stringify({ deviceModel: 'VORNAX08', profileData: { ...base, deep: 0 } }).replace('"deep":0', `"deep":${'['.repeat(2500)}${']'.repeat(2500)}`)],
    ['larger than the bound', file({ ...base, name: 'x'.repeat(300 * 1024) })],
  ])('refuses a file %s before parsing it, as unreadable', (_label, text) => {
    const parse = vi.spyOn(JSON, 'parse');
    expect(checkProfileImport('x.json', text, 'VORNAX08', [], defaultDescriptor)).toEqual({ ok: false, notice: { key: 'importFail', description: 'failTypeError' } });
    expect(parse).not.toHaveBeenCalled();
  });

  it('builds the profile from its known fields: "__proto__" and other extra members never reach it', () => {
    const text = JSON.stringify({ deviceModel: 'VORNAX08', profileData: { ...base, extra: 1 } })
      .replace('"extra":1', '"__proto__":{"polluted":true},"extra":1')
      .replace('"lang":"102_left",', '"lang":"102_left","__proto__":{"polluted":true},')
      .replace('"report_rate":3', '"report_rate":3,"__proto__":{"polluted":true},"unknown":9');
    const result = checkProfileImport('x.json', text, 'VORNAX08', [], defaultDescriptor);
    if (!result.ok) throw new Error(result.notice.key);
    const profile = result.profiles[0];
    expect(profile).toEqual({ ...base, name: 'x', active: false });
    for (const part of [profile, profile.mouseKeys[0], profile.defaultConfig]) {
      expect(Object.getPrototypeOf(part)).toBe(Object.prototype);
      expect((part as unknown as Record<string, unknown>).polluted).toBeUndefined();
    }
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('never throws on hostile variants of a written file, and what it takes always fits the mouse', () => {
    // A small seeded generator: each case replaces one value of a written file by a hostile one.
    let seed = 12345;
    const next = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    const hostile = [0, -1, 1.5, 256, 65536, 1e9, NaN, '800', '', null, true, [], {}, [[[]]], { __proto__: { x: 1 } }, 'x'.repeat(400)];
    const written = JSON.parse(profileFileText('VORNAX08', base, 'p'));
    const paths: (string | number)[][] = [['deviceModel'], ['profileData'], ['profileData', 'name'], ['profileData', 'mouseKeys'], ['profileData', 'defaultConfig']];
    keys.forEach((k, i) => Object.keys(k).forEach((f) => paths.push(['profileData', 'mouseKeys', i, f])));
    Object.keys(base.defaultConfig).forEach((f) => paths.push(['profileData', 'defaultConfig', f]));
    for (let n = 0; n < 2000; n++) {
      const copy = JSON.parse(JSON.stringify(written));
      const path = paths[Math.floor(next() * paths.length)];
      let at = copy;
      for (const step of path.slice(0, -1)) at = at[step];
      at[path.at(-1)!] = hostile[Math.floor(next() * hostile.length)];
      const result = checkProfileImport('f.json', JSON.stringify(copy), 'VORNAX08', [], defaultDescriptor);
      if (!result.ok) continue;
      const p = result.profiles[0];
      expect(Object.getPrototypeOf(p)).toBe(Object.prototype);
      expect(profileFits(p, defaultDescriptor)).toBe(true);
    }
  });
});
