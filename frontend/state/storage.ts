// Local-storage access for the stores. Storage may be missing, disabled or full: every
// failure is logged and the caller keeps its in-memory state. Unreadable stored lists are
// copied to a backup key before anything overwrites them.

function storage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

/** The stored text under key, or null when absent or unreadable. */
export function readText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch (error) {
    console.warn('localStorage read failed:', key, error);
    return null;
  }
}

/** Stores text under key; false (and a log line) when the write throws. */
export function writeText(key: string, text: string): boolean {
  const store = storage();
  if (!store) return false;
  try {
    store.setItem(key, text);
    return true;
  } catch (error) {
    console.error('localStorage write failed:', key, error);
    return false;
  }
}

export function removeKey(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch (error) {
    console.warn('localStorage remove failed:', key, error);
  }
}

/**
 * Keeps raw text under key + ".bak". An existing backup with other content is never
 * overwritten: the new copy then goes under key + ".bak." + a time stamp.
 */
export function backupText(key: string, raw: string): string | null {
  let target = `${key}.bak`;
  const existing = readText(target);
  if (existing !== null && existing !== raw) target = `${target}.${Date.now()}`;
  return writeText(target, raw) ? target : null;
}

export type StoredList<T> =
  | { kind: 'absent' }
  | { kind: 'valid'; value: T[] }
  | { kind: 'invalid'; raw: string; backupKey: string | null };

/**
 * Reads a JSON list under key. Text that is not JSON, or JSON that `accept` refuses,
 * is backed up and reported as invalid so the caller falls back without losing it.
 */
export function readStoredList<T>(key: string, accept: (value: unknown) => value is T[]): StoredList<T> {
  const raw = readText(key);
  if (raw === null || raw === '') return { kind: 'absent' };
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch (error) {
    const backupKey = backupText(key, raw);
    console.error('stored list is not JSON, kept under', backupKey, error);
    return { kind: 'invalid', raw, backupKey };
  }
  if (accept(value)) return { kind: 'valid', value };
  const backupKey = backupText(key, raw);
  console.error('stored list has the wrong shape, kept under', backupKey);
  return { kind: 'invalid', raw, backupKey };
}
