// The packed device form of the macro list: a header of 32 offsets, four fixed
// bytes, then four-byte records, sent in pieces of 56 bytes and committed.
import { codeToUsage } from '../model/key-codes';
import { REQUEST_HEADERS } from './frames';
import { MacroActionTypes, type Macro, type MacroAction, type MacroImage } from './types';

export const MACRO_SLOTS = 32;
export const HEADER_BYTES = 64;
/** The fixed record after the header: delay 0, kind 0, last-record bit, code 0. */
export const TERMINATOR = [0x00, 0x00, 0x80, 0x00] as const;
/** Room of one bank in the device's macro memory. */
export const BANK_BYTES = 2048;
export const PIECE_BYTES = 56;
/** The most that delay merging puts into one record. */
export const MERGE_LIMIT_MS = 16000;
export const MAX_MOVE_DELAY_MS = 16383;
export const MAX_DELAY_MS = 65535;
export const DEFAULT_STEP_DELAY_MS = 10;

const KIND_MODIFIER = 1;
const KIND_KEY = 2;
const KIND_BUTTON = 3;
const MOVE_KIND = 0x46;
const PRESS_BIT = 0x40;
const LAST_BIT = 0x80;
const FIRST_MODIFIER_USAGE = 224;

/** A step of a macro as the device stores it, before packing. */
export type MacroRecord =
  | { kind: 'step'; code: number; action: string; delay: number }
  | { kind: 'move'; x: number; y: number; delay: number };

export class MacroImageError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'MacroImageError';
  }
}

/** The mouse did not answer a piece or the commit: the image is not known to be in force. */
export class MacroWriteError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'MacroWriteError';
  }
}

export interface ParseMouseMoveOptions {
  /** the trimmed text must begin with "{" */
  requireBracePrefix?: boolean;
}

function readAxis(text: string, axis: 'x' | 'y'): number | undefined {
  const match = new RegExp(axis + '\\s*:\\s*(-?\\d+)').exec(text);
  if (!match) return undefined;
  const n = Number(match[1]);
  return Number.isFinite(n) ? n : 0;
}

/** Reads "{x:-3,y:5}"-style movement text; undefined when either axis is missing. */
export function parseMouseMove(text: string, options: ParseMouseMoveOptions = {}): { signedX: number; signedY: number } | undefined {
  const trimmed = String(text ?? '').trim();
  if (options.requireBracePrefix && !trimmed.startsWith('{')) return undefined;
  const signedX = readAxis(trimmed, 'x');
  const signedY = readAxis(trimmed, 'y');
  if (signedX === undefined || signedY === undefined) return undefined;
  return { signedX, signedY };
}

function wholeOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : fallback;
}

function clamp(n: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, n));
}

// A Map, so a button text from an imported file such as "toString" finds nothing and plays the left button.
const BUTTON_BITS: ReadonlyMap<string, number> = new Map([['0', 0x01], ['1', 0x04], ['2', 0x02], ['3', 0x08], ['4', 0x10]]);

function addDelay(records: MacroRecord[], action: MacroAction): void {
  const d = wholeOr(action.delay, 0) || DEFAULT_STEP_DELAY_MS;
  const last = records[records.length - 1];
  if (last && last.kind === 'step' && last.delay + d <= MERGE_LIMIT_MS) last.delay += d;
  else records.push({ kind: 'step', code: 0, action: 'move', delay: d });
}

/** The records of one macro: key, button, pause and movement steps, delays merged into the step before them. */
export function buildMacroRecords(macro: Pick<Macro, 'actions'>): MacroRecord[] {
  const records: MacroRecord[] = [];
  // Stored macros are read back from local storage: a damaged list plays as empty, a damaged entry is skipped.
  const actions: unknown = macro?.actions;
  for (const action of Array.isArray(actions) ? (actions as Macro['actions']) : []) {
    if (!action || typeof action !== 'object') continue;
    switch (action.type) {
      case MacroActionTypes.Key:
        records.push({ kind: 'step', code: codeToUsage[action.webCode] ?? 0, action: action.action, delay: wholeOr(action.delay, 0) });
        break;
      case MacroActionTypes.MouseButton:
        records.push({ kind: 'step', code: BUTTON_BITS.get(String(action.webCode)) ?? 0x01, action: action.action, delay: wholeOr(action.delay, 0) });
        break;
      case MacroActionTypes.Delay:
        addDelay(records, action);
        break;
      case MacroActionTypes.MouseMove: {
        const move = parseMouseMove(action.webCode) ?? { signedX: 0, signedY: 0 };
        records.push({ kind: 'move', x: move.signedX, y: move.signedY, delay: wholeOr(action.delay, 0) || DEFAULT_STEP_DELAY_MS });
        break;
      }
      default:
        break;
    }
  }
  return records;
}

/** The four bytes of one record. */
export function encodeMacroRecord(record: MacroRecord, last: boolean): number[] {
  if (record.kind === 'move') {
    // The delay must never reach the two sign bits above it.
    const delay = clamp(record.delay, 1, MAX_MOVE_DELAY_MS);
    const sx = clamp(Math.abs(Math.trunc(record.x) || 0), 0, 15);
    const sy = clamp(Math.abs(Math.trunc(record.y) || 0), 0, 15);
    const byte1 = ((delay >> 8) & 0x3f) | (record.x < 0 ? 0x40 : 0) | (record.y < 0 ? 0x80 : 0);
    return [delay & 0xff, byte1, MOVE_KIND | (last ? LAST_BIT : 0), (sx << 4) | sy];
  }
  const delay = clamp(record.delay, 0, MAX_DELAY_MS) || 2;
  const isButton = record.action === 'mousedown' || record.action === 'mouseup';
  const kind = record.code >= FIRST_MODIFIER_USAGE ? KIND_MODIFIER : isButton ? KIND_BUTTON : KIND_KEY;
  const press = record.action === 'keydown' || record.action === 'mousedown' ? PRESS_BIT : 0;
  const code = kind === KIND_MODIFIER ? (1 << (record.code - FIRST_MODIFIER_USAGE)) & 0xff : record.code & 0xff;
  return [delay & 0xff, (delay >> 8) & 0xff, kind | press | (last ? LAST_BIT : 0), code];
}

/**
 * Packs the whole macro list. Refuses more than 32 macros or an image that
 * does not fit one bank: either would overwrite memory the header or the next
 * bank owns.
 */
export function encodeMacroImage(macros: readonly Pick<Macro, 'actions'>[]): MacroImage {
  if (macros.length > MACRO_SLOTS) {
    throw new MacroImageError(`Too many macros: ${macros.length} (the mouse holds at most ${MACRO_SLOTS})`);
  }
  const perMacro = macros.map((m) => buildMacroRecords(m));
  const total = perMacro.reduce((n, r) => n + r.length, 0);
  const size = HEADER_BYTES + TERMINATOR.length + 4 * total;
  if (size > BANK_BYTES) {
    throw new MacroImageError(`Macros too long: ${size} bytes (the mouse holds at most ${BANK_BYTES})`);
  }
  const image = new Uint8Array(size);
  image.set(TERMINATOR, HEADER_BYTES);
  let offset = HEADER_BYTES + TERMINATOR.length;
  perMacro.forEach((records, slot) => {
    const entry = records.length > 0 ? offset : HEADER_BYTES;
    image[2 * slot] = entry & 0xff;
    image[2 * slot + 1] = entry >> 8;
    records.forEach((record, i) => {
      image.set(encodeMacroRecord(record, i === records.length - 1), offset);
      offset += 4;
    });
  });
  return image;
}

/** The 8-bit sum of a chunk's payload from the length byte to its last image byte. */
export function pieceChecksum(piece: ArrayLike<number>, address: number): number {
  let sum = piece.length + (address & 0xff) + ((address >> 8) & 0xff) + 1;
  for (let i = 0; i < piece.length; i++) sum += piece[i];
  return sum & 0xff;
}

/** The chunk commands (0x0D, report id first) of an image, 56 image bytes each. */
export function macroPieces(image: MacroImage, bank = 0): number[][] {
  const commands: number[][] = [];
  for (let start = 0; start < image.length; start += PIECE_BYTES) {
    const piece = image.subarray(start, start + PIECE_BYTES);
    const address = BANK_BYTES * bank + start;
    commands.push([0, 0x55, 0x0d, 0x01, pieceChecksum(piece, address), piece.length, address & 0xff, (address >> 8) & 0xff, 0x01, ...piece]);
  }
  return commands;
}

/** The commit command (0x10), nine elements. */
export function macroCommitCommand(): number[] {
  return [0, ...REQUEST_HEADERS.macroCommit];
}
