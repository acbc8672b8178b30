// The check of an imported macro file. The file is outside input: its shape and every value
// are checked and rebuilt field by field, and anything the editors could not have made is
// refused as a whole, so a refused file changes nothing.
import { parseMouseMove } from '../device/macro-image';
import { MacroActionTypes, MacroTypes, type Macro, type MacroAction } from '../device/types';
import { codeToUsage } from '../model/key-codes';
import { fitsDevice, maxMacroCycle, maxMacroDelay, maxMacros, maxNameLength, splitMove, uniqueMacroName, type NewId } from './macro-logic';

/** Largest file the import reads, in bytes. */
export const maxMacroFileBytes = 1 << 20;
/** Most actions an imported macro may hold after long movements are cut into steps. */
export const maxImportActions = 2048;
const maxCodeLength = 32;

export type MacroImportRefusal =
  /** the name does not end in ".json" or the file is too big */
  | 'fileType'
  /** the list already holds the most macros */
  | 'full'
  /** the text is not JSON */
  | 'parse'
  /** the JSON is not a macro this program could have written */
  | 'shape'
  /** the macro would not fit the mouse's macro memory */
  | 'tooLong';

export type MacroImportResult = { ok: true; macro: Macro } | { ok: false; refusal: MacroImportRefusal };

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
    if (!shortText(code) || !Object.hasOwn(codeToUsage, code)) return undefined;
    if (raw.keyChar !== undefined && !shortText(raw.keyChar)) return undefined;
    out.webCode = code;
    if (raw.keyChar !== undefined) out.keyChar = raw.keyChar as string;
  } else if (type === MacroActionTypes.MouseButton) {
    const button = String(code);
    if (!['', '0', '1', '2', '3', '4'].includes(button)) return undefined;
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

const SENDABLE_TYPES: readonly number[] = [MacroTypes.Cycle, MacroTypes.WhileHolding, MacroTypes.LoopUntilSameKey, MacroTypes.LoopUntilOtherKey];

/**
 * Reads the text of a chosen macro file against the current list. The new macro is active, takes
 * a name no macro holds (base, "base (1)", …) and keeps a valid repeat count.
 */
export function readMacroFile(text: string, list: readonly Macro[], newId: NewId): MacroImportResult {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, refusal: 'parse' };
  }
  if (!isRecord(parsed) || typeof parsed.name !== 'string' || typeof parsed.type !== 'number' || !Array.isArray(parsed.actions)) {
    return { ok: false, refusal: 'shape' };
  }
  const base = parsed.name.trim() || 'macro';
  if (base.length > maxNameLength || !SENDABLE_TYPES.includes(parsed.type)) return { ok: false, refusal: 'shape' };
  if (parsed.cycle !== undefined && !isWhole(parsed.cycle, 1, maxMacroCycle)) return { ok: false, refusal: 'shape' };
  const actions = readActions(parsed.actions, newId);
  if (!actions) return { ok: false, refusal: 'shape' };
  const name = uniqueMacroName(base, (n) => list.some((m) => m.name === n));
  const macro: Macro = { name, type: parsed.type, actions, active: true };
  if (parsed.cycle !== undefined) macro.cycle = parsed.cycle as number;
  if (!fitsDevice([...list, macro])) return { ok: false, refusal: 'tooLong' };
  return { ok: true, macro };
}
