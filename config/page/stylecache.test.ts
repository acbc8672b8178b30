// The style cache upkeep (stylecache.js), run in a context of its own with a fake clock, window
// and document: when it replaces its sheet's text, and when it holds back.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { describe, expect, it } from 'vitest';

const SOURCE = readFileSync(new URL('./stylecache.js', import.meta.url), 'utf8');

function page({ frame = false } = {}) {
  let now = 0;
  let timers: { at: number; fn: () => void }[] = [];
  const listeners: Record<string, (() => void)[]> = {};
  const head: { children: { textContent: string; isConnected: boolean }[] } = { children: [] };
  const document = {
    readyState: 'complete',
    hidden: false,
    head: {
      appendChild(el: { textContent: string; isConnected: boolean }) {
        el.isConnected = true;
        head.children.push(el);
      },
    },
    createElement: () => ({ textContent: '', isConnected: false, setAttribute() {} }),
    addEventListener() {},
  };
  const context: Record<string, unknown> = {
    document,
    performance: { now: () => now },
    setTimeout: (fn: () => void, ms: number) => timers.push({ at: now + ms, fn }),
    addEventListener: (type: string, fn: () => void) => (listeners[type] ??= []).push(fn),
  };
  context.window = context;
  context.top = frame ? {} : context;
  vm.createContext(context);
  vm.runInContext(SOURCE, context);
  // Moves the clock on, running each timer as it falls due.
  const advance = (ms: number) => {
    const end = now + ms;
    for (;;) {
      const due = timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      timers = timers.filter((t) => t !== due);
      now = due.at;
      due.fn();
    }
    now = end;
  };
  const texts: string[] = [];
  const sheetText = () => head.children[0]?.textContent;
  // The sheet's text after each step, with a change noted once.
  const record = () => {
    const t = sheetText();
    if (t !== undefined && t !== texts.at(-1)) texts.push(t);
  };
  const input = (type = 'pointermove') => listeners[type]?.forEach((fn) => fn());
  return { document, head, advance, record, texts, input };
}

describe('the style cache upkeep', () => {
  it('adds one sheet at start and replaces its text once a minute while the page is shown', () => {
    const p = page();
    p.record();
    expect(p.head.children).toHaveLength(1);
    for (let s = 0; s < 180; s++) {
      p.advance(1000);
      p.record();
    }
    // The first text and three replacements, each different from the one before.
    expect(p.texts).toHaveLength(4);
    expect(p.head.children).toHaveLength(1);
    expect(new Set(p.texts.slice(1).map((t, i) => t !== p.texts[i]))).toEqual(new Set([true]));
  });

  it('waits while the user is busy and for a moment after, and does nothing while hidden', () => {
    const p = page();
    p.record();
    // Busy across the minute's mark: the text stays until 1.5 s after the last input.
    p.advance(59000);
    for (let i = 0; i < 10; i++) {
      p.input(['pointermove', 'keydown', 'wheel', 'pointerdown'][i % 4]);
      p.advance(500);
      p.record();
    }
    expect(p.texts).toHaveLength(1);
    // The last input came 500 ms ago.
    p.advance(900);
    p.record();
    expect(p.texts).toHaveLength(1);
    p.advance(200);
    p.record();
    expect(p.texts).toHaveLength(2);

    p.document.hidden = true;
    p.advance(600000);
    p.record();
    expect(p.texts).toHaveLength(2);
    p.document.hidden = false;
    p.advance(60000);
    p.record();
    expect(p.texts).toHaveLength(3);
  });

  it('leaves frames alone', () => {
    const p = page({ frame: true });
    p.advance(600000);
    expect(p.head.children).toHaveLength(0);
  });
});
