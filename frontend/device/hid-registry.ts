// Finding the mouse among the permitted HID devices, giving every device object
// an address for the life of the page, and the connection-mode table.
import { getProductName } from '../platform';
import {
  ConnectModes,
  type ConnectMode,
  type HidDeviceFilterLike,
  type HidDeviceRecord,
  type HidLike,
  type HidLikeDevice,
} from './types';

export const VENDOR_USAGE_PAGE = 0xff01;
export const VENDOR_USAGE = 0x10;

/** The device chooser's filters: the vendor collection on the cable's and the receiver's ids. */
export const deviceFilters: readonly HidDeviceFilterLike[] = Object.freeze([
  Object.freeze({ usagePage: VENDOR_USAGE_PAGE, usage: VENDOR_USAGE, vendorId: 0xa8a4, productId: 0x2255 }),
  Object.freeze({ usagePage: VENDOR_USAGE_PAGE, usage: VENDOR_USAGE, vendorId: 0xa8a5, productId: 0x2255 }),
]);

export const UsagePage = { GENERIC_DESKTOP: 1, KEYBOARD: 7, BUTTON: 9, VENDOR_DEFINED_START: 0xff00 } as const;
export const GenericDesktopUsage = { MOUSE: 2, JOYSTICK: 4, GAMEPAD: 5, KEYBOARD: 6 } as const;
export const DeviceKind = {
  Unknown: 'unknown',
  Mouse: 'mouse',
  Keyboard: 'keyboard',
  Gamepad: 'gamepad',
  Joystick: 'joystick',
} as const;
export type DeviceKind = (typeof DeviceKind)[keyof typeof DeviceKind];

/** "vendorId-productId" in decimal -> connection mode. */
export const connectModeTable: Readonly<Record<string, ConnectMode>> = Object.freeze({
  '43172-8789': ConnectModes.Wired,
  '43173-8789': ConnectModes.Receiver,
  '43173-8806': ConnectModes.Receiver,
  '43172-8805': ConnectModes.Bluetooth,
});

/** The mode of a vendor/product pair; any pair the table lacks counts as wired. */
export function connectModeFor(vendorId: number, productId: number): ConnectMode {
  return connectModeTable[`${vendorId}-${productId}`] ?? ConnectModes.Wired;
}

let hidOverride: HidLike | undefined;

/** Use this HID backend instead of `navigator.hid` (undefined restores the page's own). */
export function setHidBackend(hid: HidLike | undefined): void {
  hidOverride = hid;
}

/** The HID backend in use, or undefined when the page offers none. */
export function getHidBackend(): HidLike | undefined {
  if (hidOverride) return hidOverride;
  const nav = (globalThis as { navigator?: { hid?: HidLike } }).navigator;
  return nav?.hid ?? undefined;
}

const GENERIC_USAGE_OF: Partial<Record<DeviceKind, number>> = {
  mouse: GenericDesktopUsage.MOUSE,
  keyboard: GenericDesktopUsage.KEYBOARD,
  gamepad: GenericDesktopUsage.GAMEPAD,
  joystick: GenericDesktopUsage.JOYSTICK,
};

/** Whether the device offers a collection of the kind (see detectDeviceKind for the order). */
export function hasDeviceKind(device: HidLikeDevice, kind: DeviceKind): boolean {
  const collections = device.collections;
  if (!collections) return false;
  const byCollection = collections.some((c) => {
    if (c.usagePage === UsagePage.GENERIC_DESKTOP) return c.usage === GENERIC_USAGE_OF[kind];
    if (c.usagePage === UsagePage.BUTTON) return kind === DeviceKind.Mouse;
    if (c.usagePage === UsagePage.KEYBOARD) return kind === DeviceKind.Keyboard;
    return false;
  });
  if (byCollection) return true;
  const hasVendor = collections.some((c) => (c.usagePage ?? 0) >= UsagePage.VENDOR_DEFINED_START);
  if (!hasVendor) return false;
  return kind === DeviceKind.Mouse || (kind === DeviceKind.Keyboard && (device.vendorId === 43174 || device.vendorId === 14391));
}

/** The first kind that holds, trying mouse, keyboard, gamepad, joystick; any vendor-defined collection makes a "mouse". */
export function detectDeviceKind(device: HidLikeDevice): DeviceKind {
  if (!device.collections) {
    console.log('设备 ' + (device.productName ?? '') + ' 没有 collections 属性');
    return DeviceKind.Unknown;
  }
  for (const kind of [DeviceKind.Mouse, DeviceKind.Keyboard, DeviceKind.Gamepad, DeviceKind.Joystick]) {
    if (hasDeviceKind(device, kind)) return kind;
  }
  return DeviceKind.Unknown;
}

/** The mice that carry the vendor collection 0xFF01/0x10. */
export function filterVendorMice(devices: readonly HidLikeDevice[]): HidLikeDevice[] {
  return devices.filter(
    (d) =>
      detectDeviceKind(d) === DeviceKind.Mouse &&
      (d.collections ?? []).some((c) => c.usagePage === VENDOR_USAGE_PAGE && c.usage === VENDOR_USAGE),
  );
}

/** A fresh address: the platform's random UUID, else "path:" and a random fraction. */
export function newDeviceAddress(): string {
  const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return 'path:' + String(Math.random());
}

function idOrMinus(value: number | undefined): number {
  return typeof value === 'number' ? value : -1;
}

/** Registry of tagged devices: address -> the newest record of that address. */
export const HidRegistry = {
  hid_cache: new Map<string, HidDeviceRecord>(),

  /** The permitted vendor mice, tagged; prompts with the chooser when none is permitted or forcePrompt is set. */
  async devices(forcePrompt = false, filters: readonly HidDeviceFilterLike[] = []): Promise<HidDeviceRecord[]> {
    let list = await HidRegistry.getFilteredDevices();
    if (list.length === 0 || forcePrompt) {
      try {
        await HidRegistry.requestDevice(filters);
      } catch (error) {
        console.error('error', error);
        return [];
      }
      list = await HidRegistry.getFilteredDevices();
    }
    return list.map((d) => tagHidDevice(d));
  },

  /** The permitted devices kept by filterVendorMice; any failure gives an empty list. */
  async getFilteredDevices(): Promise<HidLikeDevice[]> {
    try {
      const hid = getHidBackend();
      if (!hid) return [];
      return filterVendorMice(await hid.getDevices());
    } catch {
      return [];
    }
  },

  /** Opens the chooser; tags every granted device and gives the one with the lowest vendor id. Errors pass on. */
  async requestDevice(filters: readonly HidDeviceFilterLike[] = []): Promise<HidLikeDevice | undefined> {
    const hid = getHidBackend();
    if (!hid) throw new Error('WebHID is not available');
    const granted = await hid.requestDevice({ filters: [...filters] });
    if (!granted || granted.length === 0) return undefined;
    granted.forEach((d) => tagHidDevice(d));
    return [...granted].sort((a, b) => idOrMinus(a.vendorId) - idOrMinus(b.vendorId))[0];
  },

  getDeviceType(device: HidLikeDevice): DeviceKind {
    return detectDeviceKind(device);
  },
};

/** Makes the record of a device object, keeping the address already stored on the object. */
export function tagHidDevice(device: HidLikeDevice): HidDeviceRecord {
  const address = device._address ?? newDeviceAddress();
  device._address = address;
  const record: HidDeviceRecord = {
    _device: device,
    interface: 1,
    vendorId: idOrMinus(device.vendorId),
    productId: idOrMinus(device.productId),
    address,
    productName: getProductName(device.productName ?? ''),
  };
  HidRegistry.hid_cache.set(address, record);
  return record;
}
