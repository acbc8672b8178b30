import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { decodeConfig, decodeKeys, decodeMacroImage } from './decoders';
import { frame, hexBytes, openHarness } from './harness.test-util';
import { FACTORY_CONFIG } from './state';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const text = (bytes: number[]) => String.fromCharCode(...bytes);

describe('answers to the read commands', () => {
  it.each([
    { name: 'identity', req: frame(0x52, [1]), check: (r: number[]) => [r[8], text(r.slice(9, 23))], want: [1, '20251124094022'] },
    { name: 'version', req: frame(0x03, [1]), check: (r: number[]) => text(r.slice(23, 26)), want: '107' },
    { name: 'battery', req: frame(0x30, [1, 0x0b, 0x2e]), check: (r: number[]) => [r[8], r[9]], want: [80, 0] },
    { name: 'online', req: frame(0xed, [1]), check: (r: number[]) => r[8], want: 2 },
    {
      name: 'button table',
      req: frame(0x08, [1, 0x0b, 0x2c]),
      check: (r: number[]) => r.slice(8, 32),
      want: hexBytes('20 01 00 00 20 02 00 00 20 04 00 00 20 08 00 00 20 10 00 00 21 55 00 00'),
    },
    {
      name: 'configuration block',
      req: frame(0x0e, [1, 0x0b, 0x2e]),
      check: (r: number[]) => [r[10], r[11], r[12], r[13], r[14], r[54]],
      want: [4, 6, 2, 0x20, 0x03, 0x10],
    },
  ])('$name', async ({ req, check, want }) => {
    const h = await openHarness();
    const [reply, ...more] = await h.ask(req);
    expect(more).toEqual([]);
    expect(reply.length).toBe(64);
    expect([reply[0], reply[1]]).toEqual([0xaa, req[1]]);
    expect(check(reply)).toEqual(want);
    expect(h.room.mouse().problems).toEqual([]);
  });

  it('reads back the factory block through the decoder', async () => {
    const h = await openHarness();
    const [reply] = await h.ask(frame(0x0e, [1, 0x0b, 0x2e]));
    expect(decodeConfig(reply)).toEqual({ ...FACTORY_CONFIG, dpi_flag: 6 });
  });

  it('answers the receiver version only on a receiver', async () => {
    const receiver = await openHarness({ mice: [{ preset: 'receiver' }] });
    const [reply] = await receiver.ask(frame(0x04, [1]));
    expect(text(reply.slice(2, 7))).toBe('2.0.1');
    const wired = await openHarness({ mice: [{ preset: 'wired' }] });
    expect(await wired.ask(frame(0x04, [1]))).toEqual([]);
  });

  it('answers no later than it says and not before sendReport resolves', async () => {
    const h = await openHarness({ mice: [{ replyDelayMs: 3 }] });
    await h.device.sendReport(0, Uint8Array.from(frame(0x52, [1])));
    expect(h.reports).toEqual([]);
    await vi.advanceTimersByTimeAsync(2);
    expect(h.reports).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.reports.length).toBe(1);
  });
});

describe('writes', () => {
  it('stores a configuration block and its byte-54 nibbles', async () => {
    const h = await openHarness();
    const block = { 9: [5], 10: [2], 11: [4], 12: [3], 13: [0xc0, 0x5d, 0x40, 0x06], 48: [1, 2, 0x21, 4, 0, 1, 0x12] };
    await h.ask(frame(0x0f, [1, 0x0a, 0x2f, 1, 1, 1], block));
    const c = h.room.mouse().state.config;
    expect(c).toMatchObject({
      lighting_effect: 5, report_rate: 1, dpi_count: 4, dpi_index: 2, dpi1_value: 24000, dpi2_value: 1600,
      scroll_flag: 1, lod_value: 2, sensor_flag: 0x21, key_respond: 4, sleep_light: 0, highspeed_mode: 1,
      wakeup_flag: 1, move_light_flag: 2,
    });
    const [reply] = await h.ask(frame(0x0e, [1, 0x0b, 0x2e]));
    expect(reply.slice(9, 17)).toEqual([5, 2, 4, 3, 0xc0, 0x5d, 0x40, 0x06]);
    expect(reply[54]).toBe(0x12);
    expect(h.room.mouse().problems).toEqual([]);
  });

  it('stores the eleven button slots and reads back six', async () => {
    const h = await openHarness();
    const slots = hexBytes('20 01 00 00 20 02 00 00 70 03 01 02 20 08 00 00 20 10 00 00 21 55 00 00 21 38 01 00 21 38 FF 00 21 AA 00 00 21 61 00 00 00 00 00 00');
    await h.ask(frame(0x09, [1, 0x22, 0x2c], { 8: slots }));
    const sent = h.room.mouse().sent(0x09)[0];
    expect(decodeKeys(sent.bytes)[2]).toEqual([0x70, 3, 1, 2]);
    const [reply] = await h.ask(frame(0x08, [1, 0x0b, 0x2c]));
    expect(reply.slice(8, 32)).toEqual(slots.slice(0, 24));
    expect(reply.slice(32)).toEqual(new Array(32).fill(0));
  });

  it('sets the light effect in the state and in the block', async () => {
    const h = await openHarness();
    await h.ask(frame(0x21, [1, 0, 3], { 10: [7] }));
    expect(h.room.mouse().state.lighting).toBe(7);
    expect(h.room.mouse().state.config.lighting_effect).toBe(7);
  });

  it.each([
    { name: 'a wrong header byte', req: frame(0x0e, [1, 0x00, 0x2e]), want: /0x0E: request bytes 2..7/ },
    { name: 'a wrong payload length', req: frame(0x52, [1], {}, 63), want: /payload of 63 bytes, expected 64/ },
    { name: 'a frame without the marker', req: [0x54, 0x52, ...new Array(62).fill(0)], want: /not the request marker/ },
    { name: 'an unknown command', req: frame(0x77, [1]), want: /unknown command 0x77/ },
    { name: 'a report id without a collection', req: frame(0x52, [1]), reportId: 3, want: /report id 3 has no collection/ },
    { name: 'a short macro piece', req: [0x55, 0x0d], want: /0x0D: payload of 2 bytes, expected 64/ },
    { name: 'a short light request', req: [0x55, 0x21], want: /0x21: payload of 2 bytes, expected 64/ },
  ])('flags $name', async ({ req, reportId, want }) => {
    const h = await openHarness();
    await h.device.sendReport(reportId ?? 0, Uint8Array.from(req));
    await vi.advanceTimersByTimeAsync(20);
    expect(h.room.mouse().problems.map((p) => p.message).join('\n')).toMatch(want);
    // Whatever it was sent, the state stays whole numbers.
    expect(Object.values(h.room.mouse().state.config).every(Number.isInteger)).toBe(true);
    expect(Number.isInteger(h.room.mouse().state.lighting)).toBe(true);
  });
});

describe('macro image transfer', () => {
  const commit = frame(0x10, [0xa5, 0x22, 0, 0, 0, 5], {}, 63);
  /** The pieces of an image as the front end sends them (checksums computed here, independently). */
  const pieces = (image: number[]) => {
    const out: number[][] = [];
    for (let a = 0; a < image.length; a += 56) {
      const chunk = image.slice(a, a + 56);
      const head = [chunk.length, a & 0xff, a >> 8, 1];
      const sum = [...head, ...chunk].reduce((s, b) => s + b, 0) & 0xff;
      const p = [0x55, 0x0d, 0x01, sum, ...head, ...chunk];
      out.push([...p, ...new Array(Math.max(0, (chunk.length < 56 ? 63 : 64) - p.length)).fill(0)]);
    }
    return out;
  };
  const emptyImage = [...new Array(64).fill(0), 0, 0, 0x80, 0];
  const oneMacro = [0x44, 0, ...new Array(62).fill(0), 0, 0, 0x80, 0, ...hexBytes('32 00 42 04 02 00 82 04')];

  it.each([
    { name: 'empty list', image: emptyImage, sums: [0x39, 0xc5] },
    { name: 'one macro', image: oneMacro, sums: [0x7d, 0xcd] },
  ])('takes the $name image and commits it', async ({ image, sums }) => {
    const h = await openHarness();
    for (const p of pieces(image)) await h.ask(p);
    expect(h.room.mouse().sent(0x0d).map((e) => e.bytes[3])).toEqual(sums);
    const replies = await h.ask(commit);
    expect(replies.map((r) => r.slice(0, 2))).toEqual([[0xaa, 0x10]]);
    const m = h.room.mouse();
    expect(m.problems).toEqual([]);
    expect(m.state.macros.image).toEqual(image);
    expect(m.state.macros.commits).toBe(1);
  });

  it('matches the empty image pieces byte for byte', () => {
    const [p0, p1] = pieces(emptyImage);
    expect(p0).toEqual([...hexBytes('55 0D 01 39 38 00 00 01'), ...new Array(56).fill(0)]);
    expect(p1.slice(0, 20)).toEqual(hexBytes('55 0D 01 C5 0C 38 00 01 00 00 00 00 00 00 00 00 00 00 80 00'));
  });

  it('flags a bad checksum and refuses the commit', async () => {
    const h = await openHarness({ mice: [{ state: { macroImage: emptyImage } }] });
    const [p0, p1] = pieces(oneMacro);
    p1[3] = (p1[3] + 1) & 0xff;
    await h.ask(p0);
    await h.ask(p1);
    await h.ask(commit);
    const m = h.room.mouse();
    expect(m.problems.map((p) => p.message)).toEqual([
      'macro piece at 0x0038: checksum 0xCE, expected 0xCD',
      'macro commit refused: 1 bad piece(s)',
    ]);
    expect(m.state.macros.image).toEqual(emptyImage);
    expect(m.state.macros.refusedCommits).toBe(1);
  });

  it('refuses a commit with a piece missing', async () => {
    const h = await openHarness();
    const [p0] = pieces(oneMacro);
    const p2 = pieces([...oneMacro, ...new Array(60).fill(0)])[2];
    await h.ask(p0);
    await h.ask(p2);
    await h.ask(commit);
    expect(h.room.mouse().problems.map((p) => p.message)).toEqual(['macro commit refused: byte 56 was never sent']);
  });
});

describe('decodeMacroImage', () => {
  const image = (header: number[], records: string) => {
    const h = new Array(64).fill(0);
    header.forEach((e, n) => ((h[2 * n] = e & 0xff), (h[2 * n + 1] = e >> 8)));
    return [...h, 0, 0, 0x80, 0, ...hexBytes(records)];
  };

  it.each([
    { name: 'key press and release', img: image([68], '32 00 42 04 02 00 82 04'), want: [[
      { kind: 2, delay: 50, press: true, last: false, code: 4, usage: 4 },
      { kind: 2, delay: 2, press: false, last: true, code: 4, usage: 4 },
    ]] },
    { name: 'movement', img: image([68], '0A 40 C6 35'), want: [[{ kind: 6, delay: 10, x: -3, y: 5, last: true }]] },
    { name: 'left shift', img: image([68], '02 00 C1 02'), want: [[{ kind: 1, delay: 2, press: true, last: true, code: 2, usage: 225 }]] },
    { name: 'empty macro in the middle', img: image([68, 64, 72], '02 00 83 01 10 27 82 00'), want: [
      [{ kind: 3, delay: 2, press: false, last: true, code: 1, usage: 1 }],
      [],
      [{ kind: 2, delay: 10000, press: false, last: true, code: 0, usage: 0 }],
    ] },
  ])('$name', ({ img, want }) => {
    const d = decodeMacroImage(img);
    expect(d.errors).toEqual([]);
    expect(d.macros.map((m) => m?.records)).toEqual(want);
  });

  it.each([
    { name: 'a short image', img: [0, 0], want: /shorter than 68/ },
    { name: 'a wrong fixed record', img: [...new Array(64).fill(0), 0, 0, 0, 0], want: /not 00 00 80 00/ },
    { name: 'records without an end', img: image([68], '02 00 42 04'), want: /run past the image/ },
  ])('reports $name', ({ img, want }) => {
    expect(decodeMacroImage(img).errors.join('\n')).toMatch(want);
  });
});
