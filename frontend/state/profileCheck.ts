// Profiles read from outside the running program (the stored list, an imported file) are rebuilt
// from their known fields only, so an unknown member, a "__proto__" member or a value of the
// wrong kind never reaches the screens or the mouse. Both are also checked value by value
// against what the mouse can hold.
import { isPlainObject } from 'es-toolkit';
import type { KeyRecord, MouseConfig } from '../device/types';
import { isKnownKeyBinding } from '../model/key-bindings';
import type { DeviceDescriptor } from '../model/types';

/** The eighteen fields of a factory configuration record, in the record's order. */
export const FACTORY_CONFIG_FIELDS = [
  'report_rate',
  'dpi_index',
  'dpi_flag',
  'dpi_count',
  'dpi1_value',
  'dpi2_value',
  'dpi3_value',
  'dpi4_value',
  'dpi5_value',
  'dpi6_value',
  'scroll_flag',
  'lod_value',
  'sensor_flag',
  'key_respond',
  'sleep_light',
  'highspeed_mode',
  'wakeup_flag',
  'lighting_effect',
] as const satisfies ReadonlyArray<keyof MouseConfig>;

/** A profile as the checks build it (the shape of the profile store's `Profile`). */
export interface CheckedProfile {
  name: string;
  active: boolean;
  mouseKeys: KeyRecord[];
  defaultConfig: MouseConfig;
}

/** Longest profile name and key name a profile may carry (the name boxes allow 20). */
export const MAX_PROFILE_TEXT = 256;
/** Longest translation key of a key record. */
const MAX_LANG_TEXT = 64;
/** The buttons of a profile. */
const KEY_COUNT = 6;

type Fields = Record<string, unknown>;

const asFields = (value: unknown): Fields | undefined => (isPlainObject(value) ? (value as Fields) : undefined);
const isInt = (v: unknown): v is number => typeof v === 'number' && Number.isSafeInteger(v);
const inRange = (v: number, lo: number, hi: number) => v >= lo && v <= hi;
const textOf = (v: unknown, max: number): string | undefined =>
  v === undefined ? '' : typeof v === 'string' && v.length <= max ? v : undefined;

/** A key record of its eight fields: integer position and codes, texts where texts go. */
export function readKeyRecord(value: unknown): KeyRecord | undefined {
  const k = asFields(value);
  if (!k) return undefined;
  const { index, keyValue, type, code1, code2, code3 } = k;
  if (![index, keyValue, type, code1, code2, code3].every(isInt)) return undefined;
  const ints = [index, keyValue, type, code1, code2, code3] as number[];
  if (!inRange(ints[0], 0, 5) || !inRange(ints[1], 0, 5) || !ints.slice(2).every((c) => inRange(c, 0, 255))) return undefined;
  const keyName = textOf(k.keyName, MAX_PROFILE_TEXT);
  const lang = textOf(k.lang, MAX_LANG_TEXT);
  if (keyName === undefined || lang === undefined) return undefined;
  return { index: ints[0], keyValue: ints[1], keyName, lang, type: ints[2], code1: ints[3], code2: ints[4], code3: ints[5] };
}

/**
 * A configuration block of the eighteen fields every profile has (and `move_light_flag` when
 * present), each a whole number; a missing one would reach the mouse as 0.
 */
export function readConfig(value: unknown): MouseConfig | undefined {
  const c = asFields(value);
  if (!c) return undefined;
  const config: Record<string, number> = {};
  for (const field of FACTORY_CONFIG_FIELDS) {
    const v = c[field];
    if (!isInt(v)) return undefined;
    config[field] = v;
  }
  if (c.move_light_flag !== undefined) {
    if (!isInt(c.move_light_flag)) return undefined;
    config.move_light_flag = c.move_light_flag;
  }
  return config as unknown as MouseConfig;
}

/** A profile of its four fields with six key records and a configuration block, or undefined. */
export function readProfile(value: unknown): CheckedProfile | undefined {
  const p = asFields(value);
  if (!p) return undefined;
  const name = textOf(p.name, MAX_PROFILE_TEXT);
  if (name === undefined || !Array.isArray(p.mouseKeys) || p.mouseKeys.length !== KEY_COUNT) return undefined;
  const mouseKeys = p.mouseKeys.map(readKeyRecord);
  if (!mouseKeys.every((k): k is KeyRecord => !!k)) return undefined;
  const defaultConfig = readConfig(p.defaultConfig);
  if (!defaultConfig) return undefined;
  return { name, active: p.active === true, mouseKeys, defaultConfig };
}

/** Bits of the sensor options (line correction, ripple control, motion sync). */
const SENSOR_BITS = 0x01 | 0x10 | 0x20;

/** Each field's rule; DPI fields are checked against the descriptor apart. */
const CONFIG_RULES: Readonly<Record<string, (v: number) => boolean>> = {
  report_rate: (v) => inRange(v, 0, 3),
  lighting_effect: (v) => inRange(v, 0, 6),
  scroll_flag: (v) => inRange(v, 0, 1),
  lod_value: (v) => inRange(v, 1, 2),
  sensor_flag: (v) => inRange(v, 0, 255) && (v & ~SENSOR_BITS) === 0,
  highspeed_mode: (v) => inRange(v, 0, 1),
  wakeup_flag: (v) => inRange(v, 0, 1),
  move_light_flag: (v) => inRange(v, 0, 15),
  dpi_flag: (v) => inRange(v, 0, 255),
  key_respond: (v) => inRange(v, 0, 255),
  sleep_light: (v) => inRange(v, 0, 255),
};

const DPI_VALUE_FIELDS = ['dpi1_value', 'dpi2_value', 'dpi3_value', 'dpi4_value', 'dpi5_value', 'dpi6_value'] as const;

/** Every field of the block within what the mouse and the descriptor allow. */
export function configFits(config: MouseConfig, descriptor: DeviceDescriptor): boolean {
  const { min, max } = descriptor.dpiConfig;
  const levels = descriptor.dpi.length || KEY_COUNT;
  const fields = config as unknown as Record<string, number>;
  for (const [field, rule] of Object.entries(CONFIG_RULES)) {
    if (fields[field] !== undefined && !rule(fields[field])) return false;
  }
  if (!inRange(config.dpi_count, 1, levels) || !inRange(config.dpi_index, 0, config.dpi_count - 1)) return false;
  return DPI_VALUE_FIELDS.every((field) => inRange(config[field], min, max));
}

/**
 * The keys of a file's profile fit the mouse: each at its own position, on the physical button
 * of that position, with a binding the code tables hold, and the left button left as it is.
 */
export function keysFit(keys: readonly KeyRecord[], descriptor: DeviceDescriptor): boolean {
  const defaults = descriptor.DefaultProfile.mouseKeys;
  const left = defaults[0];
  if (keys[0].type !== left.type || keys[0].code1 !== left.code1 || keys[0].code2 !== left.code2 || keys[0].code3 !== left.code3) return false;
  return keys.every(
    (k, i) => k.index === i && k.keyValue === (defaults[i]?.keyValue ?? i) && isKnownKeyBinding(k.type, k.code1, k.code2, k.code3),
  );
}

/** A profile of a file fits the mouse: keys and configuration within their tables. */
export function profileFits(profile: CheckedProfile, descriptor: DeviceDescriptor): boolean {
  return keysFit(profile.mouseKeys, descriptor) && configFits(profile.defaultConfig, descriptor);
}

/**
 * The one check of a profile read from outside the running program, stored or imported: rebuilt
 * from its known fields, then every key and configuration value within what the mouse holds.
 */
export function readFittingProfile(value: unknown, descriptor: DeviceDescriptor): CheckedProfile | undefined {
  const profile = readProfile(value);
  return profile && profileFits(profile, descriptor) ? profile : undefined;
}

/**
 * Whether the JSON text nests arrays and objects no deeper than `maxDepth`; read before
 * parsing, so a hostile depth never reaches the parser or the copies made after it.
 */
export function jsonNestingWithin(text: string, maxDepth: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++; // backslash: the next character is escaped
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > maxDepth) return false;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return true;
}
