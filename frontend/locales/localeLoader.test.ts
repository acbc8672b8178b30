import { describe, expect, it, vi } from 'vitest';
import { createLocaleLoader, localeFileFor, localeImporters, localeLoader, loadLocaleFile } from './localeLoader';

describe('localeLoader', () => {
  it('maps exactly the ten table files', () => {
    expect(Object.keys(localeImporters).sort()).toEqual(
      ['de_DE', 'en_US', 'es_ES', 'fr_FR', 'ja_JP', 'ko_KR', 'pl_PL', 'pt_BR', 'ru_RU', 'zh_CN'].map((c) => `./${c}.json`),
    );
  });

  it.each(['./xx_XX.json', 'es_ES.json', './es_ES', '__proto__', 'constructor'])(
    'rejects %j like a missing module',
    async (name) => {
      await expect(localeLoader(name)).rejects.toMatchObject({
        message: `Cannot find module '${name}'`,
        code: 'MODULE_NOT_FOUND',
      });
    },
  );

  it('fetches a file once for concurrent and later requests, and yields the same table', async () => {
    const importer = vi.fn(async () => ({ a: 'b' }));
    const load = createLocaleLoader({ './es_ES.json': importer });
    const [first, second] = await Promise.all([load('./es_ES.json'), load('./es_ES.json')]);
    expect(await load('./es_ES.json')).toBe(first);
    expect(second).toBe(first);
    expect(importer).toHaveBeenCalledTimes(1);
  });
});

describe('loadLocaleFile', () => {
  it.each([
    ['es_ES', './es_ES.json'],
    ['dev', './es_ES.json'],
    ['de_DE', './es_ES.json'],
    ['zh', './es_ES.json'],
    ['', './es_ES.json'],
    ['en_US', './en_US.json'],
    ['en-GB', './en_US.json'],
  ])('%j reads %s', (code, file) => {
    expect(localeFileFor(code)).toBe(file);
  });

  it('gives every namespace of a language the same table', async () => {
    const plain = await loadLocaleFile('en_US', 'translation');
    expect(await loadLocaleFile('en_US', 'common')).toBe(plain);
    expect(plain.loading).toBe('Loading...');
  });
});
