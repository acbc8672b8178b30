// Pure rules of the macro editors: turning recorded input events into actions, the number
// boxes' readings and bounds, and the movement dialog's start values and result.
import { parseMouseMove } from '../device/macro-image';
import { MacroActionTypes, type MacroAction } from '../device/types';
import { hasUsage } from '../model/key-codes';
import { defaultMacroDelay, maxMacroCycle, maxMacroDelay, maxMoveOffset, moveText, type NewId } from './macro-logic';

/** One key or mouse-button event as the recorder sees it. */
export type RecordedEvent =
  | { kind: 'key'; down: boolean; code: string; key: string; repeat: boolean; timeStamp: number }
  | { kind: 'button'; down: boolean; button: number; timeStamp: number; onButtonElement: boolean };

export interface RecorderTiming {
  /** time stamp of the last taken event, or of the Record click */
  lastTime: number;
  /** the standard-delay tick and value as they stood when recording started */
  useDelay: boolean;
  delay: number;
}

/** Whether the recorder takes the event: no automatic repeats, no clicks on buttons or their icons. */
export function isRecordable(ev: RecordedEvent): boolean {
  return ev.kind === 'key' ? !ev.repeat : !ev.onButtonElement;
}

/**
 * The list after one taken event: a delay action first when the list holds actions (the
 * standard delay, or the real gap in whole ms bounded to 0..16000), then the key or button
 * action. Gives the new list and the new time of the last event. A key without a usage the
 * mouse can play is refused (`refused` set): the list and the time stay as they were, so the
 * next gap still counts from the last recorded event.
 */
export function recordEvent(
  actions: readonly MacroAction[],
  ev: RecordedEvent,
  timing: RecorderTiming,
  newId: NewId,
): { actions: MacroAction[]; lastTime: number; refused?: boolean } {
  const code = ev.kind === 'key' ? (ev.code === '' && ev.key === 'Shift' ? 'ShiftRight' : ev.code) : '';
  if (ev.kind === 'key' && !hasUsage(code)) return { actions: [...actions], lastTime: timing.lastTime, refused: true };
  const gap = timing.useDelay ? timing.delay : Math.min(maxMacroDelay, Math.max(0, Math.trunc(ev.timeStamp - timing.lastTime)));
  const out = [...actions];
  if (out.length > 0) out.push({ id: newId(), type: MacroActionTypes.Delay, webCode: '', action: '', delay: gap });
  if (ev.kind === 'key') {
    out.push({ id: newId(), type: MacroActionTypes.Key, webCode: code, keyChar: ev.key, action: ev.down ? 'keydown' : 'keyup' });
  } else {
    out.push({ id: newId(), type: MacroActionTypes.MouseButton, webCode: String(ev.button), action: ev.down ? 'mousedown' : 'mouseup' });
  }
  return { actions: out, lastTime: ev.timeStamp };
}

/** A new action for an insert request; a ready action passes as it comes. */
export function newInsertedAction(request: { type: 'mouse' | 'keyboard' | 'time' } | MacroAction, newId: NewId): MacroAction {
  if ('id' in request) return request;
  if (request.type === 'time') return { id: newId(), type: MacroActionTypes.Delay, webCode: '', action: 'time', delay: 0 };
  if (request.type === 'keyboard') return { id: newId(), type: MacroActionTypes.Key, webCode: '', action: 'keydown' };
  return { id: newId(), type: MacroActionTypes.MouseButton, webCode: '', action: 'mousedown' };
}

/** Turns a press into a release and back. */
export function flipDirection(action: string): string {
  return ({ keydown: 'keyup', keyup: 'keydown', mousedown: 'mouseup', mouseup: 'mousedown' } as Record<string, string>)[action] ?? action;
}

const bound = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

/** A delay cell's typing: a text that is no number gives 0, negatives 0, above 16000 gives 16000. */
export function delayCellValue(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 0 : bound(n, 0, maxMacroDelay);
}

/** A delay cell's confirmed value: 0 becomes the standard 50. */
export function confirmedDelay(value: number): number {
  return value || defaultMacroDelay;
}

/** The repeat-count box: a text that is no number gives 1, bounded to 1..255. */
export function cycleValue(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 1 : bound(n, 1, maxMacroCycle);
}

/** The standard-delay box: read as a number, bounded to 1..16000 (empty or no number gives 1). */
export function standardDelayValue(text: string): number {
  const n = Math.trunc(Number(text));
  return Number.isNaN(n) ? 1 : bound(n, 1, maxMacroDelay);
}

export interface MoveDialogValues {
  sizeX: string;
  sizeY: string;
  left: boolean;
  up: boolean;
  delay: string;
}

/** The dialog's values when it opens: an unreadable text gives 1, 1, right, down. */
export function moveDialogStart(webCode: string, initialDelay: number | undefined): MoveDialogValues {
  const d = typeof initialDelay === 'number' && !Number.isNaN(initialDelay) ? initialDelay : 10;
  const delay = String(bound(Math.trunc(d), 1, maxMacroDelay));
  const move = parseMouseMove(webCode, { requireBracePrefix: true });
  if (!move) return { sizeX: '1', sizeY: '1', left: false, up: false, delay };
  return {
    sizeX: String(bound(Math.abs(move.signedX), 0, maxMoveOffset)),
    sizeY: String(bound(Math.abs(move.signedY), 0, maxMoveOffset)),
    left: move.signedX < 0,
    up: move.signedY < 0,
    delay,
  };
}

/** Typing in a number box keeps only the digits: nothing left empties it, else the bounded number. */
export function digitsBounded(text: string, lo: number, hi: number): string {
  const digits = text.replace(/\D/g, '');
  return digits === '' ? '' : String(bound(parseInt(digits, 10), lo, hi));
}

/** The confirmed movement: sizes bounded to 0..15 and signed by direction, the delay to 1..16000. */
export function moveDialogResult(v: MoveDialogValues): { webCode: string; delay: number } {
  const size = (text: string) => bound(parseInt(text, 10) || 0, 0, maxMoveOffset);
  const delayNumber = parseInt(v.delay, 10);
  const delay = bound(Number.isNaN(delayNumber) ? 10 : delayNumber, 1, maxMacroDelay);
  const x = v.left ? -size(v.sizeX) : size(v.sizeX);
  const y = v.up ? -size(v.sizeY) : size(v.sizeY);
  return { webCode: moveText(x, y), delay };
}
