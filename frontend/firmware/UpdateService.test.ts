import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DeviceComm } from './DeviceComm';
import { echoResponder, FakeUpdateDevice, hidOf, settle as settleOn, type SentReport } from './fake-update-device.testkit';
import { UpdateService } from './UpdateService';

const WIRED = { vendorId: 0xa8a4, productId: 0x2255 };
const UPDATE_11 = { usagePage: 0xff06, usage: 0x02 };
const UPDATE_0 = { usagePage: 0x01, usage: 0x00 };
const BASE = 0x8000_1000;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

const settle = <T>(p: Promise<T>) => settleOn(p, (ms) => vi.advanceTimersByTimeAsync(ms));

/** Follows a promise's state without awaiting it. */
function track<T>(p: Promise<T>) {
  const t: { done: boolean; value?: T } = { done: false };
  void p.then((value) => Object.assign(t, { done: true, value }));
  return t;
}

function setup(collection = UPDATE_11, respond = echoResponder(BASE)) {
  const device = new FakeUpdateDevice(WIRED.vendorId, WIRED.productId, [{ usagePage: 0xff01, usage: 0x10 }, collection], respond);
  const comm = new DeviceComm(hidOf(device));
  const service = new UpdateService(comm);
  const progress: number[] = [];
  service.setProgressCallback((p) => progress.push(p));
  const update = (image: Uint8Array) => settle(service.startUpdate(WIRED.vendorId, WIRED.productId, 'VORNAX08', image));
  return { device, comm, service, progress, update };
}

const image = (length: number) => Uint8Array.from({ length }, (_, i) => (i + 1) & 0xff);
const commands = (sent: SentReport[]) => sent.map((s) => s.bytes[0]);
const hex = (bytes: number[]) => bytes.map((b) => b.toString(16).padStart(2, '0')).join(' ');
const zeros = (n: number) => new Array(n).fill(0);

describe('UpdateService frames', () => {
  it('writes a 100-byte image on report id 11 as two 63-byte blocks, the last zero-padded', async () => {
    const { device, update } = setup();
    expect(await update(image(100))).toBe(true);
    expect(commands(device.sent)).toEqual([0x01, 0x02, 0x03, 0x05, 0x05, 0x09]);
    expect(device.sent.every((s) => s.reportId === 11 && s.bytes.length === 63)).toBe(true);
    const [, , , first, last, finish] = device.sent.map((s) => s.bytes);
    // command, size n + 9, address, size n, data
    expect(hex(first.slice(0, 9))).toBe('05 3f 00 00 10 00 80 36 00');
    expect(first.slice(9)).toEqual(Array.from(image(54)));
    expect(hex(last.slice(0, 9))).toBe('05 3f 00 36 10 00 80 36 00');
    expect(last.slice(9)).toEqual([...Array.from(image(100).subarray(54)), ...zeros(8)]);
    expect(finish).toEqual([0x09, 0x08, 0x00, 100, 0, 0, 0, 0, 0, 0, 0, ...zeros(52)]);
  });

  it('sends the whole 64-byte block frame on report id 0, so no image byte is dropped', async () => {
    const { device, update } = setup(UPDATE_0);
    expect(await update(image(100))).toBe(true);
    expect(device.sent.every((s) => s.reportId === 0)).toBe(true);
    const blocks = device.sent.filter((s) => s.bytes[0] === 0x05).map((s) => s.bytes);
    expect(blocks.map((b) => b.length)).toEqual([64, 64]);
    expect(hex(blocks[0].slice(0, 9))).toBe('05 40 00 00 10 00 80 37 00');
    expect(blocks[0].slice(9)).toEqual(Array.from(image(55)));
    expect(hex(blocks[1].slice(0, 9))).toBe('05 40 00 37 10 00 80 37 00');
    expect(blocks[1].slice(9)).toEqual([...Array.from(image(100).subarray(55)), ...zeros(10)]);
    expect(device.sent.filter((s) => s.bytes[0] !== 0x05).map((s) => s.bytes.length)).toEqual([63, 63, 63, 63]);
  });

  it('carries the length and checksum in the finishing frame', async () => {
    const { device, update } = setup();
    const img = new Uint8Array(259);
    img.set([0x61, 0x62, 0x63], 256);
    await update(img);
    expect(device.sent.at(-1)!.bytes.slice(0, 11)).toEqual([0x09, 0x08, 0x00, 0x03, 0x01, 0, 0, 0x9b, 0x98, 0x7d, 0x13]);
  });

  it.each([
    [1, 1],
    [4095, 1],
    [4096, 1],
    [8192, 2],
    [8193, 3],
    [409600, 100],
  ])('an image of %d bytes erases exactly the %d sector(s) it covers from the base address', async (length, sectors) => {
    // The blocks go unanswered, so the update stops at the first one: only the erases matter here.
    const { device, update } = setup(UPDATE_11, (s, i) => (s.bytes[0] === 0x05 ? null : echoResponder(BASE)(s, i)));
    await update(image(length));
    const erases = device.sent.filter((s) => s.bytes[0] === 0x03).map((s) => s.bytes);
    expect(erases.map((e) => new DataView(Uint8Array.from(e).buffer).getUint32(3, true))).toEqual(
      Array.from({ length: sectors }, (_, k) => (BASE + 4096 * k) >>> 0),
    );
    expect(erases.every((e) => e[1] === 0x06 && e[2] === 0x00)).toBe(true);
  });

  it.each([
    ['ends inside its last erased sector, padded', 100, 11, 54],
    ['would be padded past its last erased sector', 4096, 11, 46],
    ['would be padded past its last erased sector (report id 0)', 8192, 0, 52],
    ['ends on a block boundary', 4104, 11, 54],
  ])('the last block of an image that %s (%d bytes, report id %d) announces %d bytes; every other block a full one', async (_name, length, reportId, announced) => {
    const { device, update } = setup(reportId === 0 ? UPDATE_0 : UPDATE_11);
    expect(await update(image(length))).toBe(true);
    const n = reportId === 0 ? 55 : 54;
    const blocks = device.sent.filter((s) => s.bytes[0] === 0x05).map((s) => s.bytes);
    const sizes = blocks.map((b) => [b[1] | (b[2] << 8), b[7] | (b[8] << 8)]);
    expect(sizes).toEqual([...new Array(blocks.length - 1).fill([n + 9, n]), [announced + 9, announced]]);
    const remaining = length - (blocks.length - 1) * n;
    const last = blocks.at(-1)!;
    expect(last.slice(9, 9 + remaining)).toEqual(Array.from(image(length).subarray(length - remaining)));
    expect(last.slice(9 + remaining).every((b) => b === 0)).toBe(true);
  });

  it('reports 0, 5, 6, 10, the erase steps, 15, the block steps, 95, 100', async () => {
    const { progress, update } = setup();
    await update(image(8192));
    const blocks = Math.ceil(8192 / 54);
    expect(progress.slice(0, 4)).toEqual([0, 5, 6, 10]);
    expect(progress.slice(4, 7)).toEqual([10 + 5 * (4096 / 8192), 10 + 5 * (8192 / 8192), 15]);
    expect(progress.slice(7, 7 + blocks).at(-1)).toBe(95);
    expect(progress.slice(-3)).toEqual([95, 95, 100]);
    expect(progress).toHaveLength(7 + blocks + 2);
  });

  it('keeps the base address with bit 31 set unsigned and logs it in upper-case hex', async () => {
    const { service, update } = setup(UPDATE_11, echoResponder(0xfedc_ba98));
    await update(image(10));
    expect(service.otaBaseAddress).toBe(0xfedc_ba98);
    expect(console.log).toHaveBeenCalledWith(expect.stringContaining('起始地址=0xFEDCBA98'));
  });
});

describe('UpdateService failures', () => {
  it.each([
    [409600, true],
    [409601, false],
  ])('an image of %d bytes: %s', async (length, ok) => {
    const { device, update } = setup();
    expect(await update(new Uint8Array(length))).toBe(ok);
    if (!ok) {
      expect(device.sent).toEqual([]);
      expect(console.log).toHaveBeenCalledWith('[ERROR] 固件文件过大: 400 KB');
    }
  });

  it('refuses an empty image before the erase', async () => {
    const { device, update } = setup();
    expect(await update(new Uint8Array(0))).toBe(false);
    expect(device.sent).toEqual([]);
  });

  it('fails without an update interface and sends nothing', async () => {
    const { device, update } = setup({ usagePage: 0xff00, usage: 0x01 });
    expect(await update(image(100))).toBe(false);
    expect(device.sent).toEqual([]);
    expect(device.opened).toBe(false);
    expect(console.log).toHaveBeenCalledWith('[ERROR] 未找到升级设备');
  });

  const silentAt = (command: number) => (s: SentReport) => (s.bytes[0] === command ? null : echoResponder(BASE)(s, 0));
  const wrongAt = (command: number) => (s: SentReport) => {
    const r = echoResponder(BASE)(s, 0)!;
    if (s.bytes[0] === command) r[s.reportId === 0 ? 0 : 1] = 0x7f;
    return r;
  };

  it.each([
    ['no reply to the base address', silentAt(0x01), '获取基地址失败', [0x01]],
    ['a wrong echo to the version', wrongAt(0x02), '获取版本失败', [0x01, 0x02]],
    ['no reply to the erase', silentAt(0x03), '擦除失败', [0x01, 0x02, 0x03]],
    ['no reply to a block', silentAt(0x05), '数据包 1 发送失败：设备无响应', [0x01, 0x02, 0x03, 0x05]],
    ['a wrong echo to a block', wrongAt(0x05), '写入数据失败', [0x01, 0x02, 0x03, 0x05]],
  ])('%s stops the update there', async (_name, respond, line, sent) => {
    const { device, update } = setup(UPDATE_11, respond);
    expect(await update(image(100))).toBe(false);
    expect(commands(device.sent)).toEqual(sent);
    expect(console.log).toHaveBeenCalledWith(`[ERROR] ${line}`);
  });

  /** Each reply preceded by a report that is not it: a battery report, and the echo of another command. */
  const strayFirst = (stray: (s: SentReport) => number[]) => (device: FakeUpdateDevice) => {
    const input = device.input.bind(device);
    const respond = device.respond;
    device.respond = (sent, i) => {
      setTimeout(() => input(sent.reportId, stray(sent)), 1);
      return respond(sent, i);
    };
  };
  it.each([
    ['a battery report', strayFirst(() => [0xaa, 0x30, 80, 0])],
    ['the echo of another command', strayFirst((s) => echoResponder(0)({ ...s, bytes: [s.bytes[0] === 0x05 ? 0x03 : 0x05] }, 0)!)],
  ])('skips %s before each reply and completes the update', async (_name, disturb) => {
    const { device, update, progress } = setup();
    disturb(device);
    expect(await update(image(300))).toBe(true);
    expect(commands(device.sent)).toEqual([0x01, 0x02, 0x03, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x09]);
    expect(progress.at(-1)).toBe(100);
  });

  it('fails a step whose wait brings only stray reports, at the end of the wait', async () => {
    const { device, service } = setup(UPDATE_11, silentAt(0x03));
    strayFirst(() => [0xaa, 0x30, 80, 0])(device);
    const run = track(service.startUpdate(WIRED.vendorId, WIRED.productId, '', image(100)));
    while (device.sent.length < 3) await vi.advanceTimersByTimeAsync(1);
    expect(commands(device.sent)).toEqual([0x01, 0x02, 0x03]);
    const erased = Date.now();
    await vi.advanceTimersByTimeAsync(98);
    expect(run.done).toBe(false);
    await vi.advanceTimersByTimeAsync(3);
    expect([run.done, run.value]).toEqual([true, false]);
    expect(Date.now() - erased).toBeGreaterThanOrEqual(100);
    expect(console.log).toHaveBeenCalledWith('[ERROR] 擦除失败');
  });

  it('succeeds when the finishing frame gets no reply', async () => {
    const { device, update } = setup(UPDATE_11, silentAt(0x09));
    expect(await update(image(100))).toBe(true);
    expect(commands(device.sent).at(-1)).toBe(0x09);
  });

  it('takes a reply with another report id; its echo decides', async () => {
    const { device, update } = setup(UPDATE_11);
    const input = device.input.bind(device);
    device.input = (_id, bytes) => input(3, bytes);
    expect(await update(image(10))).toBe(true);
  });

  it('retries one rejected send once and goes on', async () => {
    const { device, update } = setup();
    device.rejectAt.add(2); // the erase, after two sends that went through
    expect(await update(image(100))).toBe(true);
    expect(commands(device.sent)).toEqual([0x01, 0x02, 0x03, 0x05, 0x05, 0x09]);
    expect(console.warn).toHaveBeenCalledWith('已知长度失败，尝试其他方式...');
  });

  it('stops before its next exchange when cancelled, and reports no progress after the cancel', async () => {
    const { device, service, progress } = setup();
    // Cancelled while the version request is out; its reply still comes.
    const respond = device.respond;
    device.respond = (sent, i) => {
      if (sent.bytes[0] === 0x02) service.cancel();
      return respond(sent, i);
    };
    const run = service.startUpdate(WIRED.vendorId, WIRED.productId, '', image(8192));
    expect(await settle(run)).toBe(false);
    expect(commands(device.sent)).toEqual([0x01, 0x02]);
    expect(progress).toEqual([0, 5, 6]);
    expect(service.cancelled).toBe(false);
  });
});
