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

/** Told of a failed write: the key and the error (undefined when there is no storage at all). */
export type WriteFailureListener = (key: string, error: unknown) => void;

const failureListeners = new Set<WriteFailureListener>();
/** A failure was reported and no write has succeeded since: the next failures stay quiet. */
let failureReported = false;
/** A failure that happened while nobody listened, told to the first listener. */
let unheard: { key: string; error: unknown } | undefined;

function tell(listener: WriteFailureListener, key: string, error: unknown): void {
  try {
    listener(key, error);
  } catch (listenerError) {
    console.error('storage failure listener failed:', listenerError);
  }
}

/**
 * Registers a listener for failed writes; gives the function that removes it. A run of failures
 * is reported once, at its first write; a write that succeeds ends the run. A failure that came
 * before any listener is told to the first one at once.
 */
export function onWriteFailure(listener: WriteFailureListener): () => void {
  failureListeners.add(listener);
  if (unheard) {
    const { key, error } = unheard;
    unheard = undefined;
    failureReported = true;
    tell(listener, key, error);
  }
  return () => {
    failureListeners.delete(listener);
  };
}

function reportFailure(key: string, error: unknown): void {
  if (failureReported) return;
  if (failureListeners.size === 0) {
    unheard ??= { key, error };
    return;
  }
  failureReported = true;
  for (const listener of [...failureListeners]) tell(listener, key, error);
}

function writeSucceeded(): void {
  failureReported = false;
  unheard = undefined;
}

/** Stored texts that may be replaced only once their backup is written: key to the original text. */
const unbackedOriginals = new Map<string, string>();

export interface WriteOptions {
  /** the caller tells the user of a failure itself: the failure listeners are not told */
  quiet?: boolean;
}

function failWrite(key: string, error: unknown, options: WriteOptions): false {
  if (!options.quiet) reportFailure(key, error);
  return false;
}

/**
 * Stores text under key; false (and a log line) when the write throws. The caller keeps its
 * in-memory state; the failure listeners are told (once per run of failures) unless the write
 * is quiet. A key whose unreadable original could not be backed up is not replaced until the
 * backup is written: each write tries the backup again first and fails while it cannot be made.
 */
export function writeText(key: string, text: string, options: WriteOptions = {}): boolean {
  const store = storage();
  if (!store) return failWrite(key, undefined, options);
  const original = unbackedOriginals.get(key);
  // The hold is on that very text: once something else stands under the key it has nothing to keep.
  if (original !== undefined && readText(key) !== original) unbackedOriginals.delete(key);
  else if (original !== undefined) {
    if (backupText(key, original, options) === null) {
      console.error('localStorage write held back: the original text under', key, 'has no backup yet');
      return failWrite(key, new Error(`no backup of ${key}`), options);
    }
    unbackedOriginals.delete(key);
  }
  try {
    store.setItem(key, text);
    writeSucceeded();
    return true;
  } catch (error) {
    console.error('localStorage write failed:', key, error);
    return failWrite(key, error, options);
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
export function backupText(key: string, raw: string, options: WriteOptions = {}): string | null {
  let target = `${key}.bak`;
  const existing = readText(target);
  if (existing === raw) return target;
  if (existing !== null) target = `${target}.${Date.now()}`;
  return writeText(target, raw, options) ? target : null;
}

/**
 * Backs up the original text under key; when that fails, the key is held: no write replaces
 * the original until a later attempt at the backup succeeds (see writeText).
 */
function keepOriginal(key: string, raw: string): string | null {
  const backupKey = backupText(key, raw);
  if (backupKey === null) unbackedOriginals.set(key, raw);
  else unbackedOriginals.delete(key);
  return backupKey;
}

export type StoredList<T> =
  | { kind: 'absent' }
  /** `dropped`: the positions, in the stored list, of the elements that were left out */
  | { kind: 'valid'; value: T[]; dropped: number[] }
  | { kind: 'invalid'; raw: string; backupKey: string | null };

export interface StoredListOptions {
  /** a list left without elements counts as invalid (the caller falls back to its defaults) */
  nonEmpty?: boolean;
}

/**
 * Reads a JSON list under key, element by element: `readElement` gives the usable form of an
 * element or undefined, and unusable elements are left out while the rest are kept. Text that is
 * not JSON, a value that is no list, or a list that lost elements is first backed up whole
 * (the caller never loses the original); the first two are reported as invalid.
 */
export function readStoredList<T>(key: string, readElement: (value: unknown) => T | undefined, options: StoredListOptions = {}): StoredList<T> {
  const raw = readText(key);
  if (raw === null || raw === '') return { kind: 'absent' };
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch (error) {
    const backupKey = keepOriginal(key, raw);
    console.error('stored list is not JSON, kept under', backupKey, error);
    return { kind: 'invalid', raw, backupKey };
  }
  const invalid = (why: string): StoredList<T> => {
    const backupKey = keepOriginal(key, raw);
    console.error(`stored list ${why}, kept under`, backupKey);
    return { kind: 'invalid', raw, backupKey };
  };
  if (!Array.isArray(parsed)) return invalid('is not a list');
  const value: T[] = [];
  const dropped: number[] = [];
  parsed.forEach((element, i) => {
    const usable = readElement(element);
    if (usable === undefined) dropped.push(i);
    else value.push(usable);
  });
  if (options.nonEmpty && value.length === 0) return invalid('has no usable element');
  if (dropped.length > 0) {
    const backupKey = keepOriginal(key, raw);
    console.error(`stored list: ${dropped.length} unusable element(s) left out, the whole list kept under`, backupKey);
  }
  return { kind: 'valid', value, dropped };
}
