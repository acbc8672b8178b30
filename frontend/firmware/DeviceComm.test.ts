import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DeviceComm } from './DeviceComm';
import { FakeUpdateDevice, hidOf, settle as settleOn } from './fake-update-device.testkit';

const settle = <T>(p: Promise<T>) => settleOn(p, (ms) => vi.advanceTimersByTimeAsync(ms));

/** Follows a promise's state without awaiting it. */
function track<T>(p: Promise<T>) {
  const t: { done: boolean; value?: T } = { done: false };
  void p.then((value) => Object.assign(t, { done: true, value }));
  return t;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

const dev = (vendorId: number, productId: number, name: string, ...collections: [number, number][]) =>
  new FakeUpdateDevice(vendorId, productId, collections.map(([usagePage, usage]) => ({ usagePage, usage })), () => null, name);

describe('DeviceComm.findDevice', () => {
  const other = dev(0xa8a5, 0x2255, 'R5 Receiver', [0xff06, 0x02]);
  const noUpdate = dev(0xa8a4, 0x2255, 'R5', [0xff01, 0x10]);
  const update = dev(0xa8a4, 0x2255, 'R5', [0xff01, 0x10], [0xff06, 0x02]);

  type FindArgs = Parameters<DeviceComm['findDevice']>;
  it.each<[string, FindArgs, FakeUpdateDevice | null]>([
    ['ids and collection', [0xa8a4, 0x2255, null, 0xff06, 0x02], update],
    ['ids only: the first in list order', [0xa8a4, 0x2255], noUpdate],
    ['a usage page without a usage is not checked', [0xa8a4, 0x2255, null, 0xff06, null], noUpdate],
    ['a product name that differs', [0xa8a4, 0x2255, 'Other', 0xff06, 0x02], null],
    ['a product name that differs, ignored', [0xa8a4, 0x2255, 'Other', 0xff06, 0x02, { ignoreProductName: true }], update],
    ['no collection 0x01/0x00', [0xa8a4, 0x2255, null, 0x01, 0x00], null],
  ])('%s', async (_name, args, expected) => {
    const comm = new DeviceComm(hidOf(other, noUpdate, update));
    const ok = await comm.findDevice(...args);
    expect(ok).toBe(expected !== null);
    expect(comm.device).toBe(expected);
    expect(comm.isConnected).toBe(expected !== null);
    if (expected) expect(expected.opened).toBe(true);
    await comm.disconnect();
  });

  it('answers false without WebHID and when the list fails', async () => {
    expect(await new DeviceComm(() => undefined).findDevice(1, 2)).toBe(false);
    const failing = new DeviceComm(() => ({ getDevices: () => Promise.reject(new Error('gone')) }));
    expect(await failing.findDevice(1, 2)).toBe(false);
    expect(console.error).toHaveBeenCalledWith('查找设备失败: ', expect.any(Error));
  });

  it('disconnect closes and forgets the device', async () => {
    const device = dev(1, 2, 'x', [0xff06, 2]);
    const comm = new DeviceComm(hidOf(device));
    await comm.findDevice(1, 2);
    await comm.disconnect();
    expect([device.opened, comm.device, comm.isConnected]).toEqual([false, null, false]);
  });
});

describe('DeviceComm.sendAndReceive', () => {
  async function connected(respond: FakeUpdateDevice['respond']) {
    const device = new FakeUpdateDevice(1, 2, [], respond);
    const comm = new DeviceComm(hidOf(device));
    await comm.findDevice(1, 2);
    return { device, comm };
  }
  const request = (reportId: number, ...frame: number[]) => [reportId, ...frame];

  it('sends frame bytes 1..63 with the report id and answers a 65-byte reply', async () => {
    const { device, comm } = await connected(() => [0x0b, 0x01, 0xaa]);
    const reply = await settle(comm.sendAndReceive(request(11, 0x01, 0x02), 100));
    expect(device.sent).toEqual([{ reportId: 11, bytes: [0x01, 0x02, ...new Array(61).fill(0)] }]);
    expect(Array.from(reply!.slice(0, 5))).toEqual([11, 0x0b, 0x01, 0xaa, 0]);
    expect(reply).toHaveLength(65);
    expect(device.listenerCount).toBe(0);
    expect(comm.successfulDataLength).toBe(63);
  });

  it('sends a longer frame whole when asked', async () => {
    const { device, comm } = await connected(() => [0]);
    const frame = Array.from({ length: 64 }, (_, i) => i + 1);
    await settle(comm.sendAndReceive([0, ...frame], 100, 64));
    expect(device.sent[0].bytes).toEqual(frame);
  });

  it('answers as soon as the reply is in, and null once the time-out has passed without one', async () => {
    const { device, comm } = await connected(() => null);
    const run = track(comm.sendAndReceive(request(0, 1), 100));
    await vi.advanceTimersByTimeAsync(99);
    setTimeout(() => device.input(0, [9]), 0);
    await vi.advanceTimersByTimeAsync(0);
    expect(Array.from(run.value!.slice(0, 2))).toEqual([0, 9]);
    const late = track(comm.sendAndReceive(request(0, 1), 100));
    await vi.advanceTimersByTimeAsync(99);
    expect(late.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect([late.done, late.value]).toEqual([true, null]);
    expect(console.warn).toHaveBeenCalledWith('接收数据超时');
    expect(device.listenerCount).toBe(0);
  });

  it('takes a reply that arrives before the send settles', async () => {
    const { device, comm } = await connected(() => [7]);
    Object.assign(device, { replyDelayMs: 1, settleDelayMs: 5 });
    const run = track(comm.sendAndReceive(request(0, 1), 100));
    await vi.advanceTimersByTimeAsync(5);
    expect(run.value?.[1]).toBe(7);
  });

  it('keeps the first of several reports', async () => {
    const { device, comm } = await connected(() => null);
    const run = comm.sendAndReceive(request(0, 1));
    device.input(5, [1]);
    device.input(0, [2]);
    await vi.advanceTimersByTimeAsync(10);
    expect((await run)![1]).toBe(1);
  });

  it('skips the reports the caller does not accept and takes the first it does, within the same wait', async () => {
    const { device, comm } = await connected(() => null);
    const accept = (reply: Uint8Array) => reply[1] === 0x05;
    const run = track(comm.sendAndReceive(request(0, 0x05), 100, 63, accept));
    await vi.advanceTimersByTimeAsync(1);
    device.input(0, [0xaa, 0x30, 80]);
    device.input(0, new Array(70).fill(0xee));
    await vi.advanceTimersByTimeAsync(50);
    expect(run.done).toBe(false);
    device.input(0, [0x05, 1]);
    await vi.advanceTimersByTimeAsync(0);
    expect(Array.from(run.value!.slice(0, 3))).toEqual([0, 0x05, 1]);
  });

  it('answers null for a report longer than 64 bytes', async () => {
    const { comm } = await connected(() => new Array(65).fill(1));
    const run = comm.sendAndReceive(request(0, 1));
    await vi.advanceTimersByTimeAsync(20);
    expect(await run).toBeNull();
    expect(console.error).toHaveBeenCalledWith('Send/Receive error:', expect.any(RangeError));
  });

  it('answers null without a device', async () => {
    expect(await new DeviceComm(hidOf()).sendAndReceive(request(0, 1))).toBeNull();
    expect(console.error).toHaveBeenCalledWith('设备未连接');
  });

  it.each([
    ['the first send fails: no second try', [0], 0, null],
    ['after a success a failed send is tried once more', [1], 2, 63],
    ['after a success both tries fail: the wait still runs', [1, 2], 1, null],
  ])('%s', async (_name, rejects, sends, learned) => {
    const { device, comm } = await connected(() => null);
    rejects.forEach((i) => device.rejectAt.add(i));
    for (let i = 0; i < (rejects[0] === 0 ? 1 : 2); i++) {
      const run = comm.sendAndReceive(request(0, 1), 20);
      await vi.advanceTimersByTimeAsync(40);
      expect(await run).toBeNull();
    }
    expect(device.sent).toHaveLength(sends);
    expect(comm.successfulDataLength).toBe(learned);
  });
});
