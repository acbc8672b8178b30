import { describe, expect, it, vi } from 'vitest';
import { createI18n } from './i18n';
import { createLoadLocaleFile, createLocaleLoader, localeImporters, type LocaleTable } from './localeLoader';

/** A translation instance over the real table files, recording every file fetch. */
function setUp(overrides: Record<string, () => Promise<LocaleTable>> = {}) {
  const fetched: string[] = [];
  const importers = Object.fromEntries(
    Object.entries({ ...localeImporters, ...overrides }).map(([name, importer]) => [
      name,
      () => {
        fetched.push(name);
        return importer();
      },
    ]),
  );
  const { instance, ready } = createI18n(createLoadLocaleFile(createLocaleLoader(importers)));
  return { instance, ready, fetched };
}

describe('translation instance', () => {
  it('gives es_ES texts before any language is applied', async () => {
    const { instance, ready, fetched } = setUp();
    await ready;
    expect(instance.t('51_set')).toBe('Configuración de botones');
    expect(fetched).toEqual(['./es_ES.json']);
  });

  it('shows the scanning text "loading" in both selectable languages', async () => {
    const { instance, ready } = setUp();
    await ready;
    await instance.changeLanguage('es_ES');
    expect(instance.t('loading')).toBe('Cargando...');
    await instance.changeLanguage('en_US');
    expect(instance.t('loading')).toBe('Loading...');
  });

  it('falls back from en_US to Spanish, then to the key itself', async () => {
    const { instance, ready } = setUp();
    await ready;
    await instance.changeLanguage('en_US');
    expect(instance.t('mouseSleep')).toBe('El mouse ha entrado en modo de suspensión');
    expect(instance.t('noSuchKey')).toBe('noSuchKey');
  });

  it('fills placeholders with no singular form', async () => {
    const { instance, ready } = setUp();
    await ready;
    await instance.changeLanguage('en_US');
    expect(instance.t('findDevice', { count: 1 })).toBe('Found 1 devices');
    expect(instance.t('findDevice', { count: 0 })).toBe('Found 0 devices');
    await instance.changeLanguage('es_ES');
    expect(instance.t('findDevice', { count: 1 })).toBe('Se encontraron 1 dispositivos');
  });

  it('looks keys and user text up whole: no key path, namespace or escaping', async () => {
    const { instance, ready } = setUp();
    await ready;
    await instance.changeLanguage('en_US');
    expect(instance.t('2.4GConnect')).toBe(instance.getResource('en_US', 'translation', '2.4GConnect'));
    expect(instance.t('2.4GConnect')).not.toBe('2.4GConnect');
    for (const name of ['common:51_set', 'a.b', 'Mi <perfil> & "1"', 'x{{count}}']) {
      expect(instance.t(name)).toBe(name);
    }
  });

  it.each(['de', 'fr', 'zh', 'zh-CN', 'de_DE'])('gives es_ES texts for %s and never fetches its own table', async (code) => {
    const { instance, ready, fetched } = setUp();
    await ready;
    await instance.changeLanguage(code);
    expect(instance.t('51_set')).toBe('Configuración de botones');
    expect(fetched).toEqual(['./es_ES.json']);
  });

  it('fetches each table once across switches and namespaces', async () => {
    const { instance, ready, fetched } = setUp();
    await ready;
    await instance.loadNamespaces('common');
    for (const code of ['en_US', 'es_ES', 'en_US', 'en-GB', 'es_ES']) await instance.changeLanguage(code);
    await instance.loadNamespaces('common');
    expect(instance.t('51_set', { ns: 'common', lng: 'en_US' })).toBe('Button Settings');
    expect(fetched.sort()).toEqual(['./en_US.json', './es_ES.json']);
  });

  it('keeps working when a table cannot be fetched, without fetching it again', async () => {
    const broken = vi.fn(() => Promise.reject(new Error('offline')));
    const { instance, ready } = setUp({ './en_US.json': broken });
    await ready;
    await instance.changeLanguage('en_US');
    await instance.changeLanguage('es_ES');
    await instance.changeLanguage('en_US');
    expect(instance.t('51_set')).toBe('Configuración de botones');
    expect(instance.t('noSuchKey')).toBe('noSuchKey');
    expect(broken).toHaveBeenCalledTimes(1);
  });
});
