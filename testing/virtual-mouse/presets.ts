// The devices a test can plug in, as literals: the R5 over its cable, over its receiver (two
// product ids), over Bluetooth, and two foreign devices that the configurator must not list.
import type { MouseStateInit } from './state';

/** A HID collection as WebHID describes it (only what the configurator reads is filled in). */
export interface CollectionInfo {
  usagePage: number;
  usage: number;
  type: number;
  children: CollectionInfo[];
  inputReports: { reportId: number }[];
  outputReports: { reportId: number }[];
  featureReports: { reportId: number }[];
}

export const collection = (usagePage: number, usage: number, reportIds: number[] = [0]): CollectionInfo => ({
  usagePage,
  usage,
  type: 1,
  children: [],
  inputReports: reportIds.map((reportId) => ({ reportId })),
  outputReports: reportIds.map((reportId) => ({ reportId })),
  featureReports: [],
});

/** The pointer collection and the vendor command collection of the R5. */
export const R5_COLLECTIONS: readonly CollectionInfo[] = [collection(0x01, 0x02), collection(0xff01, 0x10)];

export interface Preset {
  vendorId: number;
  productId: number;
  /** the device's own product name */
  productName: string;
  collections: readonly CollectionInfo[];
  /** whether the vendor firmware answers (the foreign device does not) */
  answers: boolean;
  state?: MouseStateInit;
}

export const PRESETS = {
  wired: {
    vendorId: 0xa8a4,
    productId: 0x2255,
    productName: 'R5 Wired',
    collections: R5_COLLECTIONS,
    answers: true,
  },
  receiver: {
    vendorId: 0xa8a5,
    productId: 0x2255,
    productName: 'R5 Receiver',
    collections: R5_COLLECTIONS,
    answers: true,
    state: { dongleVersion: '2.0.1' },
  },
  receiver2266: {
    vendorId: 0xa8a5,
    productId: 0x2266,
    productName: 'R5 Receiver',
    collections: R5_COLLECTIONS,
    answers: true,
    state: { dongleVersion: '2.0.1' },
  },
  bluetooth: {
    vendorId: 0xa8a4,
    productId: 0x2265,
    productName: 'R5 BT',
    collections: R5_COLLECTIONS,
    answers: true,
  },
  /** other ids, a pointer collection and a vendor collection other than 0xFF01/0x10 */
  foreign: {
    vendorId: 0x0f0f,
    productId: 0x0001,
    productName: 'Other Mouse',
    collections: [collection(0x01, 0x02), collection(0xff00, 0x01)],
    answers: false,
  },
  /** the R5's cable ids on an interface whose only vendor collection is 0xFF00/0x01 */
  foreignCollection: {
    vendorId: 0xa8a4,
    productId: 0x2255,
    productName: 'R5 Wired',
    collections: [collection(0x01, 0x02), collection(0xff00, 0x01)],
    answers: false,
  },
} as const satisfies Record<string, Preset>;

export type PresetName = keyof typeof PRESETS;
