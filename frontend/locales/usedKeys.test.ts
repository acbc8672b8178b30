// Every translation key the screens look up has a text in each table that can be loaded, so no
// screen ever shows a raw key. The other eight tables are never loaded (every language is reduced
// to one of the two), so a key they lack shows the Spanish fallback, never the key.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { HOME_BACKGROUNDS } from '../app/homeBackgrounds';
import { listAllKeyEntries } from '../model/key-catalogue';
import { LANGUAGES } from '../state/languages';

type Table = Record<string, string>;

const root = fileURLToPath(new URL('..', import.meta.url));
const CODES = ['es_ES', 'en_US', 'pt_BR', 'zh_CN', 'de_DE', 'fr_FR', 'ja_JP', 'ko_KR', 'pl_PL', 'ru_RU'];
const tables: Record<string, Table> = Object.fromEntries(
  CODES.map((code) => [code, JSON.parse(readFileSync(join(root, 'locales', `${code}.json`), 'utf8')) as Table]),
);
const LOADABLE = LANGUAGES.map((l) => l.code);
const anyTableHas = (key: string) => CODES.some((code) => key in tables[code]);

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

const QUOTED = /(['"])((?:(?!\1)[^\\\n])+)\1/g;
// A lookup: t('key'), text.current('key'), also with a condition choosing between literals.
const LOOKUP = /(?:\bt|\.current)\(([^()\n]*)\)/g;

/** Where each key is looked up or named: keys the calls look up, and literals that are some table's key. */
function usedKeys(): Map<string, string> {
  const where = new Map<string, string>();
  const note = (key: string, file: string) => where.has(key) || where.set(key, relative(root, file));
  for (const file of sourceFiles(root)) {
    const text = readFileSync(file, 'utf8');
    for (const call of text.matchAll(LOOKUP)) {
      const args = call[1];
      const first = /^\s*(['"])([^'"\n]+)\1\s*(,|$)/.exec(args);
      if (first) note(first[2], file);
      if (args.includes('?')) for (const m of args.matchAll(QUOTED)) note(m[2], file);
    }
    // Keys kept in tables of the screens (tabs, options, notices) are literals that name a key
    // (a bare number is a drawing's coordinate, not one of the older tables' numbered keys).
    for (const m of text.matchAll(QUOTED)) if (/[A-Za-z]/.test(m[2]) && anyTableHas(m[2])) note(m[2], file);
  }
  // Keys built at run time.
  for (const name of HOME_BACKGROUNDS) note(`bg_${name}`, 'app/homeBackgrounds.ts');
  listAllKeyEntries((key) => (note(key, 'model/key-catalogue.ts'), key));
  return where;
}

describe('keys the screens use', () => {
  const used = usedKeys();

  it('are found in the sources (the scan itself works)', () => {
    for (const key of ['loading', 'findDevice', 'importSuccess', 'saveChangesFail', 'bg_snow', 'lengthLimit', '102_left']) {
      expect(used.has(key), key).toBe(true);
    }
  });

  it.each(LOADABLE)('each has a text in %s', (code) => {
    const missing = [...used].filter(([key]) => !(key in tables[code])).map(([key, file]) => `${key} (${file})`);
    expect(missing).toEqual([]);
  });

  it('the eight tables that are never loaded fall back to a table that has each key', () => {
    expect(LOADABLE).toEqual(['es_ES', 'en_US']);
    const fallback = tables.es_ES;
    expect([...used.keys()].filter((key) => !(key in fallback))).toEqual([]);
  });
});
