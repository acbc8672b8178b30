import { describe, expect, it, vi } from 'vitest';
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
});

/** A tiny stand-in of the state and the mouse: reads answer after a tick, writes are logged. */
function fakeContext(readReply: () => Promise<Rec | null>) {
  let record: Rec | null = { ...stateRecord };
  const written: Rec[] = [];
  const mouse = {
    getMouseConfigInfo: vi.fn(readReply),
    setMouseConfigData: vi.fn(async (r: Rec) => {
      written.push(r);
    }),
  };
  const ctx = (): ConfigWriteContext<Rec> => ({ mouse, record, store: (r) => (record = r) });
  return { ctx, written, mouse, current: () => record, clear: () => (record = null) };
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
