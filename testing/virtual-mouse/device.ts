// A WebHID device object: what `navigator.hid` hands the page. It keeps the open state and
// the listeners, and passes output reports to its owner (the mouse), which answers through
// `deliver`. A new object is made at every plug, as the platform does.
import type { CollectionInfo } from './presets';

/** What a device object is given by its owner. */
export interface DeviceOwner {
  /** takes an output report; rejects as the platform would */
  output(device: VirtualHidDevice, reportId: number, data: Uint8Array): Promise<void>;
  /** whether the device is plugged in now */
  isPresent(device: VirtualHidDevice): boolean;
  /** the page gives up its permission for the device */
  revoke(device: VirtualHidDevice): void;
}

export interface VirtualInputReportEvent {
  readonly type: 'inputreport';
  readonly device: VirtualHidDevice;
  readonly reportId: number;
  readonly data: DataView;
  readonly target: VirtualHidDevice;
  readonly timeStamp: number;
}

type Listener<E> = ((event: E) => void) | { handleEvent(event: E): void };
interface Entry<E> {
  listener: Listener<E>;
  once: boolean;
}

/**
 * A small event target with one `on…` handler slot. As on the platform, the handler runs at the
 * place in the list where it was first set; a throwing listener does not stop the others.
 */
export class Listeners<E> {
  private entries: Entry<E>[] = [];
  private handlerFn: ((event: E) => void) | null = null;
  private readonly slot: Listener<E> = (event) => this.handlerFn?.(event);

  get handler(): ((event: E) => void) | null {
    return this.handlerFn;
  }

  set handler(fn: ((event: E) => void) | null) {
    if (fn && !this.handlerFn) this.entries.push({ listener: this.slot, once: false });
    if (!fn) this.remove(this.slot);
    this.handlerFn = typeof fn === 'function' ? fn : null;
  }

  add(listener: Listener<E> | null, options?: boolean | { once?: boolean }): void {
    if (!listener || this.entries.some((e) => e.listener === listener)) return;
    this.entries.push({ listener, once: typeof options === 'object' && options.once === true });
  }

  remove(listener: Listener<E> | null): void {
    this.entries = this.entries.filter((e) => e.listener !== listener);
  }

  /** Calls every listener as the list stood when the event came. */
  emit(event: E): void {
    for (const e of [...this.entries]) {
      if (e.once) this.remove(e.listener);
      try {
        if (typeof e.listener === 'function') e.listener(event);
        else e.listener.handleEvent(event);
      } catch (err) {
        const report = (globalThis as { reportError?: (e: unknown) => void }).reportError;
        if (report) report(err);
        else console.error(err);
      }
    }
  }
}

/** A DOMException of this name where the scope has one (the page, jsdom), else a named Error. */
export const domError = (name: string, message: string): Error => {
  const Ctor = (globalThis as { DOMException?: new (m: string, n: string) => Error }).DOMException;
  if (Ctor) return new Ctor(message, name);
  return Object.assign(new Error(message), { name });
};

export class VirtualHidDevice {
  opened = false;
  /** the address the front end's registry stores on the object */
  _address?: string;
  private readonly inputListeners = new Listeners<VirtualInputReportEvent>();

  constructor(
    private readonly owner: DeviceOwner,
    readonly vendorId: number,
    readonly productId: number,
    readonly productName: string,
    readonly collections: CollectionInfo[],
  ) {}

  get oninputreport(): ((event: VirtualInputReportEvent) => void) | null {
    return this.inputListeners.handler;
  }

  set oninputreport(fn: ((event: VirtualInputReportEvent) => void) | null) {
    this.inputListeners.handler = fn;
  }

  async open(): Promise<void> {
    if (!this.owner.isPresent(this)) throw domError('NotFoundError', 'Failed to open the device.');
    if (this.opened) throw domError('InvalidStateError', 'The device is already open.');
    this.opened = true;
  }

  async close(): Promise<void> {
    this.opened = false;
  }

  async forget(): Promise<void> {
    this.opened = false;
    this.owner.revoke(this);
  }

  sendReport(reportId: number, data: BufferSource): Promise<void> {
    if (!this.opened) return Promise.reject(domError('InvalidStateError', 'The device must be opened first.'));
    return this.owner.output(this, reportId, toBytes(data));
  }

  async sendFeatureReport(_reportId: number, _data: BufferSource): Promise<void> {
    if (!this.opened) throw domError('InvalidStateError', 'The device must be opened first.');
    throw domError('NotAllowedError', 'Failed to write the feature report.');
  }

  async receiveFeatureReport(_reportId: number): Promise<DataView> {
    if (!this.opened) throw domError('InvalidStateError', 'The device must be opened first.');
    throw domError('NotAllowedError', 'Failed to receive the feature report.');
  }

  addEventListener(type: string, listener: Listener<VirtualInputReportEvent> | null, options?: boolean | { once?: boolean }): void {
    if (type === 'inputreport') this.inputListeners.add(listener, options);
  }

  removeEventListener(type: string, listener: Listener<VirtualInputReportEvent> | null): void {
    if (type === 'inputreport') this.inputListeners.remove(listener);
  }

  /** Hands an input report to the page; dropped while the device is closed, as on the platform. */
  deliver(reportId: number, bytes: ArrayLike<number>): boolean {
    if (!this.opened) return false;
    const data = new DataView(Uint8Array.from(bytes).buffer);
    const now = typeof performance !== 'undefined' ? performance.now() : Date.now();
    const event: VirtualInputReportEvent = { type: 'inputreport', device: this, reportId, data, target: this, timeStamp: now };
    this.inputListeners.emit(event);
    return true;
  }
}

/** The bytes of a BufferSource, copied (the caller may reuse its buffer). */
export function toBytes(data: BufferSource): Uint8Array {
  if (data instanceof ArrayBuffer || Object.prototype.toString.call(data) === '[object ArrayBuffer]') {
    return new Uint8Array((data as ArrayBuffer).slice(0));
  }
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
  return new Uint8Array(0);
}
