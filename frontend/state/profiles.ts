// Profiles: named configurations of the mouse (six bindings and a configuration block),
// the pure list operations the profile store is made of, the stored-list check and the
// check of an imported profile file.
import { cloneDeep } from 'es-toolkit';
import type { KeyRecord, Macro, MouseConfig } from '../device/types';
import { KeyType } from '../device/types';
import { defaultDescriptor } from '../model/descriptor';
import type { DeviceDescriptor, TranslateFn } from '../model/types';
import { fallbackBinding } from './macros';
import { jsonNestingWithin, MAX_PROFILE_TEXT, readFittingProfile } from './profileCheck';

export const PROFILE_KEY_PREFIX = 'ql_mouse_profiles_';
/** The largest number of profiles the list holds. */
export const MAX_PROFILES = 6;
/** Longest profile name, counted in UTF-16 code units as the name fields count them. */
export const MAX_PROFILE_NAME_LENGTH = 20;

// Characters a profile name may not hold: < > : / \ | ? *, the double quote, every control
// character, and the bidi embedding, override and isolate marks, which would turn the shown
// name (and the rows around it) around.
// eslint-disable-next-line no-control-regex
const NAME_CONTROL_CHARS = /[\u0000-\u001F\u007F-\u009F\u202A-\u202E\u2066-\u2069]/g;
const NAME_SYMBOL_CHARS = /[<>:/\\|?*"]/g;

/** Whether a name holds a character that no profile name may hold. */
export function hasForbiddenNameChar(name: string): boolean {
  return new RegExp(NAME_CONTROL_CHARS.source).test(name) || new RegExp(NAME_SYMBOL_CHARS.source).test(name);
}

/** The first `max` code units of a text, without a half of a surrogate pair at the cut. */
function cutName(text: string, max: number): string {
  const cut = text.slice(0, max);
  return /[\uD800-\uDBFF]$/.test(cut) ? cut.slice(0, -1) : cut;
}

/**
 * A name from outside (a file's name) under the rules of names typed in: control and bidi
 * characters go, the other forbidden characters become "_", outer blanks go, and it is cut to
 * the longest name. Gives '' when nothing is left.
 */
export function cleanProfileName(text: string): string {
  return cutName(text.replace(NAME_CONTROL_CHARS, '').replace(NAME_SYMBOL_CHARS, '_').trim(), MAX_PROFILE_NAME_LENGTH).trim();
}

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

/**
 * Name for an imported profile: base, else base(1), base(2) ... until free; the base is cut
 * so that the name with its counter stays within `maxLength`.
 */
export function uniqueProfileName(list: readonly Profile[], base: string, maxLength = MAX_PROFILE_NAME_LENGTH): string {
  const taken = new Set(list.map((p) => p.name));
  if (!taken.has(base)) return base;
  for (let n = 1; ; n++) {
    const suffix = `(${n})`;
    const candidate = cutName(base, maxLength - suffix.length) + suffix;
    if (!taken.has(candidate)) return candidate;
  }
}

/**
 * The bindings of an imported profile, matched to this library: a button bound to a macro takes
 * the macro of this list that has the name the file gives it (the one at the file's position
 * when that one has it, else the first), with that macro's position, repeat count and type; a
 * button whose macro is not here goes back to its default. Gives the keys and the positions of
 * the buttons that went back.
 */
export function matchMacroBindings(
  keys: readonly KeyRecord[],
  macros: readonly Macro[],
  defaults: readonly KeyRecord[],
  t: TranslateFn,
): { keys: KeyRecord[]; fellBack: number[] } {
  const fellBack: number[] = [];
  const matched = keys.map((key) => {
    if (key.type !== KeyType.Macro) return key;
    const named = (m: Macro | undefined) => !!m && typeof m.name === 'string' && m.name !== '' && m.name === key.keyName;
    const index = named(macros[key.code1]) ? key.code1 : macros.findIndex(named);
    if (index < 0) {
      fellBack.push(key.index);
      return fallbackBinding(key, defaults, t);
    }
    const macro = macros[index];
    return { ...key, code1: index, code2: macro.cycle || 1, code3: macro.type, keyName: macro.name };
  });
  return { keys: matched, fellBack };
}

// ---------------------------------------------------------------- import check

/** Largest profile file the import reads, in characters (a written file is about 2 KB). */
export const MAX_PROFILE_FILE_CHARS = 256 * 1024;
/** Deepest nesting of a profile file (a written one nests four deep). */
export const MAX_PROFILE_FILE_DEPTH = 16;

export type ImportNotice =
  | { key: 'errorType' }
  | { key: 'notApplicable' }
  | { key: 'importFail'; description: 'maxLimit' | 'failTypeError' | 'saveChangesFail' };

export type ImportResult =
  /** `macroFallbacks`: positions of the buttons whose macro is not in this library (now at their defaults) */
  | { ok: true; profiles: Profile[]; name: string; macroFallbacks: number[] }
  | { ok: false; notice: ImportNotice };

/** The macro library an imported profile's bindings are matched to. */
export interface ImportLibrary {
  macros: readonly Macro[];
  /** names the buttons that go back to their defaults */
  t: TranslateFn;
}

const NO_LIBRARY: ImportLibrary = { macros: [], t: (key) => key };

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
 * rebuilt from its known fields only and its macro bindings matched to the library by name. On
 * success gives the new list: the old one followed by an inactive copy under a free name that
 * follows the rules of typed names. Never throws: anything unforeseen is refused as unreadable.
 */
export function checkProfileImport(
  fileName: string,
  text: string,
  deviceName: string,
  list: readonly Profile[],
  descriptor: DeviceDescriptor,
  library: ImportLibrary = NO_LIBRARY,
): ImportResult {
  try {
    return checkProfileFile(fileName, text, deviceName, list, descriptor, library);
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
  library: ImportLibrary,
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
  const profile = readFittingProfile(profileData, descriptor);
  if (!profile) return WRONG_TYPE;
  if (deviceModel !== deviceName) return { ok: false, notice: { key: 'notApplicable' } };
  if (list.length >= MAX_PROFILES) return { ok: false, notice: { key: 'importFail', description: 'maxLimit' } };
  const base = cleanProfileName(importBaseName(fileName)) || cleanProfileName(profile.name) || 'profile';
  const name = uniqueProfileName(list, base);
  const { keys, fellBack } = matchMacroBindings(profile.mouseKeys, library.macros, descriptor.DefaultProfile.mouseKeys, library.t);
  const imported: Profile = { ...profile, mouseKeys: keys, name, active: false };
  return { ok: true, name, macroFallbacks: fellBack, profiles: cloneDeep([...list, imported]) };
}

/** The file text of an export: two members, indented by two blanks. */
export function profileFileText(deviceModel: string, profile: Profile, shownName: string): string {
  const file: ProfileFile = { deviceModel, profileData: { ...profile, name: shownName } };
  return JSON.stringify(file, null, 2);
}
