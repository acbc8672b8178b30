// The combination key: up to four modifiers and one primary key written as one keyboard-key
// record (modifier bits in code1, the key's HID usage in code2).
import { KeyType, type KeyRecord } from '../device/types';
import { usageLabels } from '../model';
import type { KeyFunction } from './keyAssign';

export interface Modifiers {
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  win: boolean;
}

export const NO_MODIFIERS: Readonly<Modifiers> = Object.freeze({ ctrl: false, shift: false, alt: false, win: false });
export const DEFAULT_PRIMARY_KEY = 'Z';

const BITS = { ctrl: 1, shift: 2, alt: 4, win: 8 } as const;

/** The left-hand modifier bits of the HID keyboard modifier byte. */
export function modifierBits(mods: Modifiers): number {
  return (mods.ctrl ? BITS.ctrl : 0) + (mods.shift ? BITS.shift : 0) + (mods.alt ? BITS.alt : 0) + (mods.win ? BITS.win : 0);
}

/** The toggles' labels, in the order Ctrl, Shift, Alt, Win. */
export function modifierLabels(mac: boolean): Record<keyof Modifiers, string> {
  return mac
    ? { ctrl: 'Control', shift: 'Shift', alt: 'Option', win: 'Command' }
    : { ctrl: 'Ctrl', shift: 'Shift', alt: 'Alt', win: 'Win' };
}

/** The preview: the switched-on modifiers in the order Win, Ctrl, Shift, Alt, then the key, joined by "+". */
export function combinationPreview(mods: Modifiers, key: string, mac: boolean): string {
  const labels = modifierLabels(mac);
  const parts = (['win', 'ctrl', 'shift', 'alt'] as const).filter((m) => mods[m]).map((m) => labels[m]);
  if (key) parts.push(key);
  return parts.join('+');
}

/** The HID usage of a primary key: the label row equal to the key in upper case, compared exactly. */
export function usageOfPrimaryKey(key: string): number | undefined {
  const upper = key.toUpperCase();
  return usageLabels.find((row) => row.key === upper)?.code;
}

/** The record's new function, or undefined when the key has no usage (such as "ENTER" or "TAB"). */
export function combinationFunction(mods: Modifiers, key: string, mac: boolean): KeyFunction | undefined {
  const usage = usageOfPrimaryKey(key);
  if (usage === undefined) return undefined;
  return { type: KeyType.Keyboard, code1: modifierBits(mods), code2: usage, code3: 0, keyName: combinationPreview(mods, key, mac) };
}

/** The tool's state for a button: its keyboard-key record's modifiers and key, else none and "Z". */
export function combinationOfRecord(record: KeyRecord | undefined): { mods: Modifiers; key: string } {
  if (!record || record.type !== KeyType.Keyboard) return { mods: { ...NO_MODIFIERS }, key: DEFAULT_PRIMARY_KEY };
  const bits = record.code1;
  const mods = { ctrl: !!(bits & BITS.ctrl), shift: !!(bits & BITS.shift), alt: !!(bits & BITS.alt), win: !!(bits & BITS.win) };
  return { mods, key: usageLabels.find((row) => row.code === record.code2)?.key ?? '' };
}

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta', 'OS']);

/** The primary key a key press gives, or undefined for a modifier key (which is ignored). */
export function primaryKeyOfPress(key: string): string | undefined {
  if (MODIFIER_KEYS.has(key)) return undefined;
  return key.toUpperCase();
}
