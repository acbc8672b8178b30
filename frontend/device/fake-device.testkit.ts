// A minimal scripted HID device for the link's unit tests: records every output
// report and answers through a responder after a delay.
import type { HidCollectionInfoLike, HidInputReportEventLike, HidInputReportHandler, HidLike, HidLikeDevice } from './types';

export type Responder = (payload: number[]) => number[] | undefined;

export const VENDOR_COLLECTION: HidCollectionInfoLike = { usagePage: 0xff01, usage: 0x10 };

export class FakeDevice implements HidLikeDevice {
  opened = false;
  oninputreport: HidInputReportHandler | null = null;
  _address?: string;
  readonly sent: { reportId: number; data: number[] }[] = [];
  responder: Responder = () => undefined;
  replyDelayMs = 2;
  /**
   * When set, sendReport settles this many ms after the send, so a reply due sooner arrives
   * before the write's promise settles (as our own WebHID layer may deliver it).
   */
  settleDelayMs: number | undefined = undefined;
  failOpen = false;
  failSend = false;
  private listeners: HidInputReportHandler[] = [];

  readonly collections: HidCollectionInfoLike[] | undefined;

  /** collections 'none' makes a device without a collections list. */
  constructor(
    readonly vendorId = 0xa8a4,
    readonly productId = 0x2255,
    collections: HidCollectionInfoLike[] | 'none' = [VENDOR_COLLECTION],
    readonly productName = 'R5',
  ) {
    this.collections = collections === 'none' ? undefined : collections;
  }

  async open(): Promise<void> {
    if (this.failOpen) throw new Error('open refused');
    this.opened = true;
  }

  async sendReport(reportId: number, data: BufferSource): Promise<void> {
    if (this.failSend) throw new Error('send refused');
    const bytes = Array.from(new Uint8Array(data instanceof ArrayBuffer ? data : data.buffer));
    this.sent.push({ reportId, data: bytes });
    const reply = this.responder(bytes);
    if (reply) setTimeout(() => this.emit(reply), this.replyDelayMs);
    if (this.settleDelayMs !== undefined) await new Promise((r) => setTimeout(r, this.settleDelayMs));
  }

  addEventListener(_type: 'inputreport', listener: HidInputReportHandler): void {
    this.listeners.push(listener);
  }

  /** Delivers an input report (report id 0) to every listener and the handler. */
  emit(bytes: number[]): void {
    const event: HidInputReportEventLike = { data: new DataView(new Uint8Array(bytes).buffer), reportId: 0, device: this };
    for (const l of this.listeners) l(event);
    this.oninputreport?.(event);
  }
}

export class FakeHid implements HidLike {
  granted: FakeDevice[] = [];
  chooserAnswer: FakeDevice[] = [];
  chooserFails = false;
  readonly handlers: Record<'connect' | 'disconnect', ((e: { device: HidLikeDevice }) => void)[]> = { connect: [], disconnect: [] };

  constructor(readonly devices: FakeDevice[] = []) {
    this.granted = [...devices];
  }

  async getDevices(): Promise<HidLikeDevice[]> {
    return this.granted;
  }

  async requestDevice(): Promise<HidLikeDevice[]> {
    if (this.chooserFails) throw new Error('chooser failed');
    this.granted.push(...this.chooserAnswer);
    return this.chooserAnswer;
  }

  addEventListener(type: 'connect' | 'disconnect', listener: (e: { device: HidLikeDevice }) => void): void {
    this.handlers[type].push(listener);
  }

  fire(type: 'connect' | 'disconnect', device: HidLikeDevice): void {
    for (const h of this.handlers[type]) h({ device });
  }
}

/** A reply frame of 64 bytes: AA, command, then bytes placed at payload offsets. */
export function reply(command: number, at: Record<number, number> = {}, length = 64): number[] {
  const out = new Array<number>(length).fill(0);
  out[0] = 0xaa;
  out[1] = command;
  for (const [i, v] of Object.entries(at)) out[Number(i)] = v;
  return out;
}
