import i18next, { type i18n as I18n } from 'i18next';
import resourcesToBackend from 'i18next-resources-to-backend';
import { initReactI18next } from 'react-i18next';
import { DEFAULT_LANGUAGE } from '../state/languages';
import { loadLocaleFile, type LocaleTable } from './localeLoader';

/** The load function the library's back end calls: language code and namespace to table. */
export type LoadLocale = (code: string, namespace: string) => Promise<LocaleTable>;

/**
 * Makes and initialises a translation instance over a load function, bound to
 * React. It starts without a language, so only the fallback table (es_ES) is
 * loaded until the first hook applies one. A lookup tries the current
 * language's table, then es_ES, then shows the key itself. Keys are flat and
 * user text (profile and macro names) is looked up verbatim: no key or
 * namespace separators, and no escaping since React escapes on render.
 */
export function createI18n(load: LoadLocale): { instance: I18n; ready: Promise<unknown> } {
  const instance = i18next.createInstance();
  const ready = instance
    .use(initReactI18next)
    .use(resourcesToBackend(load))
    .init({
      fallbackLng: DEFAULT_LANGUAGE,
      load: 'currentOnly',
      keySeparator: false,
      nsSeparator: false,
      interpolation: { escapeValue: false },
      // Screens read the hook's readiness instead of suspending while a table loads.
      react: { useSuspense: false },
    });
  return { instance, ready };
}

const created = createI18n(loadLocaleFile);

/** The page's one translation instance, set up when this module is first imported. */
export const i18n: I18n = created.instance;

/** Settles when the instance is initialised and the fallback table has been asked for. */
export const i18nReady: Promise<unknown> = created.ready;

export default i18n;
