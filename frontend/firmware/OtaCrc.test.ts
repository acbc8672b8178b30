import { describe, expect, it } from 'vitest';
import { formatFileSize } from './formatFileSize';
import { OtaCrc } from './OtaCrc';

const ascii = (s: string) => Array.from(s, (c) => c.charCodeAt(0));
const after256 = (tail: number[], fill = 0) => [...new Array(256).fill(fill), ...tail];

describe('OtaCrc', () => {
  it('holds the reflected CRC-32 table', () => {
    expect([0, 1, 128, 255].map((k) => OtaCrc.crc_table[k])).toEqual([0x00000000, 0x77073096, 0xedb88320, 0x2d02ef8d]);
  });

  it.each([
    ['"abcde" (the signed division matters)', ascii('abcde'), 0x7cf0272a],
    ['one byte 0x01', [0x01], 0x77073096],
    ['nothing', [], 0],
  ])('crc32CalByByte from 0 over %s', (_name, bytes, crc) => {
    expect(OtaCrc.crc32CalByByte(0, bytes, 0, bytes.length)).toBe(crc);
  });

  it('differs from an unsigned shift once the register goes negative', () => {
    const unsigned = (bytes: number[]) =>
      bytes.reduce((c, b) => (((c << 8) ^ OtaCrc.crc_table[((c >>> 8) ^ b) & 0xff]) >>> 0), 0);
    expect(unsigned(ascii('abcde'))).not.toBe(0x7cf0272a);
  });

  it.each([
    ['256 bytes and "abc"', after256(ascii('abc')), 0x137d989b],
    ['the first 256 bytes are not covered', after256(ascii('abc'), 0xff), 0x137d989b],
    ['exactly 256 bytes', after256([]), 0],
    ['100 bytes', new Array(100).fill(7), 0],
    ['nothing', [], 0],
  ])('app_otas_crc_cal: %s', (_name, image, crc) => {
    expect(OtaCrc.app_otas_crc_cal(image, image.length)).toBe(crc);
  });

  it('gives the same value in 256-byte pieces as in one pass', () => {
    const image = Array.from({ length: 1000 }, (_, i) => (i * 37 + 11) & 0xff);
    expect(OtaCrc.app_otas_crc_cal(image, image.length)).toBe(OtaCrc.crc32CalByByte(0, image, 256, 744));
    expect(OtaCrc.app_otas_crc_cal_all(image)).toBe(OtaCrc.crc32CalByByte(0, image, 0, 1000));
  });
});

describe('formatFileSize', () => {
  it.each([
    [0, '0 Bytes'],
    [1, '1 Bytes'],
    [1000, '1000 Bytes'],
    [1024, '1 KB'],
    [28530, '27.86 KB'],
    [409600, '400 KB'],
    [409601, '400 KB'],
    [1536 * 1024, '1.5 MB'],
    [5 * 1024 ** 3, '5 GB'],
    [3 * 1024 ** 4, '3 TB'],
    [2 * 1024 ** 6, '2048 PB'],
    [0.5, '0.5 Bytes'],
  ])('%d bytes -> %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});
