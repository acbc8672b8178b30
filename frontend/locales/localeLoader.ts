import { LANGUAGES, normalizeLanguage } from '../state/languages';

/** A flat translation table: translation key to text. */
export type LocaleTable = Readonly<Record<string, string>>;

/** Fetches one table file; each file becomes a chunk of its own. */
export type LocaleImporter = () => Promise<LocaleTable>;

/** Loads a table by file name ("./es_ES.json"). */
export type LocaleLoader = (fileName: string) => Promise<LocaleTable>;

/**
 * Builds a file-name-to-table loader over a map of importers. Each file is
 * fetched on its first request only: the pending or settled promise is kept
 * for the life of the page, so concurrent and later requests share it (a
 * failed fetch is not retried either). A name outside the map rejects like a
 * missing module, with code "MODULE_NOT_FOUND".
 */
export function createLocaleLoader(importers: Readonly<Record<string, LocaleImporter>>): LocaleLoader {
  const loads = new Map<string, Promise<LocaleTable>>();
  return (fileName) => {
    if (!Object.hasOwn(importers, fileName)) {
      const error = Object.assign(new Error(`Cannot find module '${fileName}'`), { code: 'MODULE_NOT_FOUND' });
      return Promise.reject(error);
    }
    let load = loads.get(fileName);
    if (!load) {
      load = importers[fileName]();
      loads.set(fileName, load);
    }
    return load;
  };
}

/** The importers of the ten table files, keyed "./<code>.json"; none is fetched until asked for. */
export const localeImporters: Readonly<Record<string, LocaleImporter>> = import.meta.glob<LocaleTable>(
  './*_*.json',
  { import: 'default' },
);

/** The page's one file table over the shipped table files. */
export const localeLoader: LocaleLoader = createLocaleLoader(localeImporters);

/** The file that serves a language code: one of the selectable tables, es_ES for anything unknown. */
export function localeFileFor(code: string): string {
  const normalized = normalizeLanguage(code);
  const entry = LANGUAGES.find((language) => language.code === normalized) ?? LANGUAGES[0];
  return `./${entry.fileName}.json`;
}

/**
 * Builds the load function handed to the translation library. The namespace
 * is ignored: every namespace of a language gets that language's table.
 */
export function createLoadLocaleFile(loader: LocaleLoader) {
  return (code: string, _namespace?: string): Promise<LocaleTable> => loader(localeFileFor(code));
}

/** The load function of the page's translation library. */
export const loadLocaleFile = createLoadLocaleFile(localeLoader);
