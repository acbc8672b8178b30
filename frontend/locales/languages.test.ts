import { describe, expect, it } from 'vitest';
import { htmlLangOf, normalizeLanguage } from '../state/languages';

describe('normalizeLanguage', () => {
  it.each([
    [undefined, 'es_ES'],
    [null, 'es_ES'],
    ['', 'es_ES'],
    ['es', 'es_ES'],
    ['es_ES', 'es_ES'],
    ['es-MX', 'es_ES'],
    ['ES', 'es_ES'],
    ['zh-CN', 'es_ES'],
    ['zh_CN', 'es_ES'],
    ['de_DE', 'es_ES'],
    ['dev', 'es_ES'],
    ['-', 'es_ES'],
    ['en', 'en_US'],
    ['en-US', 'en_US'],
    ['en_US', 'en_US'],
    ['en-GB', 'en_US'],
    ['EN', 'en_US'],
    ['en_us', 'en_US'],
  ])('%s gives %s', (text, code) => {
    expect(normalizeLanguage(text)).toBe(code);
  });
});

describe('htmlLangOf', () => {
  it.each([
    ['es_ES', 'es'],
    ['en_US', 'en'],
    ['es', 'en'],
    ['de_DE', 'en'],
  ])('%s gives %s', (code, lang) => {
    expect(htmlLangOf(code)).toBe(lang);
  });
});
