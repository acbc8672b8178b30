// The home page's device list: which permitted mice get a card, and the chooser that adds one.
import { ConnectModes, type ConnectMode, type HidDeviceFilterLike, type HidDeviceRecord } from '../device/types';
import { DEVICE_ID, getProductImage } from '../platform';

/** The vendor command collection; the home page's chooser filters by it alone. */
export const HOME_CHOOSER_FILTER: readonly HidDeviceFilterLike[] = [{ usagePage: 0xff01, usage: 0x10 }];

/** Online-status answer of a wireless mouse that is switched on and in range. */
export const MOUSE_ONLINE = 2;

export interface HomeDeviceEntry extends HidDeviceRecord {
  productName: string;
  deviceId: string;
  productImg: string | undefined;
  connectMode: ConnectMode | string;
  online: boolean;
}

/** What a scan needs of the device link. */
export interface ScanLink {
  /** the permitted vendor mice, without asking for the chooser */
  listDevices(filters: readonly HidDeviceFilterLike[]): Promise<HidDeviceRecord[]>;
  /** the device's connection mode and its answer to the online-status request */
  probe(record: HidDeviceRecord): Promise<{ connectMode: ConnectMode | string; online: number | undefined }>;
}

async function entryFor(record: HidDeviceRecord, link: ScanLink): Promise<HomeDeviceEntry> {
  const { connectMode, online } = await link.probe(record);
  return {
    ...record,
    productName: record.productName ?? '',
    deviceId: DEVICE_ID,
    productImg: getProductImage(DEVICE_ID, 'white'),
    connectMode,
    online: connectMode === ConnectModes.Wired || online === MOUSE_ONLINE,
  };
}

/**
 * Lists the usable mice: every permitted device, queried all at once, kept when it has a
 * picture and is online (a wired one always is), in the order of the permitted list.
 * Any failure gives an empty list.
 */
export async function scanDevices(link: ScanLink): Promise<HomeDeviceEntry[]> {
  try {
    const records = await link.listDevices(HOME_CHOOSER_FILTER);
    if (records.length === 0) return [];
    const entries = await Promise.all(records.map((record) => entryFor(record, link)));
    console.log('list', entries);
    return entries.filter((entry) => !!entry.productImg && entry.online);
  } catch (error) {
    console.error('scan failed', error);
    return [];
  }
}

/** The address of a chosen card: the current one with "?productName=" and the encoded name. */
export function cardAddress(name: string): string {
  return `?productName=${encodeURIComponent(name)}`;
}
