// Pure rules of the macro library: the binding a macro gives a button, the refresh of bindings
// after the list changes, the export's choice and file name, and the check of an imported file.
import { cloneDeep } from 'es-toolkit';
import { encodeMacroImage, MacroImageError, parseMouseMove } from '../device/macro-image';
import { KeyType, MacroActionTypes, type KeyRecord, type Macro, type MacroAction } from '../device/types';
import { keyDragText } from './keyAssign';

import { maxNameLength, maxMoveOffset } from '../state/macros';

// The limits shared with the stored-macro check.
export { maxMacros, maxNameLength, maxMacroDelay, maxMoveOffset, maxMacroCycle, isUnsetStep } from '../state/macros';
/** The standard delay, and what an empty or zero delay cell becomes. */
export const defaultMacroDelay = 50;
/** Pause between the steps a long imported movement is cut into, in ms. */
export const moveStepDelay = 10;

export type NewId = () => string;
export const newActionId: NewId = () => crypto.randomUUID();

type Binding = Pick<KeyRecord, 'type' | 'code1' | 'code2' | 'code3' | 'keyName'>;

/** What a button bound to macro `index` holds. */
export function macroBinding(macro: Macro, index: number): Binding {
  return { type: KeyType.Macro, code1: index, code2: macro.cycle || 1, code3: macro.type, keyName: macro.name };
}

/** The table with the record whose `index` is `position` given the binding; other records stay. */
export function bindAt(keys: readonly KeyRecord[], position: number, binding: Binding): KeyRecord[] {
  return keys.map((k) => (k.index === position ? { ...k, ...binding } : k));
}

/**
 * Bindings to the macros that were in the list before a change (code1 below `before`) take
 * their macro's current type; everything else stays.
 */
export function refreshMacroTypes(keys: readonly KeyRecord[], list: readonly Macro[], before: number): KeyRecord[] {
  return keys.map((k) => {
    if (k.type !== KeyType.Macro || k.code1 >= before || !list[k.code1]) return k;
    return { ...k, code3: list[k.code1].type };
  });
}

/** Bindings after macro `edited` was replaced by `macro`: its buttons take its name, count and type. */
export function refreshAfterEdit(keys: readonly KeyRecord[], list: readonly Macro[], edited: number, macro: Macro): KeyRecord[] {
  return refreshMacroTypes(keys, list, list.length).map((k) =>
    k.type === KeyType.Macro && k.code1 === edited ? { ...k, ...macroBinding(macro, edited) } : k,
  );
}

/** The drag data of a macro row, under the type "keyCode". */
export function macroDragPayload(macro: Macro, index: number): string {
  return keyDragText(macroBinding(macro, index));
}

/** The rows the library shows: visible macros whose name holds the keyword, with their list index. */
export function libraryRows(list: readonly Macro[], keyword: string, isHidden: (m: Macro) => boolean) {
  const word = keyword.trim().toLowerCase();
  return list
    .map((macro, index) => ({ macro, index }))
    .filter(({ macro }) => !isHidden(macro) && (!word || String(macro.name ?? '').toLowerCase().includes(word)));
}

/** A deep copy of the list with only macro `index` active. */
export function withActive(list: readonly Macro[], index: number): Macro[] {
  return list.map((m, i) => ({ ...cloneDeep(m), active: i === index }));
}

/** True when the whole list packs into the mouse's macro memory. */
export function fitsDevice(list: readonly Macro[]): boolean {
  try {
    encodeMacroImage(list);
    return true;
  } catch (error) {
    if (error instanceof MacroImageError) return false;
    throw error;
  }
}

const FILE_NAME_CHARS = /[/\\?%*:|"<>]/g;

/** "macro_" + the name with the ten characters a file name cannot hold replaced by "_" + ".json". */
export function macroExportFileName(name: string): string {
  return `macro_${(name || 'macro').replace(FILE_NAME_CHARS, '_')}.json`;
}

/**
 * The macro the export writes: the active one among the visible macros, else the first of
 * them, which then becomes the only active macro (`list` is set in that case).
 */
export function exportChoice(
  macros: readonly Macro[],
  isHidden: (m: Macro) => boolean,
): { macro: Macro; list?: Macro[] } | undefined {
  const visible = macros.map((m, i) => ({ m, i })).filter(({ m }) => !isHidden(m));
  if (visible.length === 0) return undefined;
  const active = visible.find(({ m }) => m.active === true);
  if (active) return { macro: active.m };
  return { macro: macros[visible[0].i], list: withActive(macros, visible[0].i) };
}

/**
 * The base cut so that it and the suffix fit `maxNameLength` (UTF-16 units, as the name boxes
 * count), never splitting a character that takes two units.
 */
function fitName(base: string, suffix: string): string {
  const room = maxNameLength - suffix.length;
  if (base.length <= room) return base + suffix;
  let cut = base.slice(0, Math.max(0, room));
  if (/[\uD800-\uDBFF]$/.test(cut)) cut = cut.slice(0, -1);
  return cut + suffix;
}

/**
 * The base name, or the base followed by " (1)", " (2)" … until no macro holds it; the base is
 * shortened where needed so the suffixed name still fits the 20-character rule.
 */
export function uniqueMacroName(base: string, exists: (name: string) => boolean): string {
  let name = base;
  for (let n = 1; exists(name); n++) name = fitName(base, ` (${n})`);
  return name;
}

/** "{x:…,y:…}" for a signed movement; never "-0". */
export function moveText(x: number, y: number): string {
  return `{x:${x || 0},y:${y || 0}}`;
}

const towardZero = (n: number) => Math.sign(n) * Math.min(Math.abs(n), maxMoveOffset);

/**
 * A movement larger than one step becomes steps of at most 15 on each axis, the axes advancing
 * together, with a 10 ms pause between them; the last step keeps what is left of the delay.
 */
export function splitMove(action: MacroAction, x: number, y: number, newId: NewId): MacroAction[] {
  if (Math.abs(x) <= maxMoveOffset && Math.abs(y) <= maxMoveOffset) return [{ ...action, webCode: moveText(x, y) }];
  const steps: [number, number][] = [];
  for (let rx = x, ry = y; rx !== 0 || ry !== 0; ) {
    const step: [number, number] = [towardZero(rx), towardZero(ry)];
    steps.push(step);
    rx -= step[0];
    ry -= step[1];
  }
  const d = typeof action.delay === 'number' && !Number.isNaN(action.delay) ? action.delay : moveStepDelay;
  const out: MacroAction[] = [];
  steps.forEach(([sx, sy], k) => {
    const last = k === steps.length - 1;
    const delay = last ? Math.max(0, d - (steps.length - 1) * moveStepDelay) : moveStepDelay;
    out.push({ ...action, id: newId(), webCode: moveText(sx, sy), delay });
    if (!last) out.push({ id: newId(), type: MacroActionTypes.Delay, webCode: '', action: '', delay: moveStepDelay });
  });
  return out;
}

