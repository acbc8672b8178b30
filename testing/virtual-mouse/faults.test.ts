import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Fault } from './faults';
import { frame, openHarness } from './harness.test-util';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const identity = frame(0x52, [1]);
const online = frame(0xed, [1]);
const head = (r: number[]) => r.slice(0, 2);

describe('fault knobs', () => {
  it.each<{ name: string; fault: Fault; want: number[][] }>([
    { name: 'silent', fault: { kind: 'silent' }, want: [] },
    { name: 'silent for another command', fault: { kind: 'silent', command: 0x30 }, want: [[0xaa, 0x52]] },
    { name: 'wrong reply', fault: { kind: 'wrongReply' }, want: [[0xaa, 0x00]] },
    { name: 'custom wrong reply', fault: { kind: 'wrongReply', reply: [0xaa, 0x30, 0, 0, 0, 0, 0, 0, 55] }, want: [[0xaa, 0x30]] },
    { name: 'interleaved report', fault: { kind: 'interleave' }, want: [[0xaa, 0xfa], [0xaa, 0x52]] },
    { name: 'interleaved match report', fault: { kind: 'interleave', report: [0x13, 0xe2] }, want: [[0x13, 0xe2], [0xaa, 0x52]] },
  ])('$name', async ({ fault, want }) => {
    const h = await openHarness({ mice: [{ faults: [fault] }] });
    expect((await h.ask(identity)).map(head)).toEqual(want);
  });

  it('a late reply comes past the 500 ms read', async () => {
    const h = await openHarness({ mice: [{ faults: [{ kind: 'late', times: 1 }] }] });
    expect(await h.ask(identity, 500)).toEqual([]);
    // the next command's own reply (at 505 ms), then the late one (at 600 ms)
    expect((await h.ask(identity, 100)).map(head)).toEqual([[0xaa, 0x52], [0xaa, 0x52]]);
    expect(h.room.mouse().faults.list).toEqual([]);
  });

  it('the interleaved report comes before the reply, the reply gapMs later', async () => {
    const h = await openHarness({ mice: [{ replyDelayMs: 4, faults: [{ kind: 'interleave', gapMs: 3 }] }] });
    await h.device.sendReport(0, Uint8Array.from(identity));
    await vi.advanceTimersByTimeAsync(4);
    expect(h.reports.map(head)).toEqual([[0xaa, 0xfa]]);
    await vi.advanceTimersByTimeAsync(3);
    expect(h.reports.map(head)).toEqual([[0xaa, 0xfa], [0xaa, 0x52]]);
  });

  it('early: the reply comes before sendReport settles, settleMs after the reply', async () => {
    const h = await openHarness({ mice: [{ replyDelayMs: 1, faults: [{ kind: 'early', settleMs: 4, times: 1 }] }] });
    let settled = false;
    const send = h.device.sendReport(0, Uint8Array.from(identity)).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(1);
    expect([h.reports.map(head), settled]).toEqual([[[0xaa, 0x52]], false]);
    await vi.advanceTimersByTimeAsync(3);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await send;
    expect(settled).toBe(true);
    expect(h.room.mouse().faults.list).toEqual([]);
  });

  it('a silent mouse does not apply what it is sent', async () => {
    const h = await openHarness({ mice: [{ faults: [{ kind: 'silent', times: 1 }] }] });
    await h.ask(frame(0x21, [1, 0, 3], { 10: [9] }));
    const m = h.room.mouse();
    expect(m.state.lighting).toBe(0);
    expect(m.log.map((e) => e.dropped)).toEqual([true]);
    expect(m.faults.list).toEqual([]);
  });

  it('rejects sends, logs them and then recovers', async () => {
    const h = await openHarness({ mice: [{ faults: [{ kind: 'rejectSends', times: 1 }] }] });
    await expect(h.device.sendReport(0, Uint8Array.from(identity))).rejects.toMatchObject({ name: 'NetworkError' });
    expect((await h.ask(identity)).map(head)).toEqual([[0xaa, 0x52]]);
    expect(h.room.mouse().log.map((e) => e.rejected ?? false)).toEqual([true, false]);
  });

  it('identity fails k times, then answers', async () => {
    const h = await openHarness({ mice: [{ faults: [{ kind: 'identityFails', times: 2 }] }] });
    const bytes8 = [];
    for (let i = 0; i < 3; i++) {
      const [r] = await h.ask(identity);
      bytes8.push([r[1], r[8], String.fromCharCode(...r.slice(9, 23)).replace(/\0/g, '')]);
    }
    expect(bytes8).toEqual([[0x52, 0, ''], [0x52, 0, ''], [0x52, 1, '20251124094022']]);
  });

  it('online answers come from the script, then from the state', async () => {
    const h = await openHarness({ mice: [{ preset: 'receiver', faults: [{ kind: 'onlineAnswers', answers: [2, null, 1] }] }] });
    const got = [];
    for (let i = 0; i < 4; i++) got.push((await h.ask(online)).map((r) => r[8]));
    expect(got).toEqual([[2], [], [1], [2]]);
  });

  it('faults of another endpoint leave the command collection alone', async () => {
    const h = await openHarness({ mice: [{ faults: [{ kind: 'silent', endpoint: 'update' }] }] });
    expect((await h.ask(identity)).map(head)).toEqual([[0xaa, 0x52]]);
  });
});
