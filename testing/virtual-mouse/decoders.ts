// Byte layouts of the mouse's frames, decoded with the mouse's own code (nothing from the front
// end), so a wrong encoder in the front end shows up as a wrong decoded value in a test.
// Offsets are payload offsets: byte 0 is the byte after the report id.
import type { ConfigBlock, KeySlot } from './state';

/** The configuration block as read from a 0x0F request or a 0x0E reply (read rules of the block). */
export interface DecodedConfig extends ConfigBlock {
  /** byte 11 again (the copy of the level count) */
  dpi_flag: number;
}

const byteAt = (p: ArrayLike<number>, i: number): number => (i < p.length ? p[i] & 0xff : 0);
const u16At = (p: ArrayLike<number>, i: number): number => byteAt(p, i) | (byteAt(p, i + 1) << 8);

/** Payload bytes 9..54 of a configuration frame as named fields. */
export function decodeConfig(payload: ArrayLike<number>): DecodedConfig {
  const b54 = byteAt(payload, 54);
  return {
    lighting_effect: byteAt(payload, 9),
    report_rate: byteAt(payload, 10) - 1,
    dpi_count: byteAt(payload, 11),
    dpi_flag: byteAt(payload, 11),
    dpi_index: byteAt(payload, 12) - 1,
    dpi1_value: u16At(payload, 13),
    dpi2_value: u16At(payload, 15),
    dpi3_value: u16At(payload, 17),
    dpi4_value: u16At(payload, 19),
    dpi5_value: u16At(payload, 21),
    dpi6_value: u16At(payload, 23),
    scroll_flag: byteAt(payload, 48),
    lod_value: byteAt(payload, 49),
    sensor_flag: byteAt(payload, 50),
    key_respond: byteAt(payload, 51),
    sleep_light: byteAt(payload, 52),
    highspeed_mode: byteAt(payload, 53),
    wakeup_flag: (b54 >> 4) & 0x0f,
    move_light_flag: b54 & 0x0f,
  };
}

/** Writes the block into payload bytes 9..54 (the layout the mouse answers 0x0E with). */
export function encodeConfigInto(payload: number[], c: ConfigBlock): void {
  const put16 = (i: number, v: number) => {
    payload[i] = v & 0xff;
    payload[i + 1] = (v >> 8) & 0xff;
  };
  payload[9] = c.lighting_effect & 0xff;
  payload[10] = (c.report_rate + 1) & 0xff;
  payload[11] = c.dpi_count & 0xff;
  payload[12] = (c.dpi_index + 1) & 0xff;
  [c.dpi1_value, c.dpi2_value, c.dpi3_value, c.dpi4_value, c.dpi5_value, c.dpi6_value]
    .forEach((v, k) => put16(13 + 2 * k, v));
  payload[48] = c.scroll_flag & 0xff;
  payload[49] = c.lod_value & 0xff;
  payload[50] = c.sensor_flag & 0xff;
  payload[51] = c.key_respond & 0xff;
  payload[52] = c.sleep_light & 0xff;
  payload[53] = c.highspeed_mode & 0xff;
  payload[54] = ((c.wakeup_flag & 0x0f) << 4) | (c.move_light_flag & 0x0f);
}

/** The button-table slots at payload bytes 8.. (11 in a 0x09 request, 6 in a 0x08 reply). */
export function decodeKeys(payload: ArrayLike<number>, count = 11): KeySlot[] {
  return Array.from({ length: count }, (_, i) => {
    const o = 8 + 4 * i;
    return [byteAt(payload, o), byteAt(payload, o + 1), byteAt(payload, o + 2), byteAt(payload, o + 3)];
  });
}

/** One record of a macro image. */
export type DecodedMacroRecord =
  | {
      /** 1 modifier key, 2 other key or pause, 3 mouse button */
      kind: 1 | 2 | 3;
      delay: number;
      press: boolean;
      last: boolean;
      /** the record's byte 3: modifier bit, HID usage (0 = pause) or button bit */
      code: number;
      /** kind 1: the modifier's HID usage (224 + bit position); else the code */
      usage: number;
    }
  | { kind: 6; delay: number; x: number; y: number; last: boolean };

export interface DecodedMacroImage {
  /** the 32 header entries */
  header: number[];
  /** one element per header entry up to the last non-zero one: null for an entry of 0 */
  macros: ({ records: DecodedMacroRecord[] } | null)[];
  /** what does not read as a well-formed image (empty when it is one) */
  errors: string[];
}

function decodeRecord(b: ArrayLike<number>, o: number): DecodedMacroRecord {
  const [b0, b1, b2, b3] = [b[o], b[o + 1], b[o + 2], b[o + 3]];
  const kind = b2 & 0x3f;
  const last = (b2 & 0x80) !== 0;
  if (kind === 6) {
    const x = b3 >> 4;
    const y = b3 & 0x0f;
    return {
      kind: 6,
      delay: b0 | ((b1 & 0x3f) << 8),
      x: b1 & 0x40 ? -x : x,
      y: b1 & 0x80 ? -y : y,
      last,
    };
  }
  const usage = kind === 1 && b3 !== 0 ? 224 + Math.log2(b3 & -b3) : b3;
  return { kind: kind as 1 | 2 | 3, delay: b0 | (b1 << 8), press: (b2 & 0x40) !== 0, last, code: b3, usage };
}

/** Reads a whole macro image: header, the fixed end record at 64, and each macro's records. */
export function decodeMacroImage(image: ArrayLike<number>): DecodedMacroImage {
  const errors: string[] = [];
  if (image.length < 68) return { header: [], macros: [], errors: [`image of ${image.length} bytes is shorter than 68`] };
  const header = Array.from({ length: 32 }, (_, n) => image[2 * n] | (image[2 * n + 1] << 8));
  if (image[64] !== 0 || image[65] !== 0 || image[66] !== 0x80 || image[67] !== 0) {
    errors.push('bytes 64..67 are not 00 00 80 00');
  }
  let used = 0;
  while (used < 32 && header.slice(used).some((e) => e !== 0)) used++;
  const macros = header.slice(0, used).map((entry, n) => {
    if (entry === 0) return null;
    if (entry === 64) return { records: [] };
    const records: DecodedMacroRecord[] = [];
    for (let o = entry; ; o += 4) {
      if (o + 4 > image.length || (o - 68) % 4 !== 0) {
        errors.push(`macro ${n}: records run past the image or are misaligned at ${o}`);
        break;
      }
      const r = decodeRecord(image, o);
      records.push(r);
      if (r.last) break;
    }
    return { records };
  });
  return { header, macros, errors };
}
