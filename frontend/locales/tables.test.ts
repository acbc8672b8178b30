import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

type Table = Record<string, unknown>;

const read = (code: string): Table =>
  JSON.parse(readFileSync(new URL(`./${code}.json`, import.meta.url), 'utf8')) as Table;

const NEWER_TABLES = ['pt_BR', 'zh_CN'];
const OLDER_TABLES = ['de_DE', 'fr_FR', 'ja_JP', 'ko_KR', 'pl_PL', 'ru_RU'];
const ALL = ['es_ES', 'en_US', ...NEWER_TABLES, ...OLDER_TABLES];
const tables = Object.fromEntries(ALL.map((code) => [code, read(code)]));
const keysOf = (code: string) => Object.keys(tables[code]);

// Keys only the Spanish table has, in the order that closes its file.
const ES_ONLY = [
  'driverDisconnected', 'mouseSleep', 'mouseSleepTip', 'needWired', 'needWiredTip', 'needWiredTip2',
  'need24G', 'need24GTip', 'backToHome', 'batchOp', 'exitBatch', 'exportSelected', 'myCreated',
  'sureDeleteSelected',
];
// Keys only the older tables have.
const OLDER_ONLY = [
  '52', '53', '60', '91', '510', '511', '512', '513', '514', '521', '525', '526', '531', '532', '533',
  '534', '535', '536', '537', '538', '616', '617', '618', '650', '651', 'comingSoon',
];

const newer = keysOf('pt_BR');
const sameSet = (a: string[], b: string[]) => expect(new Set(a)).toEqual(new Set(b));

describe('key sets', () => {
  it('newer tables share one set of 424 keys; en_US adds "loading" right after "confirm"', () => {
    expect(newer).toHaveLength(424);
    sameSet(keysOf('zh_CN'), newer);
    const en = keysOf('en_US');
    expect(en).toHaveLength(425);
    sameSet(en, [...newer, 'loading']);
    expect(en.indexOf('loading')).toBe(en.indexOf('confirm') + 1);
  });

  it('es_ES holds the keys of en_US in their order, closed by its 14 own keys', () => {
    const es = keysOf('es_ES');
    expect(es).toHaveLength(439);
    expect(es.slice(-ES_ONLY.length)).toEqual(ES_ONLY);
    expect(es.slice(0, -ES_ONLY.length)).toEqual(keysOf('en_US'));
  });

  it('older tables hold the 254 shared keys and their 26 own keys', () => {
    const shared = newer.filter((key) => keysOf('de_DE').includes(key));
    expect(shared).toHaveLength(254);
    expect(OLDER_ONLY.filter((key) => newer.includes(key) || ES_ONLY.includes(key))).toEqual([]);
    for (const code of OLDER_TABLES) {
      expect(keysOf(code), code).toHaveLength(280);
      sameSet(keysOf(code), [...shared, ...OLDER_ONLY]);
    }
    expect(new Set(ALL.flatMap(keysOf)).size).toBe(465);
  });
});

describe('texts', () => {
  it('are flat, non-empty strings under plain keys in every table', () => {
    for (const code of ALL) {
      for (const [key, text] of Object.entries(tables[code])) {
        expect(key, code).toMatch(/^[\x21-\x7e]+$/);
        expect(key, code).not.toContain(':');
        expect(typeof text === 'string' && text.trim() !== '', `${code} ${key}`).toBe(true);
      }
    }
  });

  it('keep the placeholders of the reference texts in every language, and add none', () => {
    const placeholders = (text: unknown) => [...String(text).matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort();
    const reference = { ...tables.es_ES, ...tables.en_US };
    expect(placeholders(reference.findDevice)).toEqual(['count']);
    expect(placeholders(reference.lessThan)).toEqual(['val']);
    for (const code of ALL) {
      for (const [key, text] of Object.entries(tables[code])) {
        const expected = key in reference ? placeholders(reference[key]) : [];
        expect(placeholders(text), `${code} ${key}`).toEqual(expected);
      }
    }
  });

  it.each([
    ['en_US', 'combinationKey', ' Combination Key'],
    ['en_US', 'jumpToTray', ' Jump to tray'],
    ['en_US', 'moveY', 'Mouse Y-axis movement '],
    ['en_US', 'loading', 'Loading...'],
    ['en_US', 'sureDelPre', 'Are you sure you want to delete "'],
    ['en_US', 'sureDelAfter', '"? It cannot be restored after deletion, please operate with caution.'],
    ['en_US', 'left', 'left'],
    ['en_US', 'right', 'Right'],
    ['en_US', 'find', 'search'],
    ['en_US', 'findDevice', 'Found {{count}} devices'],
    ['es_ES', 'findDevice', 'Se encontraron {{count}} dispositivos'],
    ['es_ES', '2.4GConnect', 'Conexión 2.4G'],
    ['es_ES', 'bg_snow', 'Nieve de invierno'],
    ['en_US', 'saveChangesFail', 'Changes could not be saved'],
    ['es_ES', 'screenFault', 'No se pudo mostrar esta pantalla'],
    ['es_ES', 'loading', 'Cargando...'],
  ])('%s %s is %j', (code, key, text) => {
    expect(tables[code][key]).toBe(text);
  });

  it('es_ES keeps "{count}" with single braces in "sureDeleteSelected"', () => {
    expect(tables.es_ES.sureDeleteSelected).toContain(' {count} ');
  });

  // The two selectable tables are reference texts: any change to a key, its
  // place or its text must be deliberate, and then this fingerprint is updated.
  it.each([
    ['es_ES', 'a81eac9f0c11115e'],
    ['en_US', '05d01d3667a982e2'],
  ])('%s matches its reviewed fingerprint', (code, fingerprint) => {
    const digest = createHash('sha256').update(JSON.stringify(Object.entries(tables[code]))).digest('hex');
    expect(digest.slice(0, 16)).toBe(fingerprint);
  });
});
