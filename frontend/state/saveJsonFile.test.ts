// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const saveAs = vi.hoisted(() => vi.fn());
vi.mock('file-saver', () => ({ saveAs }));

import { saveJsonFile, saveJsonFileViaHost } from './saveJsonFile';

const w = window as unknown as Record<string, unknown>;
const TEXT = '{\n  "name": "ñ"\n}';
const abort = () => new DOMException('cancelled', 'AbortError');

function picker(outcome: 'save' | 'cancel' | 'fail') {
  const written: string[] = [];
  w.showSaveFilePicker = vi.fn(async () => {
    if (outcome === 'cancel') throw abort();
    if (outcome === 'fail') throw new DOMException('nope', 'SecurityError');
    return { createWritable: async () => ({ write: async (t: string) => void written.push(t), close: async () => {} }) };
  });
  return written;
}

function host(options: { path?: string | null; text?: boolean; bytes?: boolean; dialogError?: unknown } = {}) {
  const calls: unknown[][] = [];
  const save = vi.fn(async (o: unknown) => {
    calls.push(['save', o]);
    if (options.dialogError) throw options.dialogError;
    return options.path === undefined ? '/home/u/x.json' : options.path;
  });
  const fs: Record<string, unknown> = {};
  if (options.text !== false) fs.writeTextFile = vi.fn(async (p: string, t: string) => void calls.push(['text', p, t]));
  if (options.bytes) fs.writeFile = vi.fn(async (a: { path: string; contents: Uint8Array }) => void calls.push(['bytes', a.path, new TextDecoder().decode(a.contents)]));
  w.__APP_HOST__ = { dialog: { save }, fs };
  return calls;
}

beforeEach(() => saveAs.mockReset());
afterEach(() => {
  delete w.showSaveFilePicker;
  delete w.__APP_HOST__;
});

const downloaded = () => saveAs.mock.calls.map(([blob, name]) => [(blob as Blob).type, name]);

describe('saveJsonFile', () => {
  it('writes through the save picker when the page offers one, also inside the host', async () => {
    const written = picker('save');
    const calls = host();
    await saveJsonFile('p.json', TEXT);
    expect(written).toEqual([TEXT]);
    expect([calls, downloaded()]).toEqual([[], []]);
  });

  it('stops quietly when the picker is cancelled', async () => {
    picker('cancel');
    const calls = host();
    await saveJsonFile('p.json', TEXT);
    expect([calls, downloaded()]).toEqual([[], []]);
  });

  it('falls back to the host dialog and text write when the picker fails otherwise', async () => {
    picker('fail');
    const calls = host();
    await saveJsonFile('p.json', TEXT);
    expect(calls).toEqual([
      ['save', { defaultPath: 'p.json', filters: [{ name: 'JSON', extensions: ['json'] }] }],
      ['text', '/home/u/x.json', TEXT],
    ]);
    expect(downloaded()).toEqual([]);
  });

  it.each([
    ['a cancelled host dialog', { path: null }, ['save'], []],
    ['an aborted host dialog', { dialogError: abort() }, ['save'], []],
    ['the byte write where the text write is missing', { text: false, bytes: true }, ['save', 'bytes'], []],
    ['a host without any write', { text: false }, [], [['application/json;charset=utf-8', 'p.json']]],
    ['a failing host dialog', { dialogError: new Error('boom') }, ['save'], [['application/json;charset=utf-8', 'p.json']]],
  ])('without a picker: %s', async (_label, options, hostSteps, downloads) => {
    const calls = host(options);
    await saveJsonFile('p.json', TEXT);
    expect(calls.map((c) => c[0])).toEqual(hostSteps);
    if ((hostSteps as string[]).includes('bytes')) expect(calls[1][2]).toBe(TEXT);
    expect(downloaded()).toEqual(downloads);
  });

  it('downloads in a plain browser without a picker', async () => {
    await saveJsonFile('p.json', TEXT);
    expect(downloaded()).toEqual([['application/json;charset=utf-8', 'p.json']]);
    expect(await (saveAs.mock.calls[0][0] as Blob).text()).toBe(TEXT);
  });
});

describe('saveJsonFileViaHost (macro export)', () => {
  it('never opens the picker', async () => {
    const written = picker('save');
    const calls = host();
    await saveJsonFileViaHost('macro_m.json', TEXT);
    expect(written).toEqual([]);
    expect(calls.map((c) => c[0])).toEqual(['save', 'text']);
  });
});
