// The update protocol against the virtual mouse's update channel and its flash model.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createVirtualHid } from '../../testing/virtual-mouse';
import { flashOf, updateChannelState, UPDATE_KIND, type UpdateChannelOptions } from '../../testing/virtual-mouse/update-channel';
import { DeviceComm } from './DeviceComm';
import { settle as settleOn } from './fake-update-device.testkit';
import type { UpdateHid } from './types';
import { UpdateService } from './UpdateService';

const settle = <T>(p: Promise<T>) => settleOn(p, (ms) => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

async function update(options: UpdateChannelOptions, image: Uint8Array) {
  const room = createVirtualHid({ mice: [{ preset: 'wired', endpoints: [{ kind: UPDATE_KIND, options }] }] });
  const mouse = room.mouse();
  const service = new UpdateService(new DeviceComm(() => room.hid as unknown as UpdateHid));
  const ok = await settle(service.startUpdate(mouse.vendorId, mouse.productId, 'VORNAX08', image));
  const saved = updateChannelState(mouse.save())!;
  const base = options.baseAddress ?? 0x0001_0000;
  room.dispose();
  return { ok, mouse, saved, flash: flashOf(saved, base, image.length + 64), service };
}

const image = (n: number, seed = 1) => Uint8Array.from({ length: n }, (_, i) => (i * 31 + seed) & 0xff);

describe('UpdateService with the virtual mouse', () => {
  it.each<[string, UpdateChannelOptions, number]>([
    ['report id 11', {}, 5000],
    ['report id 0 on its own interface', { reportId: 0 }, 5000],
    ['a base address with bit 31 set', { baseAddress: 0x8000_0000 }, 300],
    ['an image of exactly one sector', {}, 4096],
    ['an image of exactly two sectors, report id 0', { reportId: 0 }, 8192],
  ])('%s: the flash holds exactly the image and the checksum verifies', async (_name, options, length) => {
    const img = image(length);
    const { ok, mouse, saved, flash } = await update(options, img);
    expect(ok).toBe(true);
    expect(mouse.problems).toEqual([]);
    expect(saved.cutShort).toBe(0);
    expect(flash.subarray(0, length)).toEqual(img);
    // Only the sectors the image covers are erased; the last block's zero padding stays inside
    // them, the rest of them reads 0xFF, and the flash past them is untouched (0x00 here).
    const base = options.baseAddress ?? 0x0001_0000;
    const sectors = Math.ceil(length / 4096);
    expect(saved.erases).toEqual(Array.from({ length: sectors }, (_, k) => base + 4096 * k));
    const n = options.reportId === 0 ? 55 : 54;
    const erasedEnd = sectors * 4096;
    const blockEnd = Math.min(Math.ceil(length / n) * n, erasedEnd);
    expect(Array.from(flash.subarray(length, blockEnd)).every((b) => b === 0)).toBe(true);
    expect(Array.from(flash.subarray(blockEnd, Math.min(erasedEnd, flash.length))).every((b) => b === 0xff)).toBe(true);
    expect(Array.from(flash.subarray(erasedEnd)).every((b) => b === 0x00)).toBe(true);
    expect(saved.finishes).toEqual([expect.objectContaining({ length, ok: true })]);
  });

  it('completes an update while the mouse sends a battery report before each reply', async () => {
    const room = createVirtualHid({
      mice: [{ preset: 'wired', endpoints: [{ kind: UPDATE_KIND }], faults: [{ kind: 'interleave', endpoint: 'update', report: [0xaa, 0x30, 0, 0, 0, 0, 0, 0, 75] }] }],
    });
    const service = new UpdateService(new DeviceComm(() => room.hid as unknown as UpdateHid));
    expect(await settle(service.startUpdate(0xa8a4, 0x2255, '', image(300)))).toBe(true);
    const mouse = room.mouse();
    expect(updateChannelState(mouse.save())!.finishes.at(-1)).toMatchObject({ length: 300, ok: true });
    expect(mouse.problems).toEqual([]);
    room.dispose();
  });

  it('sends nothing to a mouse without the update channel', async () => {
    const room = createVirtualHid();
    const service = new UpdateService(new DeviceComm(() => room.hid as unknown as UpdateHid));
    expect(await settle(service.startUpdate(0xa8a4, 0x2255, '', image(10)))).toBe(false);
    expect(room.mouse().log).toEqual([]);
  });

  it('fails at a block that gets no reply, with nothing undone', async () => {
    const room = createVirtualHid({
      mice: [{ preset: 'wired', endpoints: [{ kind: UPDATE_KIND }], faults: [{ kind: 'silent', endpoint: 'update', command: 0x05 }] }],
    });
    const service = new UpdateService(new DeviceComm(() => room.hid as unknown as UpdateHid));
    expect(await settle(service.startUpdate(0xa8a4, 0x2255, '', image(100)))).toBe(false);
    const log = room.mouse().log.filter((e) => e.endpoint === 'update');
    expect(log.map((e) => e.command)).toEqual([0x01, 0x02, 0x03, 0x05]);
    expect(console.log).toHaveBeenCalledWith('[ERROR] 数据包 1 发送失败：设备无响应');
  });
});
