// Pure rules of button assignment: which buttons hold their factory function, the drag data
// between the function lists, the macro library and the callouts, the record a new function
// makes, and the search filter the function lists share.
import type { KeyRecord } from '../device/types';
import type { KeyEntry, KeyGroup } from '../model/types';

/** The left button: no path may reassign it. */
export const LEFT_BUTTON = 0;

/** Drag-and-drop data type that carries a `KeyDragPayload`. */
export const KEY_DRAG_TYPE = 'keyCode';

/** What a dragged function or macro carries to a callout (JSON under "keyCode"). */
export interface KeyDragPayload {
  /** the function's key type (112 for a macro) */
  type: number;
  /** the name the callout shows */
  keyName: string;
  /** first code byte (a macro: its index in the list) */
  code1: number;
  /** second code byte (a macro: its repeat count) */
  code2: number;
  /** third code byte (a macro: its type) */
  code3: number;
}

/** The factory function of each position: key type and first code byte. */
const DEFAULT_FUNCTIONS: ReadonlyArray<{ type: number; code1: number }> = [
  { type: 0x20, code1: 1 },
  { type: 0x20, code1: 2 },
  { type: 0x20, code1: 4 },
  { type: 0x20, code1: 8 },
  { type: 0x20, code1: 16 },
  { type: 0x21, code1: 0x55 },
];

/**
 * Whether the record at `position` holds that button's factory function. Only the type and the
 * first code byte count; a position outside 0..5 or without a record is never default.
 */
export function isDefaultKey(keys: readonly KeyRecord[], position: number): boolean {
  const expected = DEFAULT_FUNCTIONS[position];
  const record = keys[position];
  if (!expected || !record) return false;
  return record.type === expected.type && record.code1 === expected.code1;
}

/** Every record is default by its own `index`. */
export function allKeysDefault(keys: readonly KeyRecord[]): boolean {
  return keys.every((record) => {
    const expected = DEFAULT_FUNCTIONS[record.index];
    return !!expected && record.type === expected.type && record.code1 === expected.code1;
  });
}

const isByte = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 255;

/**
 * Reads drag data as a payload. Anything dragged in from elsewhere (no JSON, wrong shape, a code
 * outside one byte) gives undefined, so it can never reach the mouse's button table.
 */
export function parseKeyDragPayload(text: string | null | undefined): KeyDragPayload | undefined {
  if (!text) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const p = value as Record<string, unknown>;
  if (typeof p.keyName !== 'string' || !isByte(p.type) || !isByte(p.code1) || !isByte(p.code2) || !isByte(p.code3)) return undefined;
  return { type: p.type, keyName: p.keyName, code1: p.code1, code2: p.code2, code3: p.code3 };
}

/** The JSON text of a payload, as a drag start puts it under "keyCode". */
export function keyDragText(payload: KeyDragPayload): string {
  const { type, keyName, code1, code2, code3 } = payload;
  return JSON.stringify({ type, keyName, code1, code2, code3 });
}

/** The function part of a record: what a click or a drop replaces. */
export type KeyFunction = Pick<KeyRecord, 'keyName' | 'type' | 'code1' | 'code2' | 'code3'>;

/**
 * The table with the record whose `index` is `position` given a new function; `index`, `keyValue`
 * and `lang` stay. Undefined when no record has that index.
 */
export function withKeyFunction(keys: readonly KeyRecord[], position: number, fn: KeyFunction): KeyRecord[] | undefined {
  if (!keys.some((record) => record.index === position)) return undefined;
  const { keyName, type, code1, code2, code3 } = fn;
  return keys.map((record) => (record.index === position ? { ...record, keyName, type, code1, code2, code3 } : record));
}

/** A group of the filtered view, pointing back into the full list. */
export interface FilteredKeyGroup extends Omit<KeyGroup, 'keycodes'> {
  _originalIndex: number;
  keycodes: FilteredKeyEntry[];
}

/** An entry of the filtered view, with its index inside its group in the full list. */
export type FilteredKeyEntry = KeyEntry & { _keyIndex: number };

/**
 * The groups that match a keyword: a group whose own test holds keeps every entry, any other
 * keeps the entries whose test holds, and a group left empty is dropped. The tests get the
 * trimmed, lower-cased keyword; with an empty keyword every group stays whole.
 */
export function filterKeyGroups(
  groups: readonly KeyGroup[],
  keyword: string,
  groupTest: (group: KeyGroup, keyword: string) => boolean,
  entryTest: (entry: KeyEntry, keyword: string) => boolean,
): FilteredKeyGroup[] {
  const word = keyword.trim().toLowerCase();
  const result: FilteredKeyGroup[] = [];
  groups.forEach((group, groupIndex) => {
    const indexed = group.keycodes.map((entry, keyIndex) => ({ ...entry, _keyIndex: keyIndex }));
    const keycodes = !word || groupTest(group, word) ? indexed : indexed.filter((entry) => entryTest(entry, word));
    if (word && keycodes.length === 0) return;
    result.push({ ...group, _originalIndex: groupIndex, keycodes });
  });
  return result;
}

/** Case-blind "contains" of an already lower-cased keyword. */
export function containsWord(text: string | undefined, word: string): boolean {
  return !!text && text.toLowerCase().includes(word);
}
