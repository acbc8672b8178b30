// Macros as the macro store keeps them: the stored-list check, the fire-key predicate and
// the binding update that keeps every button pointing at the same macro when one leaves.
import { BANK_BYTES, buildMacroRecords, encodeMacroImage, encodeMacroRecord, HEADER_BYTES, MacroImageError, parseMouseMove } from '../device/macro-image';
import type { KeyRecord, Macro, MacroAction } from '../device/types';
import { KeyType, MacroActionTypes, MacroTypes } from '../device/types';
import { hasUsage } from '../model/key-codes';
import type { TranslateFn } from '../model/types';

export const MACRO_KEY_PREFIX = 'macro_';

/** The template of a new macro. */
export const EMPTY_MACRO: Readonly<Macro> = Object.freeze({ name: '', type: 0, actions: [] });

/** The exported macro file: the macro without its `active` member. */
export type MacroFile = Omit<Macro, 'active'>;

export function macroKey(deviceId: string): string {
  return MACRO_KEY_PREFIX + deviceId;
}

/** Where the image the mouse last acknowledged is kept, as hexadecimal text. */
export function macroHeldKey(deviceId: string): string {
  return 'macroHeld_' + deviceId;
}

const toHex = (bytes: ArrayLike<number>) => Array.from(bytes, (b) => (b & 0xff).toString(16).padStart(2, '0')).join('');

/** The image as the held-image record keeps it. */
export function macroImageText(image: ArrayLike<number>): string {
  return toHex(image);
}

/** The text of the image the list packs into, or undefined when it does not fit the mouse. */
export function macroListImageText(list: readonly Macro[]): string | undefined {
  try {
    return toHex(encodeMacroImage(list));
  } catch (error) {
    if (error instanceof MacroImageError) return undefined;
    throw error;
  }
}

/** The record bytes of one macro, as they stand in the image. */
function macroRecordText(macro: Macro): string {
  const records = buildMacroRecords(macro);
  return records.map((r, i) => toHex(encodeMacroRecord(r, i === records.length - 1))).join('');
}

/** The record bytes of slot `slot` in an image text: from its header entry to its last record. */
function slotRecordText(image: string, slot: number): string | undefined {
  const at = (offset: number) => parseInt(image.slice(2 * offset, 2 * offset + 2), 16);
  if (image.length < 2 * (HEADER_BYTES + 4) || !/^[0-9a-f]*$/.test(image)) return undefined;
  const entry = at(2 * slot) | (at(2 * slot + 1) << 8);
  if (entry === 0) return undefined;
  if (entry === HEADER_BYTES) return '';
  let out = '';
  for (let offset = entry; 2 * (offset + 4) <= image.length; offset += 4) {
    out += image.slice(2 * offset, 2 * (offset + 4));
    // The last-record bit is bit 7 of byte 2 in every kind of record.
    if (at(offset + 2) & 0x80) return out;
  }
  return undefined;
}

/**
 * For each macro of the list, whether the mouse holds it as it stands: the image it last
 * acknowledged has the same records in the same slot. Nothing is known of a mouse without a record.
 */
export function macrosOnMouse(list: readonly Macro[], heldImage: string | undefined): boolean[] {
  return list.map((macro, slot) => heldImage !== undefined && slotRecordText(heldImage, slot) === macroRecordText(macro));
}

/** The most macros the mouse's header holds. */
export const maxMacros = 32;
/** Longest macro name the name boxes accept (UTF-16 units). */
export const maxNameLength = 20;
/** Upper bound of every delay the editors let the user set, in ms. */
export const maxMacroDelay = 16000;
/** Largest size of one movement step on each axis. */
export const maxMoveOffset = 15;
/** Largest repeat count of a macro played a number of times. */
export const maxMacroCycle = 255;
/** Records of all macros together that fit the mouse's bank after the header and the fixed record. */
export const maxMacroRecords = (BANK_BYTES - HEADER_BYTES - 4) / 4;
/** A fire-key macro is named by the language's fire-key text, which runs longer than a typed name in some languages. */
const maxFireKeyNameLength = 32;
const PLAYED_TYPES: ReadonlySet<number> = new Set([MacroTypes.Cycle, MacroTypes.WhileHolding, MacroTypes.LoopUntilSameKey, MacroTypes.LoopUntilOtherKey]);
const BUTTON_CODES: readonly string[] = ['0', '1', '2', '3', '4'];
const STEP_ACTIONS: Record<number, readonly string[]> = {
  [MacroActionTypes.Key]: ['keydown', 'keyup'],
  [MacroActionTypes.Delay]: ['', 'time'],
  [MacroActionTypes.MouseButton]: ['mousedown', 'mouseup'],
  [MacroActionTypes.MouseMove]: ['move'],
};

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isWhole = (v: unknown, lo: number, hi: number): v is number => Number.isInteger(v) && (v as number) >= lo && (v as number) <= hi;

/**
 * Whether an action is a key without a key the mouse can play or a mouse button without a
 * button: such a step would go out as usage 0 or as the left button, neither of which the user chose.
 */
export function isUnsetStep(action: MacroAction): boolean {
  if (action?.type === MacroActionTypes.Key) return !hasUsage(action.webCode);
  if (action?.type === MacroActionTypes.MouseButton) return !BUTTON_CODES.includes(String(action.webCode ?? ''));
  return false;
}

/** An action as the editors make it: a known kind and direction, a playable key or button, delays and moves in range. */
function isUsableAction(value: unknown): boolean {
  if (!isRecord(value)) return false;
  const { id, type, webCode, action, delay, keyChar } = value;
  if (!(typeof id === 'string' || isFiniteNumber(id))) return false;
  if (typeof type !== 'number' || !STEP_ACTIONS[type]?.includes(String(action ?? ''))) return false;
  if (action !== undefined && typeof action !== 'string') return false;
  if (delay !== undefined && !isWhole(delay, 0, maxMacroDelay)) return false;
  if (keyChar !== undefined && typeof keyChar !== 'string') return false;
  if (!(typeof webCode === 'string' || isFiniteNumber(webCode))) return false;
  if (isUnsetStep(value as unknown as MacroAction)) return false;
  if (type === MacroActionTypes.MouseMove) {
    const move = parseMouseMove(String(webCode));
    return !!move && Math.abs(move.signedX) <= maxMoveOffset && Math.abs(move.signedY) <= maxMoveOffset;
  }
  return true;
}

function isFireKeyShape(actions: readonly unknown[]): boolean {
  return actions.length > 0 && actions.every((a) => isLeftClickStep(a as MacroAction));
}

/**
 * A stored macro the screens can show and the mouse can play as the editors would have made
 * it: a name of at most 20 characters (a fire-key macro's up to 32), a type the mouse plays,
 * a repeat count of 1..255 when it has one, and actions of the known kinds with keys and
 * buttons set, delays of 0..16000 ms and moves of at most 15 per axis. Anything else gives
 * undefined and is left out of the list.
 */
export function readStoredMacro(value: unknown): Macro | undefined {
  if (!isRecord(value)) return undefined;
  const { name, type, cycle, active, actions } = value;
  if (typeof type !== 'number' || !PLAYED_TYPES.has(type)) return undefined;
  if (cycle !== undefined && !isWhole(cycle, 1, maxMacroCycle)) return undefined;
  if (active !== undefined && typeof active !== 'boolean') return undefined;
  if (!Array.isArray(actions) || !actions.every(isUsableAction)) return undefined;
  const longest = isFireKeyShape(actions) ? maxFireKeyNameLength : maxNameLength;
  if (typeof name !== 'string' || name.length > longest) return undefined;
  return value as unknown as Macro;
}

/**
 * The check of each element of a stored list, read in list order: a macro that passes
 * `readStoredMacro` is kept while the kept ones stay within the mouse's 32 slots and its
 * bank; one past either is left out like an unusable one.
 */
export function storedMacroReader(): (value: unknown) => Macro | undefined {
  let count = 0;
  let records = 0;
  return (value) => {
    const macro = readStoredMacro(value);
    if (!macro) return undefined;
    const own = buildMacroRecords(macro).length;
    if (count + 1 > maxMacros || records + own > maxMacroRecords) return undefined;
    count += 1;
    records += own;
    return macro;
  };
}

function isLeftClickStep(action: MacroAction): boolean {
  return (
    action?.type === MacroActionTypes.MouseButton &&
    String(action.webCode) === '0' &&
    (action.action === 'mousedown' || action.action === 'mouseup')
  );
}

/**
 * The one test for a fire-key macro, used everywhere: its name is exactly the current
 * language's fire-key text and every action is a left-button press or release. A user's
 * macro whose name merely contains that text is an ordinary macro.
 */
export function isFireKeyMacro(macro: Macro | undefined, fireKeyText: string): boolean {
  if (!macro || !isFireKeyMacroName(macro.name, fireKeyText)) return false;
  return Array.isArray(macro.actions) && macro.actions.length > 0 && macro.actions.every(isLeftClickStep);
}

/** The name half of the fire-key test: both texts non-empty and the name exactly the text. */
export function isFireKeyMacroName(name: string, fireKeyText: string): boolean {
  return !!name && !!fireKeyText && name === fireKeyText;
}

/**
 * Removes the fire-key macros through the delete operation, highest index first so each index
 * is still valid when it is deleted. Gives the remaining list and whether anything went.
 */
export function removeFireKeyMacros(
  macros: readonly Macro[],
  fireKeyText: string,
  deleteMacro: (index: number) => void,
): { list: Macro[]; changed: boolean } {
  const indices = fireKeyMacroIndices(macros, fireKeyText);
  if (indices.length === 0) return { list: [...macros], changed: false };
  for (const index of indices) deleteMacro(index);
  const gone = new Set(indices);
  return { list: macros.filter((_, i) => !gone.has(i)), changed: true };
}

/** Positions of the fire-key macros, highest first, so each stays valid while deleting. */
export function fireKeyMacroIndices(list: readonly Macro[], fireKeyText: string): number[] {
  const found: number[] = [];
  list.forEach((m, i) => {
    if (isFireKeyMacro(m, fireKeyText)) found.push(i);
  });
  return found.reverse();
}

const BUTTON_DEFAULTS: ReadonlyArray<{ code1: number; name: string }> = [
  { code1: 0x01, name: 'leftButton' },
  { code1: 0x02, name: 'rightButton' },
  { code1: 0x04, name: 'middleButton' },
  { code1: 0x08, name: 'backward' },
  { code1: 0x10, name: 'forward' },
];

/**
 * The binding a button falls back to when its macro goes: the mouse button of keys 0..4
 * (named in the current language), the descriptor's default record for the DPI key.
 */
export function fallbackBinding(key: KeyRecord, defaults: readonly KeyRecord[], t: TranslateFn): KeyRecord {
  const button = BUTTON_DEFAULTS[key.keyValue];
  if (button) {
    return { ...key, type: KeyType.MouseButton, code1: button.code1, code2: 0, code3: 0, keyName: t(button.name) };
  }
  const d = defaults.find((r) => r.keyValue === key.keyValue) ?? defaults[key.index] ?? defaults[5];
  if (!d) return key;
  return { ...key, keyName: d.keyName, type: d.type, code1: d.code1, code2: d.code2, code3: d.code3 };
}

/**
 * Bindings after the macro at `removed` left the list: keys bound to it fall back to their
 * defaults and keys bound to a later macro point one place lower, at the same macro.
 */
export function unbindMacro(
  keys: readonly KeyRecord[],
  removed: number,
  defaults: readonly KeyRecord[],
  t: TranslateFn,
): KeyRecord[] {
  return keys.map((key) => {
    if (key.type !== KeyType.Macro) return key;
    if (key.code1 === removed) return fallbackBinding(key, defaults, t);
    if (key.code1 > removed) return { ...key, code1: key.code1 - 1 };
    return key;
  });
}

/** The bindings after the macros at `dropped` (positions, highest first) left the list. */
export function repointAfterDrop(keys: readonly KeyRecord[], dropped: readonly number[], defaults: readonly KeyRecord[], t: TranslateFn): KeyRecord[] {
  return dropped.reduce<KeyRecord[]>((table, index) => unbindMacro(table, index, defaults, t), [...keys]);
}

/** The file text of a macro export: the macro without `active`, indented by two blanks. */
export function macroFileText(macro: Macro): string {
  const { active: _active, ...file } = macro;
  return JSON.stringify(file satisfies MacroFile, null, 2);
}

/** A parsed macro file is usable when it holds a text name, a number type and an actions list. */
export function isMacroFile(value: unknown): value is MacroFile {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const m = value as Record<string, unknown>;
  return typeof m.name === 'string' && typeof m.type === 'number' && Array.isArray(m.actions);
}
