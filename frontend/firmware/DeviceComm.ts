// The update channel: a request-and-reply link of its own over WebHID. It looks only among the
// devices the page is already permitted to use (it never opens the chooser), keeps one device
// open, and for each request sends one output report and takes as the reply the first input
// report that arrives from the send on (of any report id) and that the caller accepts; reports
// it does not accept are skipped within the same wait. The wait ends as soon as the reply is in.
import type { UpdateHid, UpdateHidDevice, UpdateInputReportEvent } from './types';

/** Request and reply buffers: byte 0 the report id, bytes 1..64 the frame. */
export const BUFFER_SIZE = 65;
/** Frame bytes an output report carries unless the caller names a longer frame. */
export const DEFAULT_FRAME_LENGTH = 63;
/** Largest frame an output report can carry. */
export const MAX_FRAME_LENGTH = 64;
/** Which reply buffers (byte 0 the request's report id, then the report's data) answer a request. */
export type ReplyFilter = (reply: Uint8Array) => boolean;
const anyReply: ReplyFilter = () => true;

export interface FindOptions {
  ignoreProductName?: boolean;
}

const defaultHid = (): UpdateHid | undefined =>
  (globalThis as { navigator?: { hid?: UpdateHid } }).navigator?.hid;

export class DeviceComm {
  device: UpdateHidDevice | null = null;
  isConnected = false;
  /** frame length of the last send that succeeded; null before any and after a failed one */
  successfulDataLength: number | null = null;

  /** @param hid the permitted-device source; the page's `navigator.hid` when absent */
  constructor(private readonly hid: () => UpdateHid | undefined = defaultHid) {}

  /**
   * Takes the first permitted device with these ids (and this product name unless ignored)
   * that has a collection of exactly this usage page and usage (when both are given), opens it
   * and keeps it. False when none matches or the search fails.
   */
  async findDevice(
    vendorId: number,
    productId: number,
    productName: string | null = null,
    usagePage: number | null = null,
    usage: number | null = null,
    options: FindOptions = {},
  ): Promise<boolean> {
    try {
      const hid = this.hid();
      if (!hid) throw new Error('WebHID is not available');
      const devices = await hid.getDevices();
      const checkName = productName != null && productName !== '' && !options.ignoreProductName;
      const found = devices.find(
        (d) =>
          d.vendorId === vendorId &&
          d.productId === productId &&
          (!checkName || d.productName === productName) &&
          (usagePage == null || usage == null || (d.collections ?? []).some((c) => c.usagePage === usagePage && c.usage === usage)),
      );
      if (!found) {
        console.warn('未找到匹配的设备');
        return false;
      }
      this.device = found;
      if (!found.opened) await found.open();
      this.isConnected = true;
      return true;
    } catch (error) {
      console.error('查找设备失败: ', error);
      return false;
    }
  }

  /** Closes the kept device (when open) and forgets it. */
  async disconnect(): Promise<void> {
    const device = this.device;
    this.device = null;
    this.isConnected = false;
    try {
      if (device?.opened) {
        await device.close();
        console.log('设备已断开');
      }
    } catch (error) {
      console.error('断开设备失败: ', error);
    }
  }

  /**
   * Sends frame bytes 1..frameLength of `request` with the report id of byte 0 and answers, as a
   * 65-byte buffer whose byte 0 is the request's report id, the first input report that arrives
   * from the send on and that `accept` takes (any report when absent); the others are skipped.
   * The wait ends with that report, or `timeoutMs` after the send with null. Null too without a
   * device or on any error. After an earlier success a failed send is tried once more.
   */
  async sendAndReceive(
    request: ArrayLike<number>,
    timeoutMs = 100,
    frameLength = DEFAULT_FRAME_LENGTH,
    accept: ReplyFilter = anyReply,
  ): Promise<Uint8Array | null> {
    const device = this.device;
    if (!device || !this.isConnected) {
      console.error('设备未连接');
      return null;
    }
    const buffer = new Uint8Array(BUFFER_SIZE);
    buffer.set(Array.from(request).slice(0, BUFFER_SIZE));
    // Settles with the accepted reply, or fails on an unusable one; the listener is there before
    // the send, so a reply that comes before the send's promise settles is not missed.
    let answered = false;
    let answer!: (reply: Uint8Array) => void;
    let refuse!: (error: unknown) => void;
    const replied = new Promise<Uint8Array>((resolve, reject) => {
      answer = resolve;
      refuse = reject;
    });
    // It may fail during the send, before the race below takes it up.
    replied.catch(() => {});
    const listener = (event: UpdateInputReportEvent) => {
      if (answered) return;
      const reply = rawBuffer(buffer[0], event.data);
      if (!accept(reply)) return;
      answered = true;
      if (event.data.byteLength > MAX_FRAME_LENGTH) refuse(new RangeError(`input report of ${event.data.byteLength} bytes`));
      else answer(reply);
    };
    let timer: ReturnType<typeof setTimeout> | undefined;
    try {
      const length = Math.min(MAX_FRAME_LENGTH, Math.max(1, frameLength));
      device.addEventListener('inputreport', listener);
      await this.send(device, buffer, length);
      const timedOut = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), timeoutMs)));
      const reply = await Promise.race([replied, timedOut]);
      if (reply === null) console.warn('接收数据超时');
      return reply;
    } catch (error) {
      console.error('Send/Receive error:', error);
      return null;
    } finally {
      answered = true;
      clearTimeout(timer);
      device.removeEventListener('inputreport', listener);
    }
  }

  sleep(ms: number): Promise<void> {
    return sleep(ms);
  }

  /** One send, and one more after a failure when an earlier send had succeeded. */
  private async send(device: UpdateHidDevice, buffer: Uint8Array, length: number): Promise<void> {
    const data = buffer.slice(1, 1 + length);
    if (this.successfulDataLength !== null) {
      try {
        await device.sendReport(buffer[0], data);
        this.successfulDataLength = length;
        return;
      } catch {
        console.warn('已知长度失败，尝试其他方式...');
        this.successfulDataLength = null;
      }
    }
    try {
      await device.sendReport(buffer[0], data);
      this.successfulDataLength = length;
    } catch (error) {
      // A send that fails twice does not end the exchange: the reply wait still runs.
      console.warn('63字节失败: ', error);
    }
  }
}

/** Byte 0 the request's report id, then the report's data; at least BUFFER_SIZE bytes, zero-filled. */
function rawBuffer(reportId: number, data: DataView): Uint8Array {
  const out = new Uint8Array(Math.max(BUFFER_SIZE, 1 + data.byteLength));
  out[0] = reportId;
  out.set(new Uint8Array(data.buffer, data.byteOffset, data.byteLength), 1);
  return out;
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
