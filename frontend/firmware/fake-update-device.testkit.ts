// A scripted update-channel device for the unit tests of this folder: it logs every output
// report and answers each with the echo the protocol expects, a few milliseconds later.
import type { UpdateHid, UpdateHidDevice, UpdateInputReportListener } from './types';

export interface SentReport {
  reportId: number;
  bytes: number[];
}

/** How the device answers one output report: the reply data, or null for none. */
export type Responder = (sent: SentReport, index: number) => number[] | null;

/** Echo replies laid out as the mouse sends them: a lead byte on report id 11, none on 0. */
export const echoResponder =
  (value = 0): Responder =>
  ({ reportId, bytes }) => {
    const lead = reportId === 0 ? [] : [reportId];
    const reply = [...lead, bytes[0], bytes[1], bytes[2], value & 0xff, (value >>> 8) & 0xff, (value >>> 16) & 0xff, (value >>> 24) & 0xff];
    return [...reply, ...new Array(63 - reply.length).fill(0)];
  };

export class FakeUpdateDevice implements UpdateHidDevice {
  opened = false;
  sent: SentReport[] = [];
  /** sends that reject: their indices among all send attempts */
  rejectAt = new Set<number>();
  replyDelayMs = 3;
  /** when set, sendReport settles this many ms after the send, so a sooner reply beats it */
  settleDelayMs: number | undefined = undefined;
  attempts = 0;
  private listeners = new Set<UpdateInputReportListener>();

  constructor(
    readonly vendorId: number,
    readonly productId: number,
    readonly collections: { usagePage: number; usage: number }[],
    public respond: Responder = echoResponder(),
    readonly productName = 'R5',
  ) {}

  async open() {
    this.opened = true;
  }
  async close() {
    this.opened = false;
  }
  addEventListener(_type: 'inputreport', l: UpdateInputReportListener) {
    this.listeners.add(l);
  }
  removeEventListener(_type: 'inputreport', l: UpdateInputReportListener) {
    this.listeners.delete(l);
  }
  get listenerCount() {
    return this.listeners.size;
  }

  async sendReport(reportId: number, data: BufferSource) {
    const attempt = this.attempts++;
    if (this.rejectAt.has(attempt)) throw new Error('Failed to write the report.');
    const bytes = Array.from(new Uint8Array(data as ArrayBuffer));
    const sent = { reportId, bytes };
    this.sent.push(sent);
    const reply = this.respond(sent, this.sent.length - 1);
    if (reply) setTimeout(() => this.input(reportId, reply), this.replyDelayMs);
    if (this.settleDelayMs !== undefined) await new Promise((r) => setTimeout(r, this.settleDelayMs));
  }

  input(reportId: number, bytes: number[]) {
    if (!this.opened) return;
    const data = new DataView(Uint8Array.from(bytes).buffer);
    [...this.listeners].forEach((l) => l({ reportId, data }));
  }
}

export const hidOf = (...devices: UpdateHidDevice[]): (() => UpdateHid) => () => ({ getDevices: async () => devices });

/** Runs a promise to its end on fake time (vi.useFakeTimers), in 10 ms steps. */
export async function settle<T>(p: Promise<T>, advance: (ms: number) => Promise<unknown>): Promise<T> {
  let done = false;
  const out = p.finally(() => (done = true));
  while (!done) await advance(10);
  return out;
}
