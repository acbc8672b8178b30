// Profiles: named configurations of the mouse (six bindings and a configuration block),
// the pure list operations the profile store is made of, the stored-list check and the
// check of an imported profile file.
import { cloneDeep, isPlainObject } from 'es-toolkit';
import type { KeyRecord, MouseConfig } from '../device/types';
import { defaultDescriptor } from '../model/descriptor';
import type { DeviceDescriptor } from '../model/types';
import { FACTORY_CONFIG_FIELDS } from './resets';

export const PROFILE_KEY_PREFIX = 'ql_mouse_profiles_';
/** The largest number of profiles the list holds. */
export const MAX_PROFILES = 6;

/** One named configuration of the mouse. */
export interface Profile {
  /** the built-in profile is "onboardConfig", also the translation key of its shown name */
  name: string;
  /** the profile in force; the activating operations keep exactly one active */
  active: boolean;
  mouseKeys: KeyRecord[];
  defaultConfig: MouseConfig;
}

/** The exported profile file (JSON, indented by two blanks). */
export interface ProfileFile {
  /** the state's deviceName when written */
  deviceModel: string;
  profileData: Profile;
}

export function profileKey(deviceId: string): string {
  return PROFILE_KEY_PREFIX + deviceId;
}

/** The built-in list: one active profile "onboardConfig" holding the descriptor's defaults. */
export function makeDefaultProfiles(descriptor: DeviceDescriptor): Profile[] {
  return [
    {
      name: 'onboardConfig',
      active: true,
      mouseKeys: cloneDeep(descriptor.DefaultProfile.mouseKeys),
      defaultConfig: cloneDeep(descriptor.DefaultProfile.defaultConfig),
    },
  ];
}

/** The built-in list of the compiled-in descriptor; stores start from a copy, never from this. */
export const DEFAULT_PROFILES: readonly Profile[] = Object.freeze(makeDefaultProfiles(defaultDescriptor));

/** A stored profile list is a non-empty array of objects; anything else counts as none. */
export function isStoredProfileList(value: unknown): value is Profile[] {
  return Array.isArray(value) && value.length > 0 && value.every((p) => isPlainObject(p));
}

/** Index of the first active profile, or -1. */
export function activeIndex(list: readonly Profile[]): number {
  return list.findIndex((p) => p.active);
}

/** Copy of the list in which only the profile at index is active. */
export function activateOnly(list: readonly Profile[], index: number): Profile[] {
  return list.map((p, i) => ({ ...p, active: i === index }));
}

/**
 * Removes the profile at index. When it was the active one, the next profile (for index 0)
 * or the previous one becomes active. The only profile is never removed.
 */
export function removeProfile(list: readonly Profile[], index: number): Profile[] {
  if (list.length <= 1 || index < 0 || index >= list.length) return [...list];
  let next = [...list];
  if (next[index].active) next = activateOnly(next, index === 0 ? 1 : index - 1);
  next.splice(index, 1);
  return next;
}

/** Appends a deep copy of the profile at fromIndex under name, inactive. */
export function copyProfile(list: readonly Profile[], name: string, fromIndex: number): Profile[] {
  const source = list[fromIndex];
  if (!source) return [...list];
  return [...list, { ...cloneDeep(source), name, active: false }];
}

/** Name for an imported profile: base, else base(1), base(2) ... until free. */
export function uniqueProfileName(list: readonly Profile[], base: string): string {
  const taken = new Set(list.map((p) => p.name));
  if (!taken.has(base)) return base;
  for (let n = 1; ; n++) {
    const candidate = `${base}(${n})`;
    if (!taken.has(candidate)) return candidate;
  }
}

// ---------------------------------------------------------------- import check

const isInt = (v: unknown, lo: number, hi: number): v is number =>
  typeof v === 'number' && Number.isInteger(v) && v >= lo && v <= hi;

const optionalText = (v: unknown): boolean => v === undefined || typeof v === 'string';

/** A key record as a file may carry it: integer fields in range, texts where texts go. */
export function isValidKeyRecord(value: unknown): value is KeyRecord {
  if (!isPlainObject(value)) return false;
  const k = value as Record<string, unknown>;
  return (
    isInt(k.index, 0, 5) &&
    isInt(k.keyValue, 0, 5) &&
    isInt(k.type, 0, 255) &&
    isInt(k.code1, 0, 255) &&
    isInt(k.code2, 0, 255) &&
    isInt(k.code3, 0, 255) &&
    optionalText(k.keyName) &&
    optionalText(k.lang)
  );
}

/**
 * A configuration block whose every field is a finite integer, holding at least the fields
 * every profile has: a missing one would reach the mouse as 0 (a DPI level of 0, say).
 */
export function isValidConfig(value: unknown): value is MouseConfig {
  if (!isPlainObject(value)) return false;
  const config = value as Record<string, unknown>;
  if (!FACTORY_CONFIG_FIELDS.every((field) => field in config)) return false;
  return Object.values(config).every((v) => typeof v === 'number' && Number.isSafeInteger(v));
}

/** Position 0 is always the left button: it must hold the descriptor's left-button binding. */
function isLeftButton(key: KeyRecord, left: KeyRecord): boolean {
  return (
    key.index === 0 &&
    key.keyValue === left.keyValue &&
    key.type === left.type &&
    key.code1 === left.code1 &&
    key.code2 === left.code2 &&
    key.code3 === left.code3
  );
}

/** Bindings and configuration of an imported profile are fit to reach the mouse. */
export function isImportableProfile(value: unknown, descriptor: DeviceDescriptor): value is Profile {
  if (!isPlainObject(value)) return false;
  const p = value as Record<string, unknown>;
  if (!optionalText(p.name)) return false;
  const keys = p.mouseKeys;
  if (!Array.isArray(keys) || keys.length !== 6 || !keys.every(isValidKeyRecord)) return false;
  if (!isLeftButton(keys[0], descriptor.DefaultProfile.mouseKeys[0])) return false;
  return isValidConfig(p.defaultConfig);
}

export type ImportNotice =
  | { key: 'errorType' }
  | { key: 'notApplicable' }
  | { key: 'importFail'; description: 'maxLimit' | 'failTypeError' };

export type ImportResult = { ok: true; profiles: Profile[]; name: string } | { ok: false; notice: ImportNotice };

/** The chosen file's name without a final ".json" (any case). */
export function importBaseName(fileName: string): string {
  return fileName.replace(/\.json$/i, '');
}

/**
 * Checks a chosen profile file against the open device and the list, in the order of the
 * notices: not JSON or null (importFail/failTypeError), another JSON value, missing members or
 * unfit contents (errorType), another device (notApplicable), a full list (importFail/maxLimit). On success
 * gives the new list: the old one followed by an inactive copy under a free name.
 */
export function checkProfileImport(
  fileName: string,
  text: string,
  deviceName: string,
  list: readonly Profile[],
  descriptor: DeviceDescriptor,
): ImportResult {
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    return { ok: false, notice: { key: 'importFail', description: 'failTypeError' } };
  }
  // Only null fails as unreadable; another JSON value simply lacks the two members.
  if (file === null) return { ok: false, notice: { key: 'importFail', description: 'failTypeError' } };
  if (typeof file !== 'object') return { ok: false, notice: { key: 'errorType' } };
  const { deviceModel, profileData } = file as Partial<Record<keyof ProfileFile, unknown>>;
  if (typeof deviceModel !== 'string' || !deviceModel || !profileData) return { ok: false, notice: { key: 'errorType' } };
  if (!isImportableProfile(profileData, descriptor)) return { ok: false, notice: { key: 'errorType' } };
  if (deviceModel !== deviceName) return { ok: false, notice: { key: 'notApplicable' } };
  if (list.length >= MAX_PROFILES) return { ok: false, notice: { key: 'importFail', description: 'maxLimit' } };
  const base = importBaseName(fileName) || profileData.name || 'profile';
  const name = uniqueProfileName(list, base);
  return { ok: true, name, profiles: cloneDeep([...list, { ...profileData, name, active: false }]) };
}

/** The file text of an export: two members, indented by two blanks. */
export function profileFileText(deviceModel: string, profile: Profile, shownName: string): string {
  const file: ProfileFile = { deviceModel, profileData: { ...profile, name: shownName } };
  return JSON.stringify(file, null, 2);
}
