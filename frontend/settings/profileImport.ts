// Reading a profile file chosen by the user into a new entry of the profile list. Pure: it is
// given the file's text and name, the open device's name and the stored list, and says what to
// show and, on success, the new list.
import { cloneDeep } from 'es-toolkit';
import { importBaseName, PROFILE_LIMITS, uniqueProfileName, type NamedProfile } from './profileRules';

/** A notice of the import, by translation keys. */
export interface ImportNotice {
  status: 'success' | 'error';
  title: string;
  description?: string;
}

export type ImportOutcome<P> =
  | { kind: 'ignored' }
  | { kind: 'rejected'; notice: ImportNotice }
  | { kind: 'added'; profiles: P[]; notice: ImportNotice };

const fail = (title: string, description?: string): { kind: 'rejected'; notice: ImportNotice } => ({
  kind: 'rejected',
  notice: { status: 'error', title, description },
});

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * A profile that can be switched to without breaking the screens or the device writes: six button
 * records and a configuration object. Files written by the export always have this shape.
 */
function hasProfileShape(data: Record<string, unknown>): boolean {
  const keys = data.mouseKeys;
  return Array.isArray(keys) && keys.length >= 6 && keys.every(isPlainObject) && isPlainObject(data.defaultConfig);
}

/**
 * Turns a chosen file into the new profile list. An empty text does nothing; text that is not
 * JSON (or is the JSON null) fails with "importFail"/"failTypeError"; a file without a device
 * model or profile, or whose profile lacks its buttons or configuration, fails with "errorType";
 * another device's file with "notApplicable"; a full list with "importFail"/"maxLimit". The new
 * profile is appended inactive under a free name; the active profile stays.
 */
export function readProfileImport<P extends NamedProfile>(
  text: string | null | undefined,
  fileName: string,
  deviceName: string,
  profiles: readonly P[],
): ImportOutcome<P> {
  if (!text) return { kind: 'ignored' };
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    return fail('importFail', 'failTypeError');
  }
  if (file === null || file === undefined) return fail('importFail', 'failTypeError');
  const { deviceModel, profileData } = file as { deviceModel?: unknown; profileData?: unknown };
  if (!deviceModel || !profileData) return fail('errorType');
  if (!isPlainObject(profileData) || !hasProfileShape(profileData)) return fail('errorType');
  if (deviceModel !== deviceName) return fail('notApplicable');
  if (profiles.length >= PROFILE_LIMITS.maxProfiles) return fail('importFail', 'maxLimit');

  const name = uniqueProfileName(importBaseName(fileName, profileData.name), profiles);
  const added = { ...profileData, name, active: false } as unknown as P;
  return {
    kind: 'added',
    profiles: cloneDeep([...profiles, added]),
    notice: { status: 'success', title: 'importSuccess' },
  };
}
