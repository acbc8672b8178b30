// Which four-byte bindings a button can hold: the functions of the key catalogue, a keyboard key
// of the usage table with any modifier bits, and a macro slot of the mouse's image.
import { extraKeyGroups, keyCatalogue, parseHex } from './key-catalogue';
import { usageLabelMap } from './key-codes';

/** The slots of the mouse's macro image. */
const MACRO_SLOTS = 32;
/** The macro kinds a binding may name (repeat, while held, until the same key, until another key). */
const MACRO_KINDS: ReadonlySet<number> = new Set([0, 2, 3, 4]);

const bindingKey = (type: number, code1: number, code2: number, code3: number) => `${type}:${code1}:${code2}:${code3}`;

/** Every function of the catalogue, of every platform, by its four bytes. */
const CATALOGUE_BINDINGS: ReadonlySet<string> = new Set(
  [...keyCatalogue.universal, ...keyCatalogue.windows, ...keyCatalogue.mac, ...extraKeyGroups].flatMap((group) =>
    group.keycodes.map((e) => bindingKey(parseHex(e.type), parseHex(e.code1), parseHex(e.code2), parseHex(e.code3))),
  ),
);

const isByte = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 255;

/**
 * Whether a button may hold these four bytes: a catalogue function, a keyboard key (type 0x10)
 * whose usage is in the usage table with any modifier bits, or a macro binding (type 0x70) of a
 * slot the image has, any repeat count and a known macro kind. Everything else (the unset 0x00
 * and 0xFF included) is refused.
 */
export function isKnownKeyBinding(type: unknown, code1: unknown, code2: unknown, code3: unknown): boolean {
  if (!isByte(type) || !isByte(code1) || !isByte(code2) || !isByte(code3)) return false;
  if (type === 0x10) return code3 === 0 && usageLabelMap.has(code2);
  if (type === 0x70) return code1 < MACRO_SLOTS && MACRO_KINDS.has(code3);
  return CATALOGUE_BINDINGS.has(bindingKey(type, code1, code2, code3));
}
