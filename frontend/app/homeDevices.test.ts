import { describe, expect, it, vi } from 'vitest';
import type { HidDeviceRecord } from '../device/types';
import { cardAddress, scanDevices, type ScanLink } from './homeDevices';

const WIRED = '有线连接';
const RECEIVER = '2.4G连接';

function record(address: string): HidDeviceRecord {
  return { address, vendorId: 1, productId: 2, interface: 1, productName: 'VORNAX08', _device: {} as HidDeviceRecord['_device'] };
}

function link(devices: Record<string, { mode: string; online?: number }>): ScanLink {
  return {
    listDevices: async () => Object.keys(devices).map(record),
    probe: async (r) => ({ connectMode: devices[r.address].mode, online: devices[r.address].online }),
  };
}

describe('scanDevices', () => {
  it.each([
    ['a wired mouse always gives a card', { a: { mode: WIRED } }, ['a']],
    ['a receiver whose mouse is on gives a card', { a: { mode: RECEIVER, online: 2 } }, ['a']],
    ['a receiver whose mouse is off gives none', { a: { mode: RECEIVER, online: 1 } }, []],
    ['a receiver that does not answer gives none', { a: { mode: RECEIVER } }, []],
    ['cable and receiver keep the permitted order', { b: { mode: RECEIVER, online: 2 }, a: { mode: WIRED } }, ['b', 'a']],
  ])('%s', async (_name, devices, addresses) => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const entries = await scanDevices(link(devices));
    expect(entries.map((e) => e.address)).toEqual(addresses);
    for (const e of entries) expect(e).toMatchObject({ deviceId: '20251124094022', productImg: '/products/mouse.png' });
  });

  it('gives an empty list when a query fails', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const failing: ScanLink = { ...link({ a: { mode: WIRED } }), probe: async () => { throw new Error('gone'); } };
    expect(await scanDevices(failing)).toEqual([]);
  });
});

describe('cardAddress', () => {
  it('encodes the name as one query value', () => {
    expect(cardAddress('VORNAX08')).toBe('?productName=VORNAX08');
    expect(cardAddress('a b&c')).toBe('?productName=a%20b%26c');
  });
});
