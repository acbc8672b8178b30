import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DeviceApi } from './device-api';
import { FakeDevice, reply } from './fake-device.testkit';
import { HidHandle, readWaiters } from './hid-handle';
import { tagHidDevice } from './hid-registry';

function connect(device = new FakeDevice()) {
  const { address } = tagHidDevice(device);
  return { device, address, api: new DeviceApi(address) };
}

/** Settles a promise's state without awaiting it. */
function track<T>(p: Promise<T>) {
  const t: { done: boolean; value?: T } = { done: false };
  void p.then((v) => Object.assign(t, { done: true, value: v }));
  return t;
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the bounded read', () => {
  it('ends with [] at 500 ms and withdraws its waiter, so a late report reaches no later read', async () => {
    const { device, address } = connect();
    const handle = new HidHandle(address);
    const first = track(handle.readP());
    await vi.advanceTimersByTimeAsync(499);
    expect(first.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(first.value).toEqual([]);
    expect(readWaiters.get(address)).toEqual([]);
    await vi.advanceTimersByTimeAsync(100);
    device.emit([9]);
    const second = track(handle.readP());
    await vi.advanceTimersByTimeAsync(10);
    device.emit([10]);
    await vi.advanceTimersByTimeAsync(0);
    expect(second.value).toEqual([10]);
    expect(readWaiters.get(address)).toEqual([]);
  });
});

describe('which input report answers a command', () => {
  const getConfig = [0, 0x55, 0x0e];
  const echo = (p: number[]) => reply(p[1], { 8: 0x42 });
  /** Marker, command and the byte that tells one reply from another; [] stays []. */
  const head = (r: number[]) => (r.length ? [r[0], r[1], r[8]] : []);

  it.each<{ name: string; prepare: (d: FakeDevice) => void; during?: (d: FakeDevice) => void; want: number[]; at: number }>([
    {
      name: 'its reply, arriving before the write settles',
      prepare: (d) => Object.assign(d, { replyDelayMs: 1, settleDelayMs: 6, responder: echo }),
      want: [0xaa, 0x0e, 0x42],
      at: 6,
    },
    {
      name: 'its reply, after a status report that came first',
      prepare: (d) => Object.assign(d, { replyDelayMs: 5, responder: echo }),
      during: (d) => d.emit(reply(0xfa)),
      want: [0xaa, 0x0e, 0x42],
      at: 5,
    },
    {
      name: "its reply, after another command's reply",
      prepare: (d) => Object.assign(d, { replyDelayMs: 5, responder: echo }),
      during: (d) => d.emit(reply(0x08, { 8: 0x99 })),
      want: [0xaa, 0x0e, 0x42],
      at: 5,
    },
    {
      name: 'nothing, when the only reply arrived before the write was issued',
      prepare: (d) => d.emit(reply(0x0e, { 8: 0x99 })),
      want: [],
      at: 500,
    },
  ])('takes $name', async ({ prepare, during, want, at }) => {
    const { device, api } = connect();
    await vi.advanceTimersByTimeAsync(0);
    prepare(device);
    const result = track(api.sendDeviceData(getConfig));
    await vi.advanceTimersByTimeAsync(1);
    during?.(device);
    await vi.advanceTimersByTimeAsync(at - 2);
    expect(result.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(head(result.value!)).toEqual(want);
  });

  it('gives each of three queued commands its own reply when every reply beats its write', async () => {
    const { device, address, api } = connect();
    Object.assign(device, { replyDelayMs: 0, settleDelayMs: 3, responder: echo });
    const replies = [0x08, 0x0e, 0x30].map((c) => track(api.sendDeviceData([0, 0x55, c])));
    await vi.advanceTimersByTimeAsync(10);
    expect(replies.map((r) => r.value?.slice(0, 2))).toEqual([[0xaa, 0x08], [0xaa, 0x0e], [0xaa, 0x30]]);
    expect(device.sent.map((s) => s.data[1])).toEqual([0x08, 0x0e, 0x30]);
    expect(readWaiters.get(address)).toEqual([]);
  });

  it('leaves a reply that came after its read timed out to nobody: the next command takes its own', async () => {
    const { device, api } = connect();
    const first = track(api.sendDeviceData(getConfig));
    await vi.advanceTimersByTimeAsync(500);
    expect(first.value).toEqual([]);
    await vi.advanceTimersByTimeAsync(100);
    device.emit(reply(0x0e, { 8: 0x99 }));
    device.responder = echo;
    const second = track(api.sendDeviceData(getConfig));
    await vi.advanceTimersByTimeAsync(5);
    expect(second.value?.[8]).toBe(0x42);
  });
});

describe('command channel', () => {
  it('writes three queued commands in order, each after the previous reply', async () => {
    const { device, api } = connect();
    device.responder = (p) => reply(p[1]);
    const replies = [0x08, 0x0e, 0x30].map((c) => track(api.sendDeviceData([0, 0x55, c])));
    await vi.advanceTimersByTimeAsync(1);
    expect(device.sent.map((s) => s.data[1])).toEqual([0x08]);
    await vi.advanceTimersByTimeAsync(2);
    expect(device.sent.map((s) => s.data[1])).toEqual([0x08, 0x0e]);
    await vi.advanceTimersByTimeAsync(10);
    expect(replies.map((r) => r.value?.slice(0, 2))).toEqual([[0xaa, 0x08], [0xaa, 0x0e], [0xaa, 0x30]]);
  });

  it('resolves each command of a silent device with [] 500 ms after its write', async () => {
    const { device, api } = connect();
    const replies = [1, 2, 3].map((c) => track(api.sendDeviceData([0, 0x55, c])));
    for (const [i, at] of [499, 500, 999, 1000, 1499, 1500].entries()) {
      await vi.advanceTimersByTimeAsync(at - (i === 0 ? 0 : [499, 500, 999, 1000, 1499, 1500][i - 1]));
      expect(replies.filter((r) => r.done)).toHaveLength(Math.floor((i + 1) / 2));
    }
    expect(replies.map((r) => r.value)).toEqual([[], [], []]);
    expect(device.sent).toHaveLength(3);
  });

  it('serialises two DeviceApi objects of one address', async () => {
    const { device, address, api } = connect();
    const other = new DeviceApi(address);
    expect(other.getHID()).toBe(api.getHID());
    device.responder = (p) => reply(p[1]);
    const a = track(api.sendDeviceData([0, 0x55, 0x01]));
    const b = track(other.sendDeviceData([0, 0x55, 0x02]));
    await vi.advanceTimersByTimeAsync(1);
    expect(device.sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(10);
    expect([a.value?.[1], b.value?.[1]]).toEqual([0x01, 0x02]);
  });

  it.each([
    ['the nine-element commit', 63, [0, 0x55, 0x10, 0xa5, 0x22, 0, 0, 0, 5]],
    ['a 65-element command', 64, [0, 0x55, 0x08, ...new Array(62).fill(0)]],
  ])('sends %s as report id 0 with a %i-byte payload', async (_name, size, command) => {
    const { device, api } = connect();
    void api.sendDeviceData(command);
    await vi.advanceTimersByTimeAsync(1);
    expect(device.sent[0].reportId).toBe(0);
    expect(device.sent[0].data).toHaveLength(size);
    expect(device.sent[0].data.slice(0, 8)).toEqual(command.slice(1, 9));
  });

  it('sends values as unsigned bytes: truncated, modulo 256, non-numbers as 0', async () => {
    const { device, api } = connect();
    void api.sendDeviceData([0, 256 + 3, -1, 7.9, 'x', undefined]);
    await vi.advanceTimersByTimeAsync(1);
    expect(device.sent[0].data.slice(0, 5)).toEqual([3, 255, 7, 0, 0]);
  });

  it.each([
    ['a refused send', (d: FakeDevice) => (d.failSend = true)],
    ['a failed open', (d: FakeDevice) => (d.failOpen = true)],
  ])('resolves after %s with [] at 500 ms and moves on', async (_name, breakIt) => {
    const device = new FakeDevice();
    breakIt(device);
    const { api } = connect(device);
    const a = track(api.sendDeviceData([0, 0x55, 1]));
    const b = track(api.sendDeviceData([0, 0x55, 2]));
    await vi.advanceTimersByTimeAsync(1000);
    expect([a.value, b.value]).toEqual([[], []]);
  });
});
