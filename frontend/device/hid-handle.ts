// The opened device of one address: writes output reports and keeps input reports
// for the command channel, which takes each reply with a bounded read. A reply is
// taken only when it arrived after its command's write was issued, also when it
// came before the write's promise settled.
import { dataViewToList, toUnsignedByte } from './bytes';
import { HidRegistry } from './hid-registry';
import type { HidDeviceRecord, HidInputReportEventLike, HidInputReportHandler } from './types';

/** How long a read waits for its reply before it gives an empty reply. */
export const READ_TIMEOUT_MS = 500;

export interface BufferedReport {
  /** arrival time, wall-clock milliseconds */
  currTime: number;
  /** the report's data without the report id */
  message: number[];
}

export type ReadCallback = (error: unknown, payload: number[]) => void;
/** Which input reports a read takes as its reply. */
export type ReplyFilter = (payload: number[]) => boolean;
/** A read that takes whatever input report comes. */
export const anyReport: ReplyFilter = () => true;

export interface ReadWaiter {
  accept: ReplyFilter;
  callback: ReadCallback;
}

/**
 * address -> input reports that arrived after the pending write was issued and before its read
 * began, oldest first. A device (or our own WebHID layer) may answer before the write's promise
 * settles; those replies wait here for the read.
 */
export const reportBuffers = new Map<string, BufferedReport[]>();
/** Devices that already carry a buffering listener: one per device object, however many handles see it. */
const bufferedDevices = new WeakSet<object>();

/** address -> reads waiting for their reply, oldest first. A read leaves the list when it ends. */
export const readWaiters = new Map<string, ReadWaiter[]>();
/** Addresses whose write has been issued and whose read has not ended: only then are reports kept. */
const pendingExchanges = new Set<string>();

function listOf<T>(map: Map<string, T[]>, address: string): T[] {
  let list = map.get(address);
  if (!list) {
    list = [];
    map.set(address, list);
  }
  return list;
}

/**
 * Starts readFunction and a timer together; settles with the read's payload or,
 * when the timer wins, an empty list. Never fails on a timeout. Either way the
 * read is withdrawn, so a report that comes later reaches no expired read.
 */
export function withReadTimeout(
  readFunction: (callback: ReadCallback, accept: ReplyFilter) => (() => void) | void,
  timeoutMs = READ_TIMEOUT_MS,
): (accept?: ReplyFilter) => Promise<number[]> {
  return (accept = anyReport) =>
    new Promise<number[]>((resolve, reject) => {
      let settled = false;
      let withdraw: (() => void) | void = undefined;
      const timer = setTimeout(() => {
        if (settled) return;
        settled = true;
        withdraw?.();
        resolve([]);
      }, timeoutMs);
      withdraw = readFunction((error, payload) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        if (error) reject(error);
        else resolve(payload);
      }, accept);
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
  /** The bounded read: the first report accept takes (any when absent), or [] after READ_TIMEOUT_MS. */
  readonly readP: (accept?: ReplyFilter) => Promise<number[]>;

  constructor(address: string) {
    this.readP = withReadTimeout((cb, accept) => this.read(cb, accept));
    const record = HidRegistry.hid_cache.get(address);
    this._hidDevice = record;
    if (!record) return;
    this.vendorId = record.vendorId;
    this.productId = record.productId;
    this.address = record.address;
    this.interface = record.interface;
    this.productName = record.productName;
    listOf(reportBuffers, this.address);
    listOf(readWaiters, this.address);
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
      const waiters = listOf(readWaiters, address);
      const i = waiters.findIndex((w) => w.accept(payload));
      if (i >= 0) {
        const [waiter] = waiters.splice(i, 1);
        waiter.callback(null, payload);
      } else if (waiters.length === 0 && pendingExchanges.has(address)) {
        // The write is out and its read has not begun: this may be its reply.
        listOf(reportBuffers, address).push({ currTime: Date.now(), message: payload });
      }
      // Otherwise the report answers no read of this address (the dispatcher still sees it).
    });
  }

  /** Makes handler the device's single "oninputreport" handler (the report dispatcher). */
  addListeners(handler: HidInputReportHandler): void {
    const device = this._hidDevice?._device;
    if (device) device.oninputreport = handler;
  }

  /**
   * Marks the write of a command as issued: from now on the address keeps arriving reports for
   * the read that follows, and whatever arrived before is no reply to it.
   */
  beginExchange(): void {
    reportBuffers.set(this.address, []);
    pendingExchanges.add(this.address);
  }

  /**
   * Gives callback the first report that accept takes: one kept since the write was issued, else
   * the next to arrive. Gives back the withdrawal, which ends the read without a reply.
   */
  read(callback: ReadCallback, accept: ReplyFilter = anyReport): () => void {
    const address = this.address;
    const end = () => {
      pendingExchanges.delete(address);
      reportBuffers.set(address, []);
    };
    const kept = listOf(reportBuffers, address);
    const report = kept.find((r) => accept(r.message));
    if (report) {
      end();
      callback(null, report.message);
      return () => {};
    }
    const waiter: ReadWaiter = {
      accept,
      callback: (error, payload) => {
        end();
        callback(error, payload);
      },
    };
    listOf(readWaiters, address).push(waiter);
    return () => {
      const waiters = listOf(readWaiters, address);
      const i = waiters.indexOf(waiter);
      if (i >= 0) waiters.splice(i, 1);
      end();
    };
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
