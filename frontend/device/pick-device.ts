// Choosing the permitted device to connect to and making its protocol object.
import { DeviceApi } from './device-api';
import { HidRegistry } from './hid-registry';
import { MouseDevice } from './mouse-device';
import type { HidDeviceFilterLike } from './types';

let current: MouseDevice | undefined;

/** The MouseDevice that pickDevice made last. */
export function currentDevice(): MouseDevice | undefined {
  return current;
}

/**
 * The permitted vendor mouse to connect to: with several, the lowest vendor id
 * whose product name matches (any when productName is ""); with one, that one.
 */
export async function pickDevice(filters: readonly HidDeviceFilterLike[] = [], productName = ''): Promise<MouseDevice | undefined> {
  const records = await HidRegistry.devices(false, filters);
  if (records.length === 0) return undefined;
  let record = records[0];
  if (records.length > 1) {
    const sorted = [...records].sort((a, b) => a.vendorId - b.vendorId);
    const found = productName === '' ? sorted[0] : sorted.find((r) => r.productName === productName);
    if (!found) return undefined;
    record = found;
  }
  current = new MouseDevice(new DeviceApi(record.address));
  // A debugging handle for the console; nothing reads it.
  (globalThis as { API?: MouseDevice }).API = current;
  return current;
}
