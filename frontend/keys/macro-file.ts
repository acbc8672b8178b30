// The check of an imported macro file. The file is outside input: its shape and every value
// are checked and rebuilt field by field. What the editors could not have made is refused as
// a whole, so a refused file changes nothing; what they can make but plays badly (a key left
// pressed, a release with no press, characters a name box shows wrongly) is mended and told.
import { parseMouseMove } from '../device/macro-image';
import { MacroActionTypes, MacroTypes, type Macro, type MacroAction } from '../device/types';
import { hasUsage } from '../model/key-codes';
import { jsonNestingWithin } from '../state/profileCheck';
import { fitsDevice, maxMacroCycle, maxMacroDelay, maxMacros, maxNameLength, splitMove, uniqueMacroName, type NewId } from './macro-logic';

/** Largest file the import reads, in bytes. */
export const maxMacroFileBytes = 1 << 20;
/** Most actions an imported macro may hold after long movements are cut into steps. */
export const maxImportActions = 2048;
const maxCodeLength = 32;
/** A macro file nests three levels (the macro, its actions, one action); one more is let through. */
export const maxMacroFileDepth = 4;

export type MacroImportRefusal =
  /** the name does not end in ".json" or the file is too big */
  | 'fileType'
  /** the list already holds the most macros */
  | 'full'
  /** the text is not JSON, or nests deeper than a macro file does */
  | 'parse'
  /** the macro has no key, button or movement to play */
  | 'empty'
  /** the JSON is not a macro this program could have written */
  | 'shape'
  /** the macro would not fit the mouse's macro memory */
  | 'tooLong';

/** `mended`: the macro was corrected on the way in (the user is told). */
export type MacroImportResult = { ok: true; macro: Macro; mended?: boolean } | { ok: false; refusal: MacroImportRefusal };

/** Checks before the file is read: its name and size, and room in the list. */
export function precheckMacroFile(fileName: string, size: number, listLength: number): MacroImportRefusal | undefined {
  if (!fileName.toLowerCase().endsWith('.json') || size > maxMacroFileBytes) return 'fileType';
  if (listLength >= maxMacros) return 'full';
  return undefined;
}

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const isWhole = (v: unknown, lo: number, hi: number): v is number => Number.isInteger(v) && (v as number) >= lo && (v as number) <= hi;
const shortText = (v: unknown): v is string => typeof v === 'string' && v.length <= maxCodeLength;

const ACTIONS_BY_TYPE: Record<number, readonly string[]> = {
  [MacroActionTypes.Key]: ['keydown', 'keyup'],
  [MacroActionTypes.Delay]: ['', 'time'],
  [MacroActionTypes.MouseButton]: ['mousedown', 'mouseup'],
  [MacroActionTypes.MouseMove]: ['move'],
};

/** The action rebuilt from its known fields, or undefined when any of them is out of range. */
function readAction(raw: unknown, newId: NewId): MacroAction | undefined {
  if (!isRecord(raw)) return undefined;
  const type = typeof raw.type === 'string' && raw.type.trim() !== '' ? Number(raw.type) : raw.type;
  if (typeof type !== 'number' || !ACTIONS_BY_TYPE[type]) return undefined;
  const action = raw.action ?? '';
  if (typeof action !== 'string' || !ACTIONS_BY_TYPE[type].includes(action)) return undefined;
  // A delay is a whole number of milliseconds; one beyond what the editors allow is cut to it.
  if (raw.delay !== undefined && !isWhole(raw.delay, 0, Number.MAX_SAFE_INTEGER)) return undefined;
  const id = (typeof raw.id === 'string' && raw.id.length <= 64) || Number.isInteger(raw.id) ? (raw.id as string | number) : newId();
  const out: MacroAction = { id, type, webCode: '', action };
  if (raw.delay !== undefined) out.delay = Math.min(raw.delay as number, maxMacroDelay);
  const code = raw.webCode ?? '';
  if (type === MacroActionTypes.Key) {
    // Only a key the code tables hold: any other would play as usage 0.
    if (!shortText(code) || !hasUsage(code)) return undefined;
    if (raw.keyChar !== undefined && !shortText(raw.keyChar)) return undefined;
    out.webCode = code;
    if (raw.keyChar !== undefined) out.keyChar = raw.keyChar as string;
  } else if (type === MacroActionTypes.MouseButton) {
    // A button left unset would play as the left button.
    const button = String(code);
    if (!['0', '1', '2', '3', '4'].includes(button)) return undefined;
    out.webCode = button;
  } else if (type === MacroActionTypes.MouseMove) {
    if (!shortText(code) || !parseMouseMove(code)) return undefined;
    out.webCode = code;
  }
  return out;
}

/** The actions with long movements cut into steps; undefined when one is refused or too many result. */
function readActions(raw: unknown[], newId: NewId): MacroAction[] | undefined {
  if (raw.length > maxImportActions) return undefined;
  const out: MacroAction[] = [];
  for (const item of raw) {
    const action = readAction(item, newId);
    if (!action) return undefined;
    if (action.type !== MacroActionTypes.MouseMove) {
      out.push(action);
    } else {
      const { signedX, signedY } = parseMouseMove(action.webCode)!;
      // Bounds the work before cutting: each step covers 15 on the longer axis.
      const steps = Math.ceil(Math.max(Math.abs(signedX), Math.abs(signedY)) / 15);
      if (out.length + 2 * steps > maxImportActions) return undefined;
      out.push(...splitMove(action, signedX, signedY, newId));
    }
    if (out.length > maxImportActions) return undefined;
  }
  return out;
}

const PRESSES: Record<string, string> = { keydown: 'keyup', mousedown: 'mouseup' };
const RELEASES: ReadonlySet<string> = new Set(['keyup', 'mouseup']);

/**
 * Every press released and no release without its press: a release of a key or button that is
 * not down is left out, and what is still down at the end is released there, last pressed first.
 */
export function balancePresses(actions: readonly MacroAction[], newId: NewId): { actions: MacroAction[]; mended: boolean } {
  const down = new Map<string, MacroAction>();
  const out: MacroAction[] = [];
  let mended = false;
  for (const action of actions) {
    const held = `${action.type}:${action.webCode}`;
    if (PRESSES[action.action]) {
      down.delete(held);
      down.set(held, action);
    } else if (RELEASES.has(action.action)) {
      if (!down.delete(held)) {
        mended = true;
        continue;
      }
    }
    out.push(action);
  }
  for (const press of [...down.values()].reverse()) {
    mended = true;
    const release: MacroAction = { id: newId(), type: press.type, webCode: press.webCode, action: PRESSES[press.action] };
    if (press.keyChar !== undefined) release.keyChar = press.keyChar;
    out.push(release);
  }
  return { actions: out, mended };
}

// Control characters, the marks that turn the direction of text, and halves of a character
// that lost their other half: a name box would show them wrongly or not at all.
const UNSHOWN_IN_NAMES = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

/** The name without the characters a name box cannot show as typed. */
export function cleanMacroName(name: string): string {
  return name.replace(UNSHOWN_IN_NAMES, '');
}

const SENDABLE_TYPES: readonly number[] = [MacroTypes.Cycle, MacroTypes.WhileHolding, MacroTypes.LoopUntilSameKey, MacroTypes.LoopUntilOtherKey];

/**
 * Reads the text of a chosen macro file against the current list. The new macro is active, takes
 * a name no macro holds (base, "base (1)", …) and keeps a valid repeat count.
 */
export function readMacroFile(text: string, list: readonly Macro[], newId: NewId): MacroImportResult {
  if (!jsonNestingWithin(text, maxMacroFileDepth)) return { ok: false, refusal: 'parse' };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, refusal: 'parse' };
  }
  if (!isRecord(parsed) || typeof parsed.name !== 'string' || typeof parsed.type !== 'number' || !Array.isArray(parsed.actions)) {
    return { ok: false, refusal: 'shape' };
  }
  const cleaned = cleanMacroName(parsed.name);
  const base = cleaned.trim() || 'macro';
  if (base.length > maxNameLength || !SENDABLE_TYPES.includes(parsed.type)) return { ok: false, refusal: 'shape' };
  if (parsed.cycle !== undefined && !isWhole(parsed.cycle, 1, maxMacroCycle)) return { ok: false, refusal: 'shape' };
  const read = readActions(parsed.actions, newId);
  if (!read) return { ok: false, refusal: 'shape' };
  const balanced = balancePresses(read, newId);
  // Delays alone play nothing.
  if (!balanced.actions.some((a) => a.type !== MacroActionTypes.Delay)) return { ok: false, refusal: 'empty' };
  const name = uniqueMacroName(base, (n) => list.some((m) => m.name === n));
  const macro: Macro = { name, type: parsed.type, actions: balanced.actions, active: true };
  if (parsed.cycle !== undefined) macro.cycle = parsed.cycle as number;
  if (!fitsDevice([...list, macro])) return { ok: false, refusal: 'tooLong' };
  const mended = balanced.mended || cleaned !== parsed.name;
  return mended ? { ok: true, macro, mended } : { ok: true, macro };
}
