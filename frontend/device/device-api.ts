// The command channel of one device address: a first-in, first-out queue shared
// by every DeviceApi of the address, one command in flight, each answered by the
// first reply that echoes its command (AA and the command byte) and arrived after
// its write was issued, or by an empty reply after the read's bound.
import { toUnsignedByte } from './bytes';
import { commandLogger } from './command-logger';
import { isReplyTo } from './frames';
import { anyReport, createHidHandle, type HidHandle, type ReplyFilter } from './hid-handle';

export type QueuedOperation = () => Promise<unknown>;
/** Called when a queued command's write is issued (its turn has come). */
export type WriteHook = () => void;
export type QueueArgs = ['get', ArrayLike<unknown>, WriteHook?] | ['send_report', ArrayLike<unknown>] | QueuedOperation;

export interface SendOptions {
  /** called when the command's write is issued, after every earlier command of the address has ended */
  onWrite?: WriteHook;
}

export interface QueueEntry {
  res: (value: unknown) => void;
  rej: (error: unknown) => void;
  args: QueueArgs;
}

export interface CommandQueue {
  isFlushing: boolean;
  commandQueue: QueueEntry[];
}

/** Payload size of the whole frame: 64 elements = report id + 63 bytes, commands of 65 keep their length. */
export const FRAME_ELEMENTS = 64;

/** address -> the address's handle. */
export const hidHandles = new Map<string, { hid: HidHandle }>();
/** address -> the address's command queue. */
export const commandQueues = new Map<string, CommandQueue>();

function sizedReportLength(reportId: number): number {
  if (reportId === 0x52) return 64;
  if (reportId === 0x51) return 20;
  return 1000;
}

function padTo(bytes: ArrayLike<unknown>, length: number): number[] {
  const out = new Array<number>(Math.max(length, bytes.length)).fill(0);
  for (let i = 0; i < bytes.length; i++) out[i] = toUnsignedByte(bytes[i]);
  return out;
}

/** The reply filter of one command: AA and the command byte. */
export function repliesTo(command: number): ReplyFilter {
  return (payload) => isReplyTo(payload, command);
}

export class DeviceApi {
  address: string;
  readonly test = false;

  constructor(address: string) {
    this.address = address;
    if (!hidHandles.has(address)) hidHandles.set(address, { hid: createHidHandle(address) });
  }

  /** The queue record of this address, made on first use. */
  get commandQueueWrapper(): CommandQueue {
    let queue = commandQueues.get(this.address);
    if (!queue) {
      queue = { isFlushing: false, commandQueue: [] };
      commandQueues.set(this.address, queue);
    }
    return queue;
  }

  getHID(): HidHandle {
    let entry = hidHandles.get(this.address);
    if (!entry) {
      entry = { hid: createHidHandle(this.address) };
      hidHandles.set(this.address, entry);
    }
    return entry.hid;
  }

  getVendorIdId(): number {
    return this.getHID().vendorId;
  }

  getProductId(): number {
    return this.getHID().productId;
  }

  /** Queues a command (report id first) and resolves with the reply's payload, or [] when none came in time. */
  sendDeviceData(bytes: ArrayLike<unknown> = [], options: SendOptions = {}): Promise<number[]> {
    return this.enqueue(['get', bytes, options.onWrite]) as Promise<number[]>;
  }

  /** The same as sendDeviceData. */
  getDeviceData(bytes: ArrayLike<unknown> = []): Promise<number[]> {
    return this.sendDeviceData(bytes);
  }

  /** Queues a pause of ms milliseconds. */
  timeout(ms: number): Promise<void> {
    return this.enqueue(() => new Promise<void>((r) => setTimeout(r, ms))).then(() => undefined);
  }

  /** Queues a sized report (see webhid_send_report). */
  sendReport(bytes: ArrayLike<unknown>): Promise<unknown> {
    return this.enqueue(['send_report', bytes]);
  }

  /** Rebinds this channel to another address, making that address's handle when it has none. */
  refresh(address: string): void {
    this.address = address;
    if (!hidHandles.has(address)) hidHandles.set(address, { hid: createHidHandle(address) });
  }

  private enqueue(args: QueueArgs): Promise<unknown> {
    return new Promise<unknown>((res, rej) => {
      this.commandQueueWrapper.commandQueue.push({ res, rej, args });
      if (!this.commandQueueWrapper.isFlushing) void this.flushQueue();
    });
  }

  /** Runs the address's queue to its end; one loop per address. */
  async flushQueue(): Promise<void> {
    const queue = this.commandQueueWrapper;
    if (queue.isFlushing) return;
    queue.isFlushing = true;
    try {
      for (let entry = queue.commandQueue.shift(); entry; entry = queue.commandQueue.shift()) {
        await this.runEntry(entry);
      }
    } finally {
      queue.isFlushing = false;
    }
  }

  private async runEntry(entry: QueueEntry): Promise<void> {
    try {
      const args = entry.args;
      if (typeof args === 'function') {
        await args();
        entry.res(undefined);
      } else if (args[0] === 'send_report') {
        entry.res(await this.webhid_send_report(args[1]));
      } else {
        entry.res(await this.webhid_write_command(args[1], args[2]));
      }
    } catch (error) {
      entry.rej(error);
    }
  }

  /**
   * Writes one command padded to 64 elements and reads its reply: the first input report that
   * echoes the command and arrived after the write was issued, also before the write settled.
   * A failed write is logged; the read follows all the same.
   */
  async webhid_write_command(bytes: ArrayLike<unknown> = [], onWrite?: WriteHook): Promise<number[]> {
    const frame = padTo(bytes, FRAME_ELEMENTS);
    const hid = this.getHID();
    const start = Date.now();
    const t0 = performance.now();
    let error: string | undefined;
    hid.beginExchange();
    onWrite?.();
    try {
      await hid.hid_write(frame);
    } catch (e) {
      error = String(e);
      console.error('hid_write failed', this.address, e);
    }
    const reply = Array.from(await this.webhid_read_command(frame[2]));
    commandLogger.record({
      address: this.address,
      request: Array.from(frame),
      response: reply,
      time: start,
      durationMs: performance.now() - t0,
      error,
    });
    return reply;
  }

  /** Pads and writes like webhid_write_command, reads nothing. */
  async webhid_send_command(bytes: ArrayLike<unknown> = []): Promise<string> {
    await this.getHID().hid_write(padTo(bytes, FRAME_ELEMENTS));
    return 'success';
  }

  /** The reply to command (AA and the command byte), or the next input report of any kind when no command is named; [] after the read's bound. */
  webhid_read_command(command?: number): Promise<number[]> {
    return this.getHID().readP(command === undefined ? anyReport : repliesTo(command));
  }

  /** Sends a report padded to the size its report id (bytes[0]) calls for. */
  async webhid_send_report(bytes: ArrayLike<unknown>): Promise<string> {
    const frame = padTo(bytes, sizedReportLength(toUnsignedByte(bytes[0])));
    await this.getHID().hid_write(frame);
    console.debug('Command for ' + this.address, frame, 'success');
    return 'success';
  }
}
