// The opened device of one address: writes output reports and buffers input
// reports for the command channel, which takes each reply with a bounded read.
import { dataViewToList, toUnsignedByte } from './bytes';
import { HidRegistry } from './hid-registry';
import type { HidDeviceRecord, HidInputReportEventLike, HidInputReportHandler } from './types';

/** How long a read waits for the next input report before it gives an empty reply. */
export const READ_TIMEOUT_MS = 500;

export interface BufferedReport {
  /** arrival time, wall-clock milliseconds */
  currTime: number;
  /** the report's data without the report id */
  message: number[];
}

export type ReadCallback = (error: unknown, payload: number[]) => void;

/** address -> input reports that arrived with no read waiting, oldest first. */
export const reportBuffers = new Map<string, BufferedReport[]>();
/** Devices that already carry a buffering listener: one per device object, however many handles see it. */
const bufferedDevices = new WeakSet<object>();

/** address -> reads waiting for the next input report, oldest first. */
export const readWaiters = new Map<string, ReadCallback[]>();

/**
 * Starts readFunction and a timer together; settles with the read's payload or,
 * when the timer wins, an empty list. Never fails on a timeout. A waiter whose
 * read lost stays registered: it consumes the next report unless a newer read
 * clears it first.
 */
export function withReadTimeout(readFunction: (callback: ReadCallback) => void, timeoutMs = READ_TIMEOUT_MS): () => Promise<number[]> {
  return () =>
    new Promise<number[]>((resolve, reject) => {
      let settled = false;
      const timer = setTimeout(() => {
        if (settled) return;
        settled = true;
        resolve([]);
      }, timeoutMs);
      readFunction((error, payload) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        if (error) reject(error);
        else resolve(payload);
      });
    });
}

export class HidHandle {
  _hidDevice: HidDeviceRecord | undefined;
  interface = -1;
  vendorId = -1;
  productId = -1;
  productName = '';
  address = '';
  openPromise: Promise<void> = Promise.resolve();
  readonly readP: () => Promise<number[]>;

  constructor(address: string) {
    this.readP = withReadTimeout((cb) => this.read(cb));
    const record = HidRegistry.hid_cache.get(address);
    this._hidDevice = record;
    if (!record) return;
    this.vendorId = record.vendorId;
    this.productId = record.productId;
    this.address = record.address;
    this.interface = record.interface;
    this.productName = record.productName;
    if (!reportBuffers.has(this.address)) reportBuffers.set(this.address, []);
    if (!readWaiters.has(this.address)) readWaiters.set(this.address, []);
    if (!record._device.opened) void this.open();
    // A device another part of the page already opened still needs the buffering listener,
    // otherwise every command of this address would time out.
    else this.setupListeners();
  }

  /** Opens the device if it is not open yet; resolves once the open has settled, never fails. */
  async open(): Promise<void> {
    const device = this._hidDevice?._device;
    if (!device || device.opened) return;
    this.openPromise = device.open();
    this.setupListeners();
    try {
      await this.openPromise;
    } catch (error) {
      console.error('Failed to open HID device', this.address, error);
    }
  }

  /** Installs the buffering input-report listener (once per device object). */
  setupListeners(): void {
    const device = this._hidDevice?._device;
    if (!device || bufferedDevices.has(device)) return;
    bufferedDevices.add(device);
    const address = this.address;
    device.addEventListener('inputreport', (event: HidInputReportEventLike) => {
      const payload = dataViewToList(event.data);
      const waiters = readWaiters.get(address) ?? [];
      const waiter = waiters.shift();
      if (waiter) waiter(null, payload);
      else reportBuffers.get(address)?.push({ currTime: Date.now(), message: payload });
    });
  }

  /** Makes handler the device's single "oninputreport" handler (the report dispatcher). */
  addListeners(handler: HidInputReportHandler): void {
    const device = this._hidDevice?._device;
    if (device) device.oninputreport = handler;
  }

  /** Gives the next input report to callback: one buffered in this millisecond, else the next to arrive. */
  read(callback: ReadCallback): void {
    readWaiters.set(this.address, []);
    this.fastForwardGlobalBuffer(Date.now());
    const buffer = reportBuffers.get(this.address) ?? [];
    const report = buffer.shift();
    if (report) {
      callback(null, report.message);
      return;
    }
    readWaiters.get(this.address)?.push(callback);
  }

  /** Drops buffered reports older than time: a reply is only taken from the current millisecond on. */
  fastForwardGlobalBuffer(time: number): void {
    const buffer = reportBuffers.get(this.address);
    if (!buffer) return;
    while (buffer.length > 0 && buffer[0].currTime < time) buffer.shift();
  }

  /** Writes an output report: report id bytes[0], data bytes[1..] as unsigned bytes. Fails when the open failed or the write fails. */
  async hid_write(bytes: ArrayLike<unknown>): Promise<void> {
    const device = this._hidDevice?._device;
    if (!device) throw new Error('No HID device for address ' + JSON.stringify(this.address));
    await this.openPromise;
    const data = new Uint8Array(Math.max(0, bytes.length - 1));
    for (let i = 1; i < bytes.length; i++) data[i - 1] = toUnsignedByte(bytes[i]);
    await device.sendReport(toUnsignedByte(bytes[0]), data);
  }

  /** Sends a feature report of bytes[1..] under reportId, then receives the feature report of that id. */
  async hid_send_feature_report(reportId: number, bytes: ArrayLike<unknown>): Promise<DataView> {
    const device = this._hidDevice?._device;
    if (!device?.sendFeatureReport) throw new Error('Feature reports are not available');
    await this.openPromise;
    const data = new Uint8Array(Math.max(0, bytes.length - 1));
    for (let i = 1; i < bytes.length; i++) data[i - 1] = toUnsignedByte(bytes[i]);
    await device.sendFeatureReport(reportId, data);
    return this.hid_get_feature_report(reportId);
  }

  async hid_get_feature_report(reportId: number): Promise<DataView> {
    const device = this._hidDevice?._device;
    if (!device?.receiveFeatureReport) throw new Error('Feature reports are not available');
    await this.openPromise;
    return device.receiveFeatureReport(reportId);
  }
}

export function createHidHandle(address: string): HidHandle {
  return new HidHandle(address);
}
