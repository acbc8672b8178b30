// The update channel: a request-and-reply link of its own over WebHID. It looks only among the
// devices the page is already permitted to use (it never opens the chooser), keeps one device
// open, and for each request sends one output report and takes the first input report that
// arrives after it, of any report id, as the reply.
import type { UpdateHid, UpdateHidDevice, UpdateInputReportEvent } from './types';

/** Request and reply buffers: byte 0 the report id, bytes 1..64 the frame. */
export const BUFFER_SIZE = 65;
/** Frame bytes an output report carries unless the caller names a longer frame. */
export const DEFAULT_FRAME_LENGTH = 63;
/** Largest frame an output report can carry. */
export const MAX_FRAME_LENGTH = 64;
/** The reply poll step. */
export const POLL_MS = 10;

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
   * Sends frame bytes 1..frameLength of `request` with the report id of byte 0 and answers the
   * first input report that arrives within about `timeoutMs` (10 ms first, then 10 ms steps), as
   * a 65-byte buffer whose byte 0 is the request's report id. Null without a device, without a
   * reply, or on any error. After an earlier success a failed send is tried once more.
   */
  async sendAndReceive(request: ArrayLike<number>, timeoutMs = 100, frameLength = DEFAULT_FRAME_LENGTH): Promise<Uint8Array | null> {
    const device = this.device;
    if (!device || !this.isConnected) {
      console.error('设备未连接');
      return null;
    }
    let reply: DataView | null = null;
    const listener = (event: UpdateInputReportEvent) => {
      if (reply === null) reply = event.data;
    };
    try {
      const buffer = new Uint8Array(BUFFER_SIZE);
      buffer.set(Array.from(request).slice(0, BUFFER_SIZE));
      const length = Math.min(MAX_FRAME_LENGTH, Math.max(1, frameLength));
      device.addEventListener('inputreport', listener);
      await this.send(device, buffer, length);
      await sleep(POLL_MS);
      if (reply === null) {
        const since = Date.now();
        while (reply === null && Date.now() - since < timeoutMs) await sleep(POLL_MS);
        if (reply === null) console.warn('接收数据超时');
      }
      return reply === null ? null : replyBuffer(buffer[0], reply);
    } catch (error) {
      console.error('Send/Receive error:', error);
      return null;
    } finally {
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

function replyBuffer(reportId: number, data: DataView): Uint8Array {
  if (data.byteLength > MAX_FRAME_LENGTH) throw new RangeError(`input report of ${data.byteLength} bytes`);
  const out = new Uint8Array(BUFFER_SIZE);
  out[0] = reportId;
  out.set(new Uint8Array(data.buffer, data.byteOffset, data.byteLength), 1);
  return out;
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
