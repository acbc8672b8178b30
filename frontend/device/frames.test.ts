import { describe, expect, it } from 'vitest';
import { decodeConfig, decodeKeyTable, encodeConfig, encodeKeyTable, encodeLightMode, REQUEST_HEADERS, buildRequest } from './frames';
import { reply } from './fake-device.testkit';
import type { KeyRecord, MouseConfig } from './types';

/** Payload bytes of a request list (element 0 is the report id). */
const payload = (request: number[]) => request.slice(1);
const hex = (bytes: number[]) => bytes.map((b) => b.toString(16).padStart(2, '0')).join(' ');

const FACTORY: MouseConfig = {
  report_rate: 3, dpi_index: 1, dpi_flag: 6, dpi_count: 6,
  dpi1_value: 800, dpi2_value: 1600, dpi3_value: 2400, dpi4_value: 3200, dpi5_value: 5000, dpi6_value: 12000,
  scroll_flag: 0, lod_value: 1, sensor_flag: 0, key_respond: 8, sleep_light: 20, wakeup_flag: 1, highspeed_mode: 0, lighting_effect: 0,
};

describe('configuration block', () => {
  it('decodes a reply AA 0E field by field', () => {
    const config = decodeConfig(reply(0x0e, { 9: 5, 10: 4, 11: 6, 12: 2, 13: 0x20, 14: 0x03, 23: 0xc0, 24: 0x5d, 48: 1, 49: 2, 50: 0x31, 51: 8, 52: 20, 53: 1, 54: 0x12 }));
    expect(config).toMatchObject({
      lighting_effect: 5, report_rate: 3, dpi_index: 1, dpi_count: 6, dpi_flag: 6, dpi1_value: 800, dpi6_value: 24000,
      scroll_flag: 1, lod_value: 2, sensor_flag: 0x31, key_respond: 8, sleep_light: 20, highspeed_mode: 1,
      wakeup_flag: 1, move_light_flag: 2,
    });
  });

  it.each([
    ['empty', []],
    ['another command', reply(0x08)],
    ['not a reply', [0x55, 0x0e]],
  ])('gives nothing for %s', (_name, bytes) => {
    expect(decodeConfig(bytes)).toBeUndefined();
  });

  it('writes the factory block with its fixed header and offsets', () => {
    const p = payload(encodeConfig(FACTORY));
    expect(p).toHaveLength(64);
    expect(hex(p.slice(0, 13))).toBe('55 0f 01 0a 2f 01 01 01 00 00 04 06 02');
    expect(hex(p.slice(13, 25))).toBe('20 03 40 06 60 09 80 0c 88 13 e0 2e');
    expect(p.slice(25, 48).every((b) => b === 0)).toBe(true);
    expect(hex(p.slice(48, 55))).toBe('00 01 00 08 14 00 10');
    expect(p.slice(55).every((b) => b === 0)).toBe(true);
  });

  it.each([
    ['wake-up and move-light nibbles', { wakeup_flag: 1, move_light_flag: 2 }, 54, [0x12]],
    ['24000 DPI', { dpi1_value: 24000 }, 13, [0xc0, 0x5d]],
    ['absent fields as 0', {}, 9, [0, 0, 0, 0]],
    ['absent rate and index as 0, not 1', { dpi_count: 3 }, 10, [0, 3, 0]],
    ['values outside a byte modulo 256', { lighting_effect: 258, sleep_light: -1 }, 9, [2]],
    ['a DPI that is no number as 0 in both bytes', { dpi1_value: '800', dpi2_value: null }, 13, [0, 0, 0, 0]],
  ] as const)('writes %s', (_name, config, at, expected) => {
    expect(payload(encodeConfig(config as Partial<MouseConfig>)).slice(at, at + expected.length)).toEqual(expected);
  });

  it('round-trips through decode', () => {
    const p = payload(encodeConfig({ ...FACTORY, move_light_flag: 3 }));
    const asReply = [0xaa, 0x0e, ...p.slice(2)];
    expect(decodeConfig(asReply)).toEqual({ ...FACTORY, move_light_flag: 3 });
  });
});

const DEFAULT_TABLE = '20 01 00 00 20 02 00 00 20 04 00 00 20 08 00 00 20 10 00 00 21 55 00 00';
const FIXED_SLOTS = '21 38 01 00 21 38 ff 00 21 aa 00 00 21 61 00 00 00 00 00 00';
const key = (type: number, code1: number, code2 = 0, code3 = 0): KeyRecord => ({ index: 0, keyValue: 0, keyName: '', lang: '', type, code1, code2, code3 });

describe('button table', () => {
  it('reset sends the factory slots with byte 4 = 0x20', () => {
    const p = payload(encodeKeyTable(undefined));
    expect(hex(p.slice(0, 8))).toBe('55 09 01 22 20 00 00 00');
    expect(hex(p.slice(8, 32))).toBe(DEFAULT_TABLE);
    expect(hex(p.slice(32, 52))).toBe(FIXED_SLOTS);
    expect(p.slice(52).every((b) => b === 0)).toBe(true);
  });

  it('writes records by list place, a macro binding in place 2, fixed slots untouched', () => {
    const keys = [key(0x20, 1), key(0x20, 2), { ...key(0x70, 3, 5, 2), index: 5 }, key(0x20, 8), key(0x20, 0x10), key(0x21, 0x55), key(0x10, 1, 4)];
    const p = payload(encodeKeyTable(keys));
    expect(hex(p.slice(0, 8))).toBe('55 09 01 22 2c 00 00 00');
    expect(hex(p.slice(16, 20))).toBe('70 03 05 02');
    expect(hex(p.slice(32, 52))).toBe(FIXED_SLOTS);
  });

  it('keeps the factory binding in slots a short list does not reach', () => {
    const p = payload(encodeKeyTable([key(0x20, 1), key(0x10, 0, 4)]));
    expect(hex(p.slice(8, 16))).toBe('20 01 00 00 10 00 04 00');
    expect(hex(p.slice(16, 32))).toBe('20 04 00 00 20 08 00 00 20 10 00 00 21 55 00 00');
  });

  it.each([
    [0, 0], [1, 1], [255, 255], [300, 255], [-4, 1], [NaN, 1],
  ])('holds a macro repeat count %d to %d on the wire', (count, expected) => {
    expect(payload(encodeKeyTable([key(0x70, 0, count, 0)]))[10]).toBe(expected);
  });

  it('decodes six records from a reply AA 08', () => {
    const bytes = reply(0x08);
    [0x20, 0x01, 0, 0, 0x20, 0x02, 0, 0, 0x20, 0x04, 0, 0, 0x20, 0x08, 0, 0, 0x20, 0x10, 0, 0, 0x21, 0x55, 0, 0].forEach((b, i) => (bytes[8 + i] = b));
    const keys = decodeKeyTable(bytes)!;
    expect(keys.map((k) => [k.index, k.keyValue, k.keyName, k.lang, k.type, k.code1])).toEqual([
      [0, 0, '', '', 0x20, 1], [1, 1, '', '', 0x20, 2], [2, 2, '', '', 0x20, 4],
      [3, 3, '', '', 0x20, 8], [4, 4, '', '', 0x20, 0x10], [5, 5, '', '', 0x21, 0x55],
    ]);
    expect(decodeKeyTable(reply(0x0e))).toBeUndefined();
  });
});

describe('request headers', () => {
  it.each([
    ['version', '55 03 01 00 00 00 00 00'],
    ['dongleVersion', '55 04 01 00 00 00 00 00'],
    ['getKeys', '55 08 01 0b 2c 00 00 00'],
    ['getConfig', '55 0e 01 0b 2e 00 00 00'],
    ['battery', '55 30 01 0b 2e 00 00 00'],
    ['deviceId', '55 52 01 00 00 00 00 00'],
    ['online', '55 ed 01 00 00 00 00 00'],
  ] as const)('%s is a 65-element list starting %s', (name, bytes) => {
    const request = buildRequest(REQUEST_HEADERS[name]);
    expect(request).toHaveLength(65);
    expect(request[0]).toBe(0);
    expect(hex(payload(request).slice(0, 8))).toBe(bytes);
    expect(payload(request).slice(8).every((b) => b === 0)).toBe(true);
  });

  it('lighting puts the effect in byte 10 with bytes 8 and 9 zero', () => {
    expect(hex(payload(encodeLightMode(7)).slice(0, 12))).toBe('55 21 01 00 03 00 00 00 00 00 07 00');
  });
});
