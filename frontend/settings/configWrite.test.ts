import { afterEach, describe, expect, it, vi } from 'vitest';
import { createSerialQueue, mergeConfigChange, writeConfigChange, type ConfigWriteContext } from './configWrite';

interface Rec {
  report_rate?: number;
  lighting_effect?: number;
  scroll_flag?: number;
  dpi_index?: number;
  dpi_count?: number;
  dpi1_value?: number;
  dpi2_value?: number;
  lod_value?: number;
}

afterEach(() => vi.restoreAllMocks());

const stateRecord: Rec = { report_rate: 3, lighting_effect: 0, scroll_flag: 0, dpi_index: 1, dpi_count: 6, dpi1_value: 800, dpi2_value: 1600, lod_value: 2 };

describe('mergeConfigChange', () => {
  it.each([
    ['no reply keeps the state DPI', null, { lighting_effect: 1 }, { ...stateRecord, lighting_effect: 1 }],
    [
      'the mouse DPI fields replace the state ones, the others stay',
      { dpi_index: 3, dpi2_value: 2000, report_rate: 0, lod_value: 1 },
      { scroll_flag: 1 },
      { ...stateRecord, dpi_index: 3, dpi2_value: 2000, scroll_flag: 1 },
    ],
    ['a field the reply lacks keeps the state value', { dpi_count: 4 }, { report_rate: 1 }, { ...stateRecord, dpi_count: 4, report_rate: 1 }],
  ])('%s', (_label, mouse, change, expected) => {
    expect(mergeConfigChange(stateRecord, mouse as Rec | null, change)).toEqual(expected);
  });

  it('a DPI field the state changed while the read ran is newer than the reply and stays', () => {
    const before = { ...stateRecord };
    const now = { ...stateRecord, dpi2_value: 3000 };
    expect(mergeConfigChange(now, { dpi_index: 3, dpi2_value: 1600 }, { report_rate: 0 }, before)).toEqual({ ...now, dpi_index: 3, report_rate: 0 });
  });
});

/** A tiny stand-in of the state and the mouse: reads answer after a tick, writes are logged. */
function fakeContext(readReply: () => Promise<Rec | null>) {
  let record: Rec | null = { ...stateRecord };
  let profile = 0;
  const written: Rec[] = [];
  const stored: Rec[] = [];
  const mouse = {
    getMouseConfigInfo: vi.fn(readReply),
    setMouseConfigData: vi.fn(async (r: Rec) => {
      written.push(r);
    }),
  };
  const ctx = (): ConfigWriteContext<Rec> => ({
    snapshot: () => ({ mouse, record, profile }),
    store: (r) => {
      stored.push(r);
      record = r;
    },
  });
  return {
    ctx,
    written,
    stored,
    mouse,
    current: () => record,
    clear: () => (record = null),
    set: (r: Rec) => (record = r),
    switchTo: (index: number, r: Rec) => {
      profile = index;
      record = r;
    },
  };
}

describe('writeConfigChange', () => {
  it('reads, merges and writes; without a record nothing is sent', async () => {
    const fake = fakeContext(async () => ({ dpi_index: 4 }));
    await writeConfigChange(fake.ctx(), { lighting_effect: 2 });
    expect(fake.written).toEqual([{ ...stateRecord, dpi_index: 4, lighting_effect: 2 }]);
    expect(fake.current()).toEqual(fake.written[0]);

    fake.clear();
    await writeConfigChange(fake.ctx(), { lighting_effect: 3 });
    expect(fake.mouse.getMouseConfigInfo).toHaveBeenCalledTimes(1);
  });

  it('falls back to the state record when the read throws', async () => {
    const fake = fakeContext(async () => {
      throw new Error('gone');
    });
    await writeConfigChange(fake.ctx(), { report_rate: 0 });
    expect(fake.written).toEqual([{ ...stateRecord, report_rate: 0 }]);
  });

  it.each([
    ['the read answers', async () => ({ dpi_index: 4 })],
    [
      'the read fails',
      async () => {
        throw new Error('gone');
      },
    ],
  ])('a profile switch while %s drops the write: nothing is stored or sent', async (_label, reply) => {
    let answer: () => void = () => {};
    const fake = fakeContext(() => new Promise<void>((r) => (answer = r)).then(reply));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const write = writeConfigChange(fake.ctx(), { report_rate: 0 });
    const other = { ...stateRecord, report_rate: 2, dpi1_value: 400 };
    fake.switchTo(1, other);
    answer();
    await write;
    expect(fake.stored).toEqual([]);
    expect(fake.written).toEqual([]);
    expect(fake.current()).toBe(other);
  });

  it('composes the record from the state after the read: a DPI commit made meanwhile stays', async () => {
    let answer: () => void = () => {};
    const fake = fakeContext(() => new Promise<void>((r) => (answer = r)).then(() => ({ dpi_index: 1, dpi1_value: 800 })));
    const write = writeConfigChange(fake.ctx(), { lighting_effect: 5 });
    fake.set({ ...stateRecord, dpi1_value: 1200 });
    answer();
    await write;
    expect(fake.written).toEqual([{ ...stateRecord, dpi1_value: 1200, lighting_effect: 5 }]);
  });

  it('two quick choices, serialised and each merging from the latest state, both end in the last record', async () => {
    const fake = fakeContext(() => new Promise((resolve) => setTimeout(() => resolve({ dpi_index: 2 }), 5)));
    const enqueue = createSerialQueue();
    await Promise.all([
      enqueue(() => writeConfigChange(fake.ctx(), { report_rate: 1 })),
      enqueue(() => writeConfigChange(fake.ctx(), { scroll_flag: 1 })),
    ]);
    expect(fake.written.at(-1)).toEqual({ ...stateRecord, dpi_index: 2, report_rate: 1, scroll_flag: 1 });
  });
});

describe('createSerialQueue', () => {
  it('runs tasks in order and goes on after a failure', async () => {
    const enqueue = createSerialQueue();
    const order: string[] = [];
    const slow = enqueue(async () => {
      await new Promise((r) => setTimeout(r, 5));
      order.push('a');
      throw new Error('a failed');
    });
    const fast = enqueue(async () => {
      order.push('b');
      return 'b';
    });
    await expect(slow).rejects.toThrow('a failed');
    await expect(fast).resolves.toBe('b');
    expect(order).toEqual(['a', 'b']);
  });
});
