// Request frames, the button table and the configuration block in their device
// form. Offsets are payload offsets: payload byte n is element n + 1 of a
// request list (element 0 is the report id 0) and element n of a reply.
import { readU16LE, toUnsignedByte } from './bytes';
import { KeyType, type KeyRecord, type MouseConfig } from './types';

export const REQUEST_MARKER = 0x55;
export const REPLY_MARKER = 0xaa;
/** Elements of a whole request list: report id and 64 payload bytes. */
export const REQUEST_ELEMENTS = 65;

export const Command = {
  Version: 0x03,
  DongleVersion: 0x04,
  GetKeys: 0x08,
  SetKeys: 0x09,
  MacroChunk: 0x0d,
  GetConfig: 0x0e,
  SetConfig: 0x0f,
  MacroCommit: 0x10,
  LightMode: 0x21,
  Battery: 0x30,
  DeviceId: 0x52,
  Online: 0xed,
} as const;

/** Payload bytes 0-7 of each fixed request. */
export const REQUEST_HEADERS = {
  version: [0x55, 0x03, 0x01, 0, 0, 0, 0, 0],
  dongleVersion: [0x55, 0x04, 0x01, 0, 0, 0, 0, 0],
  getKeys: [0x55, 0x08, 0x01, 0x0b, 0x2c, 0, 0, 0],
  setKeys: [0x55, 0x09, 0x01, 0x22, 0x2c, 0, 0, 0],
  resetKeys: [0x55, 0x09, 0x01, 0x22, 0x20, 0, 0, 0],
  getConfig: [0x55, 0x0e, 0x01, 0x0b, 0x2e, 0, 0, 0],
  setConfig: [0x55, 0x0f, 0x01, 0x0a, 0x2f, 0x01, 0x01, 0x01],
  macroCommit: [0x55, 0x10, 0xa5, 0x22, 0, 0, 0, 0x05],
  lightMode: [0x55, 0x21, 0x01, 0, 0x03, 0, 0, 0],
  battery: [0x55, 0x30, 0x01, 0x0b, 0x2e, 0, 0, 0],
  deviceId: [0x55, 0x52, 0x01, 0, 0, 0, 0, 0],
  online: [0x55, 0xed, 0x01, 0, 0, 0, 0, 0],
} as const satisfies Record<string, readonly number[]>;

/** A 65-element request list (report id 0, then the header, then zeros). */
export function buildRequest(header: readonly number[]): number[] {
  const out = new Array<number>(REQUEST_ELEMENTS).fill(0);
  for (let i = 0; i < header.length; i++) out[1 + i] = header[i];
  return out;
}

/** Whether a reply is the device's answer to command: AA and the command byte. */
export function isReplyTo(reply: ArrayLike<number>, command: number): boolean {
  return reply.length >= 2 && reply[0] === REPLY_MARKER && reply[1] === command;
}

// ---------------------------------------------------------------- button table

const KEY_TABLE_FIRST_BYTE = 8;
/** Slots 0-5 as the factory sets them: left, right, middle, backward, forward, DPI. */
export const DEFAULT_KEY_SLOTS: readonly (readonly number[])[] = [
  [0x20, 0x01, 0, 0],
  [0x20, 0x02, 0, 0],
  [0x20, 0x04, 0, 0],
  [0x20, 0x08, 0, 0],
  [0x20, 0x10, 0, 0],
  [0x21, 0x55, 0, 0],
];
/** Slots 6-10, sent as they stand: wheel up, wheel down, two fixed functions, empty. */
export const FIXED_KEY_SLOTS: readonly (readonly number[])[] = [
  [0x21, 0x38, 0x01, 0],
  [0x21, 0x38, 0xff, 0],
  [0x21, 0xaa, 0, 0],
  [0x21, 0x61, 0, 0],
  [0, 0, 0, 0],
];

function writeSlot(request: number[], slot: number, bytes: readonly unknown[]): void {
  const first = 1 + KEY_TABLE_FIRST_BYTE + 4 * slot;
  for (let i = 0; i < 4; i++) request[first + i] = toUnsignedByte(bytes[i]);
}

/** A macro binding's repeat count on the wire: 0 (fire key) stays, anything else is held to 1..255. */
export function clampRepeatCount(count: unknown): number {
  if (typeof count !== 'number' || !Number.isFinite(count)) return 1;
  const n = Math.trunc(count);
  if (n === 0) return 0;
  return Math.min(255, Math.max(1, n));
}

/** The four device bytes of a key record. */
export function keyRecordBytes(key: Partial<KeyRecord>): number[] {
  const code2 = key.type === KeyType.Macro ? clampRepeatCount(key.code2) : key.code2;
  return [key.type, key.code1, code2, key.code3].map(toUnsignedByte);
}

/**
 * The button-table write (0x09). Slots 0-5 come from the list by place; a list
 * shorter than six keeps the factory binding in the missing slots, and records
 * after the sixth are ignored.
 */
export function encodeKeyTable(keys: readonly Partial<KeyRecord>[] | undefined): number[] {
  const request = buildRequest(keys ? REQUEST_HEADERS.setKeys : REQUEST_HEADERS.resetKeys);
  DEFAULT_KEY_SLOTS.forEach((bytes, slot) => writeSlot(request, slot, bytes));
  FIXED_KEY_SLOTS.forEach((bytes, i) => writeSlot(request, 6 + i, bytes));
  (keys ?? []).slice(0, 6).forEach((key, slot) => {
    if (key) writeSlot(request, slot, keyRecordBytes(key));
  });
  return request;
}

/** Six key records from a reply AA 08, else undefined. */
export function decodeKeyTable(reply: ArrayLike<number>): KeyRecord[] | undefined {
  if (!isReplyTo(reply, Command.GetKeys)) return undefined;
  const keys: KeyRecord[] = [];
  for (let i = 0; i < 6; i++) {
    const at = KEY_TABLE_FIRST_BYTE + 4 * i;
    keys.push({
      index: i,
      keyValue: i,
      keyName: '',
      lang: '',
      type: reply[at] ?? 0,
      code1: reply[at + 1] ?? 0,
      code2: reply[at + 2] ?? 0,
      code3: reply[at + 3] ?? 0,
    });
  }
  return keys;
}

// ---------------------------------------------------------------- configuration block

/** The single-byte fields that go out and come back unchanged, with their payload byte. */
const PLAIN_CONFIG_BYTES = [
  ['lighting_effect', 9],
  ['dpi_count', 11],
  ['scroll_flag', 48],
  ['lod_value', 49],
  ['sensor_flag', 50],
  ['key_respond', 51],
  ['sleep_light', 52],
  ['highspeed_mode', 53],
] as const satisfies readonly (readonly [keyof MouseConfig, number])[];

const DPI_FIELDS = ['dpi1_value', 'dpi2_value', 'dpi3_value', 'dpi4_value', 'dpi5_value', 'dpi6_value'] as const;
const DPI_FIRST_BYTE = 13;
const WAKEUP_BYTE = 54;

/** The configuration write (0x0F). An absent field, or one that is no number, goes out as 0. */
export function encodeConfig(config: Partial<MouseConfig>): number[] {
  const request = buildRequest(REQUEST_HEADERS.setConfig);
  const put = (payloadByte: number, value: unknown) => {
    request[1 + payloadByte] = toUnsignedByte(value);
  };
  put(8, 0);
  for (const [field, at] of PLAIN_CONFIG_BYTES) put(at, config[field]);
  // An absent index plus one is still no number, and so goes out as 0.
  put(10, (config.report_rate as number) + 1);
  put(12, (config.dpi_index as number) + 1);
  DPI_FIELDS.forEach((field, i) => {
    // Both bytes of a value that is no number go out as 0, never a coerced low byte alone.
    const value: unknown = config[field];
    const dpi = typeof value === 'number' ? value : undefined;
    put(DPI_FIRST_BYTE + 2 * i, dpi === undefined ? undefined : dpi & 0xff);
    put(DPI_FIRST_BYTE + 2 * i + 1, dpi === undefined ? undefined : dpi >> 8);
  });
  const wake = toUnsignedByte(config.wakeup_flag) << 4;
  const moveLight = toUnsignedByte(config.move_light_flag) & 0x0f;
  put(WAKEUP_BYTE, wake | moveLight);
  return request;
}

/** The configuration block from a reply AA 0E, else undefined. Bytes a short reply lacks read as 0. */
export function decodeConfig(reply: ArrayLike<number>): MouseConfig | undefined {
  if (!isReplyTo(reply, Command.GetConfig)) return undefined;
  const b = (i: number) => reply[i] ?? 0;
  const dpi = (i: number) => readU16LE([b(DPI_FIRST_BYTE + 2 * i), b(DPI_FIRST_BYTE + 2 * i + 1)]);
  return {
    report_rate: b(10) - 1,
    dpi_index: b(12) - 1,
    dpi_flag: b(11),
    dpi_count: b(11),
    dpi1_value: dpi(0),
    dpi2_value: dpi(1),
    dpi3_value: dpi(2),
    dpi4_value: dpi(3),
    dpi5_value: dpi(4),
    dpi6_value: dpi(5),
    scroll_flag: b(48),
    lod_value: b(49),
    sensor_flag: b(50),
    key_respond: b(51),
    sleep_light: b(52),
    wakeup_flag: (b(WAKEUP_BYTE) >> 4) & 0x0f,
    highspeed_mode: b(53),
    lighting_effect: b(9),
    move_light_flag: b(WAKEUP_BYTE) & 0x0f,
  };
}

/** The lighting-effect request (0x21): effect in payload byte 10. */
export function encodeLightMode(effect: number): number[] {
  const request = buildRequest(REQUEST_HEADERS.lightMode);
  request[1 + 10] = toUnsignedByte(effect);
  return request;
}

/** One-character texts of the list's integers 0..255; other elements are dropped. */
export function bytesToChars(list: ArrayLike<unknown>): string[] {
  const out: string[] = [];
  for (let i = 0; i < list.length; i++) {
    const v = list[i];
    if (typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= 255) out.push(String.fromCharCode(v));
  }
  return out;
}
