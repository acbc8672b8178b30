// Report descriptors of the virtual mouse's HID interfaces, as a real R5 would give them on
// Linux (descriptors.json, shared with the host tests). A descriptor numbers all its reports or
// none, so the R5 is two interfaces of one physical device: the pointer and the vendor command
// collection with unnumbered 64-byte reports, and the firmware update channel whose reports
// carry id 11.
import type { CollectionInfo } from '../virtual-mouse/presets';
import table from './descriptors.json';

/** The bytes of one descriptor: each line's leading hex pairs, up to its description. */
export function descriptorBytes(lines: readonly string[]): number[] {
  return lines.flatMap((line) => (line.match(/^(?:[0-9a-f]{2} ?)+/i)?.[0] ?? '').trim().split(/\s+/).filter(Boolean).map((h) => parseInt(h, 16)));
}

export const R5_COMMAND_INTERFACE = descriptorBytes(table['r5-command']);
export const R5_UPDATE_INTERFACE = descriptorBytes(table['r5-update']);
export const FOREIGN_INTERFACE = descriptorBytes(table.foreign);

export interface InterfaceDescriptor {
  bytes: readonly number[];
  /** whether its reports carry an id byte on the wire */
  numbered: boolean;
}

const has = (collections: readonly CollectionInfo[], usagePage: number, usage: number) =>
  collections.some((c) => c.usagePage === usagePage && c.usage === usage);

/** The descriptor of a virtual device object, by the collections it carries. */
export function descriptorFor(collections: readonly CollectionInfo[]): InterfaceDescriptor {
  if (has(collections, 0xff06, 0x02) && collections.length === 1) return { bytes: R5_UPDATE_INTERFACE, numbered: true };
  if (has(collections, 0xff01, 0x10) && has(collections, 0x01, 0x02) && collections.length === 2) {
    return { bytes: R5_COMMAND_INTERFACE, numbered: false };
  }
  if (has(collections, 0xff00, 0x01) && has(collections, 0x01, 0x02) && collections.length === 2) {
    return { bytes: FOREIGN_INTERFACE, numbered: false };
  }
  const list = collections.map((c) => `0x${c.usagePage.toString(16)}/0x${c.usage.toString(16)}`).join(', ');
  throw new Error(`hid socket: no report descriptor for an interface with the collections ${list}`);
}
