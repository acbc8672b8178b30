// @vitest-environment jsdom
import { omit } from 'es-toolkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultDescriptor, DEVICE_ID } from '../model/descriptor';
import { checkProfileImport, makeDefaultProfiles, profileFileText, profileKey, type Profile } from './profiles';
import { testStore } from './testDeps';

const KEY = profileKey(DEVICE_ID);
const base = makeDefaultProfiles(defaultDescriptor)[0];
const named = (names: string[], active = 0): Profile[] => names.map((name, i) => ({ ...base, name, active: i === active }));

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('initProfiles over stored texts', () => {
  const valid = JSON.stringify(named(['a', 'b'], 1));
  it.each([
    ['absent', null, ['onboardConfig'], undefined],
    ['a valid list', valid, ['a', 'b'], true],
    ['not JSON', '{"name": "a",', ['onboardConfig'], undefined],
    ['an object', '{}', ['onboardConfig'], undefined],
    ['a number', '5', ['onboardConfig'], undefined],
    ['an empty list', '[]', ['onboardConfig'], undefined],
    ['null', 'null', ['onboardConfig'], undefined],
    ['a list of non-objects', '[1, "x"]', ['onboardConfig'], undefined],
  ])('%s', (_label, stored, names, result) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    const store = testStore();
    expect(store.getState().profile.initProfiles(DEVICE_ID)).toBe(result);
    expect(store.getState().profile.profiles.map((p) => p.name)).toEqual(names);
    // Nothing is lost: a refused text survives under the backup key, and the list in use is stored.
    const backup = localStorage.getItem(KEY + '.bak');
    expect(backup).toBe(stored !== null && result === undefined ? stored : null);
    expect(JSON.parse(localStorage.getItem(KEY)!).map((p: Profile) => p.name)).toEqual(names);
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

  it('keeps the in-memory list when a storage write throws', () => {
    const store = storeWith(named(['a']));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    store.getState().profile.renameProfile(0, 'renamed');
    expect(store.getState().profile.profiles[0].name).toBe('renamed');
    expect(error).toHaveBeenCalled();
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
});
