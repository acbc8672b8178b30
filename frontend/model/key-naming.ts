// Display names of key records and captured key events.
import { getCodeLabel, getUsageLabel } from './key-codes';
import { listAllKeyEntries } from './key-catalogue';
import type { KeyEntry, TranslateFn } from './types';
import { KeyType } from '../device/types';

/** Modifier names of a keyboard record's modifier byte, left and right alike, each once: CTRL, WIN, ALT, SHIFT. */
export function modifierNames(bits: number): string[] {
  const names: string[] = [];
  if (bits & 0x11) names.push('CTRL');
  if (bits & 0x88) names.push('WIN');
  if (bits & 0x44) names.push('ALT');
  if (bits & 0x22) names.push('SHIFT');
  return names;
}

/** The label of a captured key event from its code and its key text. */
export function getKeyActionLabel(code: string, key?: string): string {
  if (typeof key === 'string' && key.length === 1) return key.toUpperCase();
  if (typeof key === 'string' && key.length === 2) return key;
  const label = getCodeLabel(code);
  if (label) return label;
  return key ?? '';
}

const sameCodes = (e: KeyEntry, type: number, c1: number, c2: number, c3: number) =>
  e.type === type && e.code1 === c1 && e.code2 === c2 && e.code3 === c3;

/** The display name of a key record read from the device; always a text. */
export function getKeyRecordName(
  entries: readonly KeyEntry[],
  type: number,
  code1: number,
  code2: number,
  code3: number,
  t: TranslateFn,
): string {
  const known = listAllKeyEntries(t).find((e) => sameCodes(e, type, code1, code2, code3));
  if (known) return known.name;
  if (type === KeyType.Keyboard) {
    const label = getUsageLabel(code2);
    const key = label || '0x' + code2.toString(16).toUpperCase();
    return [...modifierNames(code1), key].join('+');
  }
  if (type === KeyType.Macro) return t('530_macro') + String(code1 + 1);
  const listed = entries.find((e) => sameCodes(e, type, code1, code2, code3));
  if (listed) return listed.lang ? t(listed.lang) : listed.name;
  return '';
}
