import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DeviceComm } from './DeviceComm';
import { echoResponder, FakeUpdateDevice, hidOf, settle as settleOn } from './fake-update-device.testkit';
import { DEFAULT_FIRMWARE_ADDRESS, FirmwareLoader, type FetchedResponse } from './FirmwareLoader';
import { FirmwareUpdateManager, PROGRESS_TEXT } from './FirmwareUpdateManager';
import type { FirmwareProgress } from './types';

const settle = <T>(p: Promise<T>) => settleOn(p, (ms) => vi.advanceTimersByTimeAsync(ms));
const realFetcher = FirmwareLoader.fetcher;

beforeEach(() => {
  vi.useFakeTimers();
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  FirmwareLoader.fetcher = realFetcher;
});

function response(body: ArrayLike<number> | string, init: { status?: number; statusText?: string; type?: string } = {}): FetchedResponse {
  const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : Uint8Array.from(body);
  const headers = new Map([['content-type', init.type ?? 'application/octet-stream'], ['content-length', String(bytes.length)]]);
  const status = init.status ?? 200;
  return {
    ok: status >= 200 && status < 300,
    status,
    statusText: init.statusText ?? 'OK',
    headers: { get: (n) => headers.get(n.toLowerCase()) ?? null },
    arrayBuffer: async () => bytes.buffer.slice(0),
  };
}

function serve(res: FetchedResponse | (() => Promise<FetchedResponse>)) {
  const fetcher = vi.fn(typeof res === 'function' ? res : async () => res);
  FirmwareLoader.fetcher = fetcher;
  return fetcher;
}

function setup() {
  const device = new FakeUpdateDevice(0xa8a4, 0x2255, [{ usagePage: 0xff06, usage: 0x02 }], echoResponder(0x1000));
  const manager = new FirmwareUpdateManager(new DeviceComm(hidOf(device)));
  const records: FirmwareProgress[] = [];
  manager.setProgressCallback((p) => records.push(p));
  const start = (address = '/fw.bin') => manager.startUpdate(0xa8a4, 0x2255, 'VORNAX08', address);
  return { device, manager, records, start };
}

const image = (n: number) => Uint8Array.from({ length: n }, (_, i) => i & 0xff);

describe('FirmwareUpdateManager', () => {
  it('emits the records of a successful update in order and closes the device 2000 ms later', async () => {
    serve(response(image(100)));
    const { device, records, start } = setup();
    expect(await settle(start())).toBe(true);
    expect(records.slice(0, 3)).toEqual([
      { percent: 0, message: '正在加载固件文件...', status: 'loading' },
      { percent: 5, message: '固件文件加载成功 (100 Bytes)', status: 'loading' },
      { percent: 5, message: '开始升级流程...', status: 'updating' },
    ]);
    const service = records.slice(3, -1);
    expect(service.map((r) => r.percent)).toEqual([0, 5, 6, 10, 15, 15, 15 + (54 / 100) * 80, 95, 95, 100]);
    expect(service.every((r) => r.status === 'updating' && r.message === `${Math.floor(r.percent)}%`)).toBe(true);
    expect(records.at(-1)).toEqual({ percent: 100, message: '固件升级成功！设备将自动重启', status: 'success' });
    await vi.advanceTimersByTimeAsync(1990);
    expect(device.opened).toBe(true);
    await vi.advanceTimersByTimeAsync(20);
    expect(device.opened).toBe(false);
  });

  it('turns 37.9 into the message "37%"', () => {
    const { manager, records } = setup();
    manager.updateService.updateProgress(37.9);
    expect(records).toEqual([{ percent: 37.9, message: '37%', status: 'updating' }]);
  });

  it('refuses a second update while one runs, without a record', async () => {
    serve(response(image(10)));
    const { records, start } = setup();
    const first = start();
    expect(await start()).toBe(false);
    expect(console.warn).toHaveBeenCalledWith('升级正在进行中，请勿重复操作');
    expect(records).toHaveLength(1);
    expect(await settle(first)).toBe(true);
  });

  it.each([
    ['a 404', () => Promise.resolve(response('nope', { status: 404, statusText: 'Not Found', type: 'text/plain' })), '加载固件文件失败: Not Found'],
    ['the start page in place of the image', () => Promise.resolve(response('<!DOCTYPE html><html></html>', { type: 'text/html' })), '加载固件文件失败: 不是固件文件 (text/html)'],
    ['a page sent as a binary', () => Promise.resolve(response('\n  <html><body>', { type: 'application/octet-stream' })), '加载固件文件失败: 不是固件文件 (网页)'],
    ['an empty body', () => Promise.resolve(response([])), '加载固件文件失败: 固件文件为空'],
    ['an image over 409600 bytes', () => Promise.resolve(response(new Uint8Array(409601))), '加载固件文件失败: 固件文件过大: 409601 字节'],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
  ])('%s fails the load and sends nothing', async (_name, fetcher, message) => {
    serve(fetcher);
    const { device, records, start } = setup();
    expect(await settle(start())).toBe(false);
    expect(records.map((r) => [r.percent, r.message, r.status])).toEqual([
      [0, PROGRESS_TEXT.loading, 'loading'],
      [0, `升级失败: ${message}`, 'error'],
    ]);
    expect(device.sent).toEqual([]);
    expect(device.opened).toBe(false);
  });

  it('loads the default image when no address is given', async () => {
    const fetcher = serve(response([], { status: 404, statusText: 'Not Found' }));
    const { start } = setup();
    await settle(start(''));
    expect(fetcher).toHaveBeenCalledWith(DEFAULT_FIRMWARE_ADDRESS);
  });

  it('emits the failure record when the transfer fails, and keeps the device open', async () => {
    serve(response(image(100)));
    const { device, records, start } = setup();
    device.respond = (s) => (s.bytes[0] === 0x03 ? null : echoResponder()(s, 0));
    expect(await settle(start())).toBe(false);
    expect(records.at(-1)).toEqual({ percent: 0, message: '固件升级失败，请重试', status: 'error' });
    await vi.advanceTimersByTimeAsync(3000);
    expect(device.opened).toBe(true);
  });

  it('a new update cancels the pending close of the previous success', async () => {
    serve(response(image(100)));
    const { device, start } = setup();
    await settle(start());
    await vi.advanceTimersByTimeAsync(1500);
    const second = start();
    await vi.advanceTimersByTimeAsync(600); // past the first update's 2000 ms
    expect(device.opened).toBe(true);
    expect(await settle(second)).toBe(true);
  });

  it('cancel stops the transfer and stays busy until the loop has ended', async () => {
    serve(response(image(4000)));
    const { device, manager, records, start } = setup();
    const run = start();
    await vi.advanceTimersByTimeAsync(60);
    manager.cancel();
    expect(records.at(-1)).toEqual({ percent: 0, message: '升级已取消', status: 'idle' });
    expect(manager.isUpdating).toBe(true);
    expect(await start()).toBe(false);
    const sentAtCancel = device.sent.length;
    expect(await settle(run)).toBe(false);
    expect(manager.isUpdating).toBe(false);
    expect(device.sent.length).toBeLessThanOrEqual(sentAtCancel);
    expect(device.opened).toBe(false);
    expect(records.at(-1)!.message).toBe('升级已取消');
  });

  it.each([
    ['a block', 0x05],
    ['the erase', 0x03],
  ])('no progress record follows the cancel, even when the reply to %s is already in', async (_name, command) => {
    serve(response(image(4000)));
    const { device, manager, records, start } = setup();
    const input = device.input.bind(device);
    device.input = (reportId, bytes) => {
      input(reportId, bytes);
      // The user cancels right after the reply reached the channel, before the update goes on.
      if (bytes[1] === command && manager.isUpdating) manager.cancel();
    };
    expect(await settle(start())).toBe(false);
    const cancelledAt = records.findIndex((r) => r.message === PROGRESS_TEXT.cancelled);
    expect(cancelledAt).toBeGreaterThan(0);
    expect(records.slice(cancelledAt + 1)).toEqual([]);
  });

  it('cancel while the image loads: the update never reaches the device', async () => {
    let release: (r: FetchedResponse) => void = () => {};
    serve(() => new Promise((resolve) => (release = resolve)));
    const { device, manager, start } = setup();
    const run = start();
    await vi.advanceTimersByTimeAsync(5);
    manager.cancel();
    release(response(image(100)));
    expect(await settle(run)).toBe(false);
    expect(device.sent).toEqual([]);
    expect(device.opened).toBe(false);
  });

  it('cancel does nothing while idle', () => {
    const { manager, records } = setup();
    manager.cancel();
    expect(records).toEqual([]);
  });
});
