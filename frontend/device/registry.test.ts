import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeDevice, FakeHid, VENDOR_COLLECTION } from './fake-device.testkit';
import { connectModeFor, detectDeviceKind, filterVendorMice, HidRegistry, setHidBackend, tagHidDevice } from './hid-registry';
import { currentDevice, pickDevice } from './pick-device';
import type { HidCollectionInfoLike } from './types';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => setHidBackend(undefined));

const withCollections = (collections: HidCollectionInfoLike[] | undefined, vendorId = 0xa8a4) => new FakeDevice(vendorId, 0x2255, collections ?? 'none');

describe('device kinds and the vendor filter', () => {
  it.each([
    ['no collections list', undefined, 0xa8a4, 'unknown'],
    ['a generic-desktop mouse', [{ usagePage: 1, usage: 2 }], 0x1234, 'mouse'],
    ['a generic-desktop keyboard', [{ usagePage: 1, usage: 6 }], 0x1234, 'keyboard'],
    ['a gamepad', [{ usagePage: 1, usage: 5 }], 0x1234, 'gamepad'],
    ['a joystick', [{ usagePage: 1, usage: 4 }], 0x1234, 'joystick'],
    ['a button page', [{ usagePage: 9, usage: 1 }], 0x1234, 'mouse'],
    ['a keyboard page', [{ usagePage: 7, usage: 1 }], 0x1234, 'keyboard'],
    ['any vendor-defined collection', [{ usagePage: 0xff00, usage: 1 }], 0x1234, 'mouse'],
    ['a generic-desktop pointer', [{ usagePage: 1, usage: 1 }], 0x1234, 'unknown'],
  ])('%s is %s', (_name, collections, vendorId, kind) => {
    expect(detectDeviceKind(withCollections(collections, vendorId))).toBe(kind);
  });

  it('lists only mice with the collection 0xFF01/0x10', () => {
    const ok = withCollections([{ usagePage: 1, usage: 2 }, VENDOR_COLLECTION]);
    const devices = [ok, withCollections([{ usagePage: 0xff00, usage: 1 }]), withCollections([{ usagePage: 0xff01, usage: 1 }]), withCollections(undefined)];
    expect(filterVendorMice(devices)).toEqual([ok]);
  });
});

describe('addresses and records', () => {
  it('keeps one address per device object; the cache holds the newer record', () => {
    const device = new FakeDevice();
    const a = tagHidDevice(device);
    const b = tagHidDevice(device);
    expect(b.address).toBe(a.address);
    expect(HidRegistry.hid_cache.get(a.address)).toBe(b);
    expect(tagHidDevice(new FakeDevice()).address).not.toBe(a.address);
    expect(b).toMatchObject({ interface: 1, vendorId: 0xa8a4, productId: 0x2255, productName: 'VORNAX08' });
  });

  it('gives -1 ids for a device without ids', () => {
    const bare = Object.assign(new FakeDevice(), { vendorId: undefined, productId: undefined });
    expect(tagHidDevice(bare as unknown as FakeDevice)).toMatchObject({ vendorId: -1, productId: -1 });
  });
});

describe('listing and the chooser', () => {
  it('prompts when nothing is permitted and lists what was granted', async () => {
    const hid = new FakeHid([]);
    hid.chooserAnswer = [new FakeDevice()];
    setHidBackend(hid);
    expect(await HidRegistry.devices()).toHaveLength(1);
  });

  it('gives an empty list when the chooser fails or there is no WebHID', async () => {
    const hid = new FakeHid([]);
    hid.chooserFails = true;
    setHidBackend(hid);
    expect(await HidRegistry.devices()).toEqual([]);
    setHidBackend(undefined);
    expect(await HidRegistry.devices()).toEqual([]);
  });

  it('requestDevice gives the granted device with the lowest vendor id', async () => {
    const hid = new FakeHid([]);
    const receiver = new FakeDevice(0xa8a5);
    const cable = new FakeDevice(0xa8a4);
    hid.chooserAnswer = [receiver, cable];
    setHidBackend(hid);
    expect(await HidRegistry.requestDevice([])).toBe(cable);
    expect(receiver._address).toBeDefined();
  });
});

describe('pickDevice', () => {
  it.each([
    ['the cable before the receiver by name', [0xa8a5, 0xa8a4], 'VORNAX08', 0xa8a4],
    ['the lowest vendor id with no name', [0xa8a5, 0xa8a4], '', 0xa8a4],
    ['the only device whatever the name', [0xa8a5], 'Other', 0xa8a5],
  ])('takes %s', async (_name, vendors, productName, expected) => {
    setHidBackend(new FakeHid(vendors.map((v) => new FakeDevice(v))));
    const mouse = await pickDevice([], productName);
    expect(mouse?.vendorId).toBe(expected);
    expect(currentDevice()).toBe(mouse);
    expect((globalThis as { API?: unknown }).API).toBe(mouse);
  });

  it('makes nothing when two devices carry no matching name, and API keeps its value', async () => {
    setHidBackend(new FakeHid([new FakeDevice()]));
    const before = await pickDevice([], '');
    setHidBackend(new FakeHid([new FakeDevice(0xa8a4), new FakeDevice(0xa8a5)]));
    expect(await pickDevice([], 'Other')).toBeUndefined();
    expect((globalThis as { API?: unknown }).API).toBe(before);
  });
});

describe('connection mode', () => {
  it.each([
    // The literal texts: the state and the screens compare them as they stand.
    [0xa8a4, 0x2255, '有线连接'],
    [0xa8a5, 0x2255, '2.4G连接'],
    [0xa8a5, 0x2266, '2.4G连接'],
    [0xa8a4, 0x2265, '蓝牙连接'],
    [0xa8a4, 0x2266, '有线连接'],
    [-1, -1, '有线连接'],
  ])('%i/%i is %s', (vendorId, productId, mode) => {
    expect(connectModeFor(vendorId, productId)).toBe(mode);
  });

  it('a MouseDevice reports the mode of its handle', async () => {
    setHidBackend(new FakeHid([new FakeDevice(0xa8a4, 0x2265)]));
    expect(await (await pickDevice())!.getConnectMode()).toBe('蓝牙连接');
  });
});
