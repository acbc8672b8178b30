// Pure rules of the profile sidebar: name checks, export file names and the translated
// built-in names of older versions. No React, no storage, no device.
import { hasForbiddenNameChar, MAX_PROFILE_NAME_LENGTH } from '../state/profiles';

export { MAX_PROFILE_NAME_LENGTH };

/** The largest number of profiles; at the limit the create and import buttons are disabled. */
export const PROFILE_LIMITS = { maxProfiles: 6 } as const;

/** Name (and translation key) of the built-in profile. */
export const ONBOARD_PROFILE_NAME = 'onboardConfig';

/** Names under which older versions stored the built-in profile, each turned back into the key. */
export const legacyOnboardNames: readonly string[] = [
  '板载配置',
  'Встроеная конфигурация',
  'Konfiguracja pokładowa.',
  '온보드 구성',
  'オンボード設定',
  'Configuration intégrée',
  'Configuración integrada',
  'Onboard configuration',
  'Onboard-Konfiguration',
];

/** The message for a name with a forbidden character; shown as it stands in every language. */
export const FORBIDDEN_NAME_MESSAGE = '配置名称不能包含特殊字符';

const FILE_NAME_CHARS = /[\\/:*?"<>|]/g;

/** What a name check found: a translation key, the untranslated forbidden-character message, or ''. */
export type NameCheckResult =
  | ''
  | 'lengthNotAllowEmpty'
  | 'lengthLimit'
  | 'haveSameName'
  | 'isHave'
  | typeof FORBIDDEN_NAME_MESSAGE;

/** The one field of a profile these rules read. */
export interface NamedProfile {
  name: string;
}

function lengthOutOfRange(text: string): boolean {
  return text.length < 1 || text.length > MAX_PROFILE_NAME_LENGTH;
}

/**
 * Checks a name for a new profile, in order: blank, length, forbidden characters, a stored
 * profile of exactly this name. Gives the first failure, or '' when the name is accepted as typed
 * (white space included). Stored names are compared, not their shown texts.
 */
export function validateProfileName(text: string, profiles: readonly NamedProfile[]): NameCheckResult {
  if (text.trim() === '') return 'lengthNotAllowEmpty';
  if (lengthOutOfRange(text)) return 'lengthLimit';
  // < > : / \ | ? *, the double quote, control characters and bidi marks (the import's rule too).
  if (hasForbiddenNameChar(text)) return FORBIDDEN_NAME_MESSAGE;
  if (profiles.some((p) => p.name === text)) return 'haveSameName';
  return '';
}

/**
 * Checks a new name for the profile at `editIndex`: another profile of exactly this name, then
 * the length. There is no blank or character check on the rename path.
 */
export function renameProfileCheck(
  text: string,
  profiles: readonly NamedProfile[],
  editIndex: number,
): NameCheckResult {
  if (profiles.some((p, i) => i !== editIndex && p.name === text)) return 'isHave';
  if (lengthOutOfRange(text)) return 'lengthLimit';
  return '';
}

/** File name for an exported profile: unsafe characters become "_", outer blanks go, ".json" follows. */
export function profileFileName(displayName: string): string {
  const cleaned = displayName.replace(FILE_NAME_CHARS, '_').trim();
  return `${cleaned || 'profile'}.json`;
}

/**
 * Gives the list with every legacy built-in name turned back into "onboardConfig". The same list
 * comes back when no name changes, so callers can skip a needless store write.
 */
export function restoreLegacyOnboardNames<T extends NamedProfile>(profiles: T[]): T[] {
  if (!profiles.some((p) => legacyOnboardNames.includes(p.name))) return profiles;
  return profiles.map((p) => (legacyOnboardNames.includes(p.name) ? { ...p, name: ONBOARD_PROFILE_NAME } : p));
}
