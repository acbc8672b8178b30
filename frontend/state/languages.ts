/** One language the user can choose. */
export interface LanguageEntry {
  /** Language code: the form stored everywhere and sent to the host. */
  code: string;
  /** The language's own name, shown in the language menu. */
  label: string;
  /** Value for the page's document language attribute. */
  htmlLang: string;
  /** Name of the translation file, without ".json". */
  fileName: string;
  /** Other forms of the code that stand for this language. */
  aliases: string[];
}

/** The selectable languages, in menu order. */
export const LANGUAGES: readonly LanguageEntry[] = [
  { code: 'es_ES', label: 'Español', htmlLang: 'es', fileName: 'es_ES', aliases: ['es', 'es_ES'] },
  { code: 'en_US', label: 'English', htmlLang: 'en', fileName: 'en_US', aliases: ['en', 'en-US'] },
];

export const DEFAULT_LANGUAGE = 'es_ES';

/** Every code and alias, exactly as written, to its entry's code. */
export const languageCodeByAlias: ReadonlyMap<string, string> = new Map(
  LANGUAGES.flatMap((entry) => [
    [entry.code, entry.code] as const,
    ...entry.aliases.map((alias) => [alias, entry.code] as const),
  ]),
);

/** The part of a tag before the first "-" or "_", in lower case. */
function primarySubtag(tag: string): string {
  return tag.split(/[-_]/, 1)[0].toLowerCase();
}

/**
 * Reduces any language tag to a code of LANGUAGES: exact codes and aliases
 * first, then the primary subtag (so every Spanish or English variant maps to
 * its entry), and DEFAULT_LANGUAGE for anything else, empty input included.
 */
export function normalizeLanguage(text: string | null | undefined): string {
  if (!text) return DEFAULT_LANGUAGE;
  const exact = languageCodeByAlias.get(text);
  if (exact) return exact;
  const primary = primarySubtag(text);
  if (primary) {
    const match = LANGUAGES.find(
      (entry) =>
        primarySubtag(entry.code) === primary ||
        entry.aliases.some((alias) => primarySubtag(alias) === primary),
    );
    if (match) return match.code;
  }
  return DEFAULT_LANGUAGE;
}

/** The htmlLang of the entry with exactly this code; "en" for any other code. */
export function htmlLangOf(code: string): string {
  return LANGUAGES.find((entry) => entry.code === code)?.htmlLang ?? 'en';
}
