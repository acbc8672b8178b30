// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installShim, STORAGE_KEY } from './shim';

/** What a reload does to the shim: the page's globals go, sessionStorage stays. */
function reload(options = {}) {
  delete window.__virtualMouse;
  installShim(options);
  return window.__virtualMouse!;
}

const hid = () => (navigator as unknown as { hid: { getDevices(): Promise<{ productId: number; open(): Promise<void>; sendReport(id: number, d: Uint8Array): Promise<void> }[]> } }).hid;

beforeEach(() => {
  sessionStorage.clear();
  delete window.__virtualMouse;
});
afterEach(() => vi.restoreAllMocks());

describe('the in-page mouse', () => {
  it('puts the room in place of navigator.hid and keeps it across a reload', async () => {
    const control = reload({ mice: [{ preset: 'receiver' }] });
    const [device] = await hid().getDevices();
    expect(device.productId).toBe(0x2255);
    await device.open();
    await device.sendReport(0, Uint8Array.from([0x55, 0x21, 0x01, 0x00, 0x03, 0, 0, 0, 0, 0, 9, ...new Array(53).fill(0)]));
    window.dispatchEvent(new Event('pagehide'));
    control.unplug();

    const after = reload({ mice: [{ preset: 'wired' }] });
    expect(after.mice()).toEqual([{ id: 'receiver', vendorId: 0xa8a5, productId: 0x2255, plugged: false, granted: true }]);
    expect(after.state().lighting).toBe(9);
    expect(after.log().map((e) => e.bytes.slice(0, 2))).toEqual([[0x55, 0x21]]);
    expect(await hid().getDevices()).toEqual([]);
  });

  it('reset starts the room over from new options', () => {
    const control = reload();
    control.setState({ online: 1 });
    control.reset({ mice: [{ preset: 'bluetooth' }] });
    expect(reload().mice().map((m) => m.id)).toEqual(['bluetooth']);
  });

  it('keeps the newest part of the log when the storage is full', async () => {
    const control = reload({ mice: [{ faults: [{ kind: 'silent' }] }] });
    const [device] = await hid().getDevices();
    await device.open();
    for (let i = 0; i < 1500; i++) await device.sendReport(0, Uint8Array.from([0x55, 0x52, i & 0xff, ...new Array(61).fill(0)]));
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, k: string, v: string) {
      if (v.length > 50000) throw new DOMException('full', 'QuotaExceededError');
      setItem.call(this, k, v);
    });
    control.setState({ version: '2.2.2' });
    vi.restoreAllMocks();
    const after = reload();
    expect(after.state().version).toBe('2.2.2');
    expect(after.log().map((e) => e.bytes[2])).toEqual(control.log().slice(-100).map((e) => e.bytes[2]));
  });

  it('starts afresh from the options when the saved room cannot be read', () => {
    sessionStorage.setItem(STORAGE_KEY, '{not json');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(reload({ mice: [{ preset: 'foreign' }] }).mice().map((m) => m.id)).toEqual(['foreign']);
    expect(errors).toHaveBeenCalled();
  });
});
