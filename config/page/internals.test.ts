// The page bridge's receiver (internals.js), run in a context of its own with a fake channel:
// how the host's answers, whole or in pieces, settle the page's calls.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { describe, expect, it } from 'vitest';

const SOURCE = readFileSync(new URL('./internals.js', import.meta.url), 'utf8');

type Receive = (batch: string, part?: number, more?: boolean) => void;

// A fresh page: its bridge, what it posted, and the id of each call by its command.
function page() {
  const posted: string[] = [];
  const warnings: unknown[] = [];
  const context: Record<string, unknown> = { console: { warn: (...a: unknown[]) => warnings.push(a) }, setTimeout, crypto: globalThis.crypto };
  context.window = context;
  context.webkit = { messageHandlers: { __app_host__: { postMessage: (text: string) => posted.push(text) } } };
  vm.createContext(context);
  vm.runInContext(SOURCE, context);
  const internals = context.__APP_HOST_INTERNALS__ as { invoke: (cmd: string, args?: unknown) => Promise<unknown> };
  const receive = context.__APP_HOST_RECEIVE__ as Receive;
  // Each call's outcome as it settles: ['ok', value] or ['err', value]; undefined while pending.
  const call = (cmd: string) => {
    const outcome: { settled?: [string, unknown] } = {};
    internals.invoke(cmd, {}).then((v) => { outcome.settled = ['ok', v]; }, (e) => { outcome.settled = ['err', e]; });
    const header = posted.at(-1)!.split('\n')[0].split('\t');
    return { id: header[2], outcome };
  };
  return { call, receive, warnings, posted, internals };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

// The batch's text cut into `count` pieces (the last one may be shorter).
function pieces(text: string, count: number): string[] {
  const size = Math.ceil(text.length / count);
  return Array.from({ length: count }, (_, i) => text.slice(i * size, (i + 1) * size));
}

describe('the page bridge receiver', () => {
  it.each([
    ['whole', 1],
    ['in two pieces', 2],
    ['in five pieces', 5],
  ])('settles every call of a batch given %s, in order', async (_, count) => {
    const { call, receive } = page();
    const a = call('a');
    const b = call('b');
    const batch = JSON.stringify([[a.id, true, { big: 'x'.repeat(1000) }], [b.id, false, 'refused']]);
    const parts = pieces(batch, count);
    parts.forEach((p, i) => receive(p, count > 1 ? i : undefined, i < parts.length - 1));
    await settle();
    expect(a.outcome.settled).toEqual(['ok', { big: 'x'.repeat(1000) }]);
    expect(b.outcome.settled).toEqual(['err', 'refused']);
  });

  it('leaves out nothing until the last piece, and settles nothing from a batch it saw no start of', async () => {
    const { call, receive, warnings } = page();
    const a = call('a');
    const batch = JSON.stringify([[a.id, true, 'late']]);
    const [first, second, third] = pieces(batch, 3);
    receive(first, 0, true);
    receive(second, 1, true);
    await settle();
    expect(a.outcome.settled).toBeUndefined();
    receive(third, 2, false);
    await settle();
    expect(a.outcome.settled).toEqual(['ok', 'late']);

    // The rest of a batch whose start went to the page before this one: dropped, and the page's
    // own next batch reads as it is.
    const b = call('b');
    const stale = pieces(JSON.stringify([[b.id, true, 'stale']]), 3);
    receive(stale[1], 1, true);
    receive(stale[2], 2, false);
    await settle();
    expect(b.outcome.settled).toBeUndefined();
    expect(warnings).toEqual([]);  // expected after a reload, not an unreadable answer
    receive(JSON.stringify([[b.id, true, 'own']]));
    await settle();
    expect(b.outcome.settled).toEqual(['ok', 'own']);
  });

  it('starts afresh at a first piece, whatever an unfinished batch held', async () => {
    const { call, receive } = page();
    const a = call('a');
    receive('[["nobody", true, ', 0, true);
    const fresh = pieces(JSON.stringify([[a.id, true, 7]]), 2);
    receive(fresh[0], 0, true);
    receive(fresh[1], 1, false);
    await settle();
    expect(a.outcome.settled).toEqual(['ok', 7]);
  });

  it('says so when an answer cannot be read', () => {
    const { receive, warnings } = page();
    receive('[["a", tru');
    expect(warnings).toHaveLength(1);
  });
});

describe('the page bridge sender', () => {
  // What each message posted says: [lane, id, command, length of its text].
  const sent = (posted: string[]) => posted.map((m) => {
    const [head, ...rest] = m.split('\n');
    const [, lane, id, cmd] = head.split('\t');
    return [lane, id, cmd, rest.join('\n').length] as const;
  });
  const PART = 512 * 1024;

  it('sends a long call one part at a time, the next once the host took the last, and the calls in turn', async () => {
    const { internals, posted, receive } = page();
    const first = internals.invoke('plugin:fs|write_text_file', { contents: 'a'.repeat(PART * 2) });
    const second = internals.invoke('plugin:fs|write_text_file', { contents: 'b'.repeat(PART) });
    await settle();
    expect(sent(posted).map((m) => m[0])).toEqual(['more']);
    const [, a] = sent(posted)[0];
    receive(JSON.stringify([['someone else']]));
    expect(posted).toHaveLength(1);
    receive(JSON.stringify([[a]]));
    expect(sent(posted).map((m) => m[0])).toEqual(['more', 'more']);
    // The last part of the first call is the call itself; the second call's first part follows it.
    receive(JSON.stringify([[a]]));
    const after = sent(posted);
    expect(after.slice(2).map((m) => [m[0], m[1] === a, m[2]])).toEqual([
      ['app', true, 'plugin:fs|write_text_file'],
      // A first part names the length of the whole text.
      ['more', false, String(JSON.stringify({ contents: 'b'.repeat(PART) }).length)],
    ]);
    expect(after[1][2]).toBe('');
    expect(after.slice(0, 3).reduce((n, m) => n + m[3], 0)).toBe(JSON.stringify({ contents: 'a'.repeat(PART * 2) }).length);
    receive(JSON.stringify([[a, true, null]]));
    await expect(first).resolves.toBeNull();
    void second;
  });

  it('stops a long call the host refused part way and goes on with the next', async () => {
    const { internals, posted, receive } = page();
    const refused = internals.invoke('plugin:fs|write_text_file', { contents: 'a'.repeat(PART * 3) });
    const next = internals.invoke('plugin:fs|write_text_file', { contents: 'b'.repeat(PART * 2) });
    const [, a] = sent(posted)[0];
    receive(JSON.stringify([[a, false, 'larger than the host takes']]));
    await expect(refused).rejects.toBe('larger than the host takes');
    const rest = sent(posted).slice(1);
    expect(rest).toHaveLength(1);
    expect(rest[0][0]).toBe('more');
    expect(rest[0][1]).not.toBe(a);
    void next;
  });
});
