// Macros as the macro store keeps them: the stored-list check, the fire-key predicate and
// the binding update that keeps every button pointing at the same macro when one leaves.
import type { KeyRecord, Macro, MacroAction } from '../device/types';
import { KeyType, MacroActionTypes, MacroTypes } from '../device/types';
import type { TranslateFn } from '../model/types';

export const MACRO_KEY_PREFIX = 'macro_';

/** The template of a new macro. */
export const EMPTY_MACRO: Readonly<Macro> = Object.freeze({ name: '', type: 0, actions: [] });

/** The exported macro file: the macro without its `active` member. */
export type MacroFile = Omit<Macro, 'active'>;

export function macroKey(deviceId: string): string {
  return MACRO_KEY_PREFIX + deviceId;
}

/** Longest macro name a stored macro may carry (the name boxes allow 20). */
const MAX_STORED_NAME = 256;
const ACTION_TYPES: ReadonlySet<number> = new Set(Object.values(MacroActionTypes));
const MACRO_TYPES: ReadonlySet<number> = new Set(Object.values(MacroTypes));

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function isUsableAction(value: unknown): boolean {
  if (!isRecord(value)) return false;
  const { id, type, webCode, action, delay, keyChar } = value;
  return (
    (typeof id === 'string' || isFiniteNumber(id)) &&
    isFiniteNumber(type) &&
    ACTION_TYPES.has(type) &&
    (typeof webCode === 'string' || isFiniteNumber(webCode)) &&
    (action === undefined || typeof action === 'string') &&
    (delay === undefined || isFiniteNumber(delay)) &&
    (keyChar === undefined || typeof keyChar === 'string')
  );
}

/**
 * A stored macro the screens and the image can use: a text name, a known type, a whole repeat
 * count when it has one and a list of actions of the known kinds. Anything else gives undefined
 * and is left out of the list.
 */
export function readStoredMacro(value: unknown): Macro | undefined {
  if (!isRecord(value)) return undefined;
  const { name, type, cycle, active, actions } = value;
  if (typeof name !== 'string' || name.length > MAX_STORED_NAME) return undefined;
  if (!isFiniteNumber(type) || !MACRO_TYPES.has(type)) return undefined;
  if (cycle !== undefined && !(Number.isInteger(cycle) && (cycle as number) >= 1 && (cycle as number) <= 255)) return undefined;
  if (active !== undefined && typeof active !== 'boolean') return undefined;
  if (!Array.isArray(actions) || !actions.every(isUsableAction)) return undefined;
  return value as unknown as Macro;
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
