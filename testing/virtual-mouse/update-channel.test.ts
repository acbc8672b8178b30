import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createVirtualHid } from './hid';
import type { Fault } from './faults';
import { flashOf, imageChecksum, updateChannelState, UPDATE_KIND, type UpdateChannelOptions } from './update-channel';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const BASE = 0x0001_0000;

async function open(options: UpdateChannelOptions = {}, faults: Fault[] = []) {
  const room = createVirtualHid({ mice: [{ preset: 'wired', state: { version: '0.9.9' }, faults, endpoints: [{ kind: UPDATE_KIND, options }] }] });
  const mouse = room.mouse();
  const [page, usage] = options.reportId === 0 ? [0x01, 0x00] : [0xff06, 0x02];
  const device = (await room.hid.getDevices()).find((d) => d.collections.some((c) => c.usagePage === page && c.usage === usage))!;
  await device.open();
  const replies: number[][] = [];
  device.addEventListener('inputreport', (e) => replies.push(Array.from(new Uint8Array(e.data.buffer))));
  const reportId = options.reportId ?? 11;
  /** sends one frame (payload from frame byte 1), waits 10 ms, gives the replies meanwhile */
  const send = async (frame: number[], length = 63) => {
    const before = replies.length;
    const payload = [...frame, ...new Array(Math.max(0, length - frame.length)).fill(0)].slice(0, length);
    await device.sendReport(reportId, Uint8Array.from(payload)).catch(() => {});
    await vi.advanceTimersByTimeAsync(10);
    return replies.slice(before);
  };
  const state = () => updateChannelState(mouse.save())!;
  return { room, mouse, device, send, state };
}

const le32 = (v: number) => [v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff];
const erase = (addr: number) => [0x03, 0x06, 0x00, ...le32(addr)];
const block = (addr: number, data: number[], n = 54) => [0x05, (n + 9) & 0xff, 0, ...le32(addr), n, 0, ...data];
const finish = (length: number, crc: number) => [0x09, 0x08, 0x00, ...le32(length), ...le32(crc)];

describe('update channel of the virtual mouse', () => {
  it('answers the base address (bit 31 set) and the version after a lead byte on report id 11', async () => {
    const { send } = await open({ baseAddress: 0x8001_0000, fwVersion: 0x0203_0405 });
    const [base] = await send([0x01]);
    expect(base.slice(0, 8)).toEqual([11, 0x01, 0, 0, ...le32(0x8001_0000)]);
    expect(base).toHaveLength(63);
    const [version] = await send([0x02, 0x06]);
    expect(version.slice(0, 8)).toEqual([11, 0x02, 0x06, 0, ...le32(0x0203_0405)]);
  });

  it('on report id 0 lives on a device object of its own and answers without a lead byte', async () => {
    const { room, send } = await open({ reportId: 0 });
    expect(await room.hid.getDevices()).toHaveLength(2);
    const [base] = await send([0x01]);
    expect(base.slice(0, 7)).toEqual([0x01, 0, 0, ...le32(BASE)]);
    expect(base).toHaveLength(64);
  });

  it('erases to 0xFF, programs erased flash only, and keeps the flash across a reload', async () => {
    const { mouse, send, state } = await open();
    expect(flashOf(state(), BASE, 2)).toEqual(Uint8Array.of(0, 0));
    await send(erase(BASE));
    expect(flashOf(state(), BASE, 4)).toEqual(Uint8Array.of(0xff, 0xff, 0xff, 0xff));
    await send(block(BASE, [1, 2, 3]));
    expect(Array.from(flashOf(state(), BASE, 56))).toEqual([1, 2, 3, ...new Array(51).fill(0), 0xff, 0xff]);
    await send(block(BASE, [9]));
    await send(block(BASE + 4096, [9]));
    expect(mouse.problems.map((p) => p.message)).toEqual([
      'block at 0x00010000 lands on flash that is not erased (0x00010000)',
      'block at 0x00011000 lands on flash that is not erased (0x00011000)',
    ]);
    expect(state().writes).toBe(1);
    expect(flashOf(updateChannelState(JSON.parse(JSON.stringify(mouse.save())))!, BASE, 3)).toEqual(Uint8Array.of(1, 2, 3));
  });

  it.each([
    ['an erase off a sector', erase(BASE + 10), 'erase at 0x0001000A, not on a sector'],
    ['an erase outside the flash', erase(BASE - 4096), 'erase at 0x0000F000, outside the flash'],
    ['size fields that disagree', [0x05, 63, 0, ...le32(BASE), 50, 0], 'block size fields 63 and 50 do not agree'],
    ['an unknown command', [0x07], 'unknown update command 0x7'],
  ])('flags %s', async (_name, frame, message) => {
    const { mouse, send } = await open({ flashSize: 8192 });
    await send(erase(BASE));
    await send(frame);
    expect(mouse.problems.map((p) => p.message)).toContain(message);
  });

  it('takes a last block that announces fewer bytes, and flags a block that follows it before the finish', async () => {
    const { mouse, send, state } = await open();
    await send(erase(BASE));
    await send(block(BASE, [1, 2, 3, 4], 4));
    expect(mouse.problems).toEqual([]);
    expect(Array.from(flashOf(state(), BASE, 5))).toEqual([1, 2, 3, 4, 0xff]);
    await send(block(BASE + 4, [5]));
    expect(mouse.problems.map((p) => p.message)).toEqual(['block at 0x00010004 follows the shorter block at 0x00010000, which must be the last']);
    // The finish ends the image: a block after it starts anew.
    await send(finish(5, 0));
    await send(erase(BASE + 4096));
    await send(block(BASE + 4096, [6]));
    expect(mouse.problems).toHaveLength(1);
  });

  it('flags a block whose data is cut short (55-byte blocks in a 63-byte report)', async () => {
    const { mouse, send, state } = await open({ reportId: 0 });
    await send(erase(BASE), 64);
    const data = Array.from({ length: 55 }, (_, i) => i + 1);
    await send(block(BASE, data, 55), 63);
    expect(state().cutShort).toBe(1);
    expect(flashOf(state(), BASE + 53, 2)).toEqual(Uint8Array.of(54, 0xff));
    await send(block(BASE + 55, data, 55), 64);
    expect(state().cutShort).toBe(1);
    expect(mouse.problems).toHaveLength(1);
  });

  it('checks the finish against the flash, then restarts with the new version', async () => {
    const { room, mouse, send, state } = await open({ newVersion: '1.0.0' });
    const image = Array.from({ length: 300 }, (_, i) => (i * 7) & 0xff);
    await send(erase(BASE));
    for (let at = 0; at < image.length; at += 54) await send(block(BASE + at, image.slice(at, at + 54)));
    const events: string[] = [];
    room.hid.addEventListener('disconnect', () => events.push('disconnect'));
    room.hid.addEventListener('connect', () => events.push('connect'));
    const [bad] = await send(finish(300, 1234));
    expect(bad[4]).toBe(0);
    expect(state().finishes.at(-1)).toMatchObject({ length: 300, ok: false });
    const [good] = await send(finish(300, imageChecksum(image)));
    expect(good.slice(0, 5)).toEqual([11, 0x09, 0x08, 0x00, 1]);
    await vi.advanceTimersByTimeAsync(150);
    expect([mouse.plugged, mouse.state.version, events]).toEqual([false, '1.0.0', ['disconnect']]);
    await vi.advanceTimersByTimeAsync(300);
    expect([mouse.plugged, events, state().restarts]).toEqual([true, ['disconnect', 'connect'], 1]);
  });

  it.each<[string, Fault, (r: number[][]) => void]>([
    ['no reply', { kind: 'silent', endpoint: 'update', command: 0x01 }, (r) => expect(r).toEqual([])],
    ['a wrong echo', { kind: 'wrongReply', endpoint: 'update', command: 0x01 }, (r) => expect(r[0][1]).toBe(0x00)],
    ['a rejected send', { kind: 'rejectSends', endpoint: 'update', command: 0x01 }, (r) => expect(r).toEqual([])],
  ])('fault knob: %s', async (_name, fault, check) => {
    const { mouse, send } = await open({}, [fault]);
    check(await send([0x01]));
    expect(mouse.log.at(-1)).toMatchObject({ endpoint: 'update', command: 0x01 });
  });

  it('fault knob: a late finish', async () => {
    const { send } = await open({}, [{ kind: 'late', endpoint: 'update', command: 0x09, delayMs: 1500 }]);
    expect(await send(finish(0, 0))).toEqual([]);
  });
});
