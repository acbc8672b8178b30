// Profiles: named configurations of the mouse (six bindings and a configuration block),
// the pure list operations the profile store is made of, the stored-list check and the
// check of an imported profile file.
import { cloneDeep } from 'es-toolkit';
import type { KeyRecord, MouseConfig } from '../device/types';
import { defaultDescriptor } from '../model/descriptor';
import type { DeviceDescriptor } from '../model/types';
import { jsonNestingWithin, MAX_PROFILE_TEXT, profileFits, readProfile } from './profileCheck';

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

/** Largest profile file the import reads, in characters (a written file is about 2 KB). */
export const MAX_PROFILE_FILE_CHARS = 256 * 1024;
/** Deepest nesting of a profile file (a written one nests four deep). */
export const MAX_PROFILE_FILE_DEPTH = 16;

export type ImportNotice =
  | { key: 'errorType' }
  | { key: 'notApplicable' }
  | { key: 'importFail'; description: 'maxLimit' | 'failTypeError' };

export type ImportResult = { ok: true; profiles: Profile[]; name: string } | { ok: false; notice: ImportNotice };

/** The chosen file's name without a final ".json" (any case). */
export function importBaseName(fileName: string): string {
  return fileName.replace(/\.json$/i, '');
}

const UNREADABLE: ImportResult = { ok: false, notice: { key: 'importFail', description: 'failTypeError' } };
const WRONG_TYPE: ImportResult = { ok: false, notice: { key: 'errorType' } };

/**
 * Checks a chosen profile file against the open device and the list, in the order of the
 * notices: too big, nested too deep, not JSON or null (importFail/failTypeError); another JSON
 * value, missing members, a profile that is not one or a value the mouse cannot hold
 * (errorType); another device (notApplicable); a full list (importFail/maxLimit). The profile is
 * rebuilt from its known fields only. On success gives the new list: the old one followed by
 * an inactive copy under a free name. Never throws: anything unforeseen is refused as unreadable.
 */
export function checkProfileImport(
  fileName: string,
  text: string,
  deviceName: string,
  list: readonly Profile[],
  descriptor: DeviceDescriptor,
): ImportResult {
  try {
    return checkProfileFile(fileName, text, deviceName, list, descriptor);
  } catch (error) {
    console.error('profile import refused:', error);
    return UNREADABLE;
  }
}

function checkProfileFile(
  fileName: string,
  text: string,
  deviceName: string,
  list: readonly Profile[],
  descriptor: DeviceDescriptor,
): ImportResult {
  if (text.length > MAX_PROFILE_FILE_CHARS || !jsonNestingWithin(text, MAX_PROFILE_FILE_DEPTH)) return UNREADABLE;
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    return UNREADABLE;
  }
  // Only null fails as unreadable; another JSON value simply lacks the two members.
  if (file === null) return UNREADABLE;
  if (typeof file !== 'object' || Array.isArray(file)) return WRONG_TYPE;
  const { deviceModel, profileData } = file as Partial<Record<keyof ProfileFile, unknown>>;
  if (typeof deviceModel !== 'string' || !deviceModel || deviceModel.length > MAX_PROFILE_TEXT || !profileData) return WRONG_TYPE;
  const profile = readProfile(profileData);
  if (!profile || !profileFits(profile, descriptor)) return WRONG_TYPE;
  if (deviceModel !== deviceName) return { ok: false, notice: { key: 'notApplicable' } };
  if (list.length >= MAX_PROFILES) return { ok: false, notice: { key: 'importFail', description: 'maxLimit' } };
  const base = importBaseName(fileName) || profile.name || 'profile';
  const name = uniqueProfileName(list, base);
  return { ok: true, name, profiles: cloneDeep([...list, { ...profile, name, active: false }]) };
}

/** The file text of an export: two members, indented by two blanks. */
export function profileFileText(deviceModel: string, profile: Profile, shownName: string): string {
  const file: ProfileFile = { deviceModel, profileData: { ...profile, name: shownName } };
  return JSON.stringify(file, null, 2);
}
