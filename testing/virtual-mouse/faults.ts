// Fault knobs: plain JSON records that bend how the mouse takes output reports and answers
// them. Each applies to every command, or to one command byte, and to the next `times` commands
// it matches (for ever when absent); a used-up fault leaves the list.
import type { Bytes } from './firmware';

interface FaultBase {
  /** the endpoint the fault applies to: "vendor" (the command collection) when absent */
  endpoint?: string;
  /** the command byte (payload byte 1) the fault applies to; every command when absent */
  command?: number;
  /** how many matching commands it applies to; for ever when absent */
  times?: number;
}

export type Fault = FaultBase &
  (
    | { /** the frame never reaches the firmware: nothing changes, nothing answers */ kind: 'silent' }
    | { /** the replies come after `delayMs` (default 600, past the 500 ms read) */ kind: 'late'; delayMs?: number }
    | { /** the reply is replaced by `reply` (default AA 00 and zeros) */ kind: 'wrongReply'; reply?: Bytes }
    | {
        /** `report` (default a status report AA FA) arrives before the reply, which follows `gapMs` later (default 2) */
        kind: 'interleave';
        report?: Bytes;
        gapMs?: number;
      }
    | { /** sendReport rejects; the frame is logged as rejected */ kind: 'rejectSends'; message?: string }
    | {
        /**
         * the replies arrive before sendReport's promise settles, which it does `settleMs`
         * (default 5) after the last of them (as a WebHID layer that answers through another
         * message than the write's own may deliver them)
         */
        kind: 'early';
        settleMs?: number;
      }
    | { /** the identity reply AA 52 comes with byte 8 = 0 and no identity */ kind: 'identityFails' }
    | {
        /** the next online requests are answered from this list in turn: a number for byte 8, null for no reply */
        kind: 'onlineAnswers';
        answers: (number | null)[];
      }
  );

export type FaultKind = Fault['kind'];

/** A reply as scheduled: its bytes and its delay after the send. */
export interface PlannedReport {
  delayMs: number;
  bytes: Bytes;
}

const pad64 = (bytes: Bytes) => [...bytes, ...new Array<number>(Math.max(0, 64 - bytes.length)).fill(0)];
const DEFAULT_WRONG = pad64([0xaa, 0x00]);
const DEFAULT_INTERLEAVED = pad64([0xaa, 0xfa, 0, 0, 0, 0, 0, 0, 0x00, 0x02, 0x04]);

/** The fault list of one mouse and the rules that apply it. */
export class FaultSet {
  constructor(public list: Fault[] = []) {}

  /** Takes the first fault of `kind` that matches the endpoint and command, counting one use. */
  private take<K extends FaultKind>(kind: K, at: Target): Extract<Fault, { kind: K }> | undefined {
    const i = this.list.findIndex((f) => f.kind === kind && matches(f, at));
    if (i < 0) return undefined;
    const f = this.list[i] as Extract<Fault, { kind: K }>;
    if (f.times !== undefined) {
      f.times -= 1;
      if (f.times <= 0) this.list.splice(i, 1);
    }
    return f;
  }

  /** Before the firmware: whether the send is rejected (with its message) or dropped. */
  onSend(at: Target): { reject?: string; drop: boolean } {
    const reject = this.take('rejectSends', at);
    if (reject) return { reject: reject.message ?? 'Failed to write the report.', drop: true };
    return { drop: this.take('silent', at) !== undefined };
  }

  /** How long after the send its promise settles: undefined for at once, else past every reply. */
  settleAfter(at: Target, planned: PlannedReport[]): number | undefined {
    const early = this.take('early', at);
    if (!early) return undefined;
    return Math.max(0, ...planned.map((p) => p.delayMs)) + (early.settleMs ?? 5);
  }

  /** After the firmware: the reports to send back and when. */
  shape(at: Target, replies: Bytes[], delayMs: number): PlannedReport[] {
    let out = replies.map((r) => [...r]);
    if (at.command === 0x52 && out.length && this.take('identityFails', at)) {
      out = out.map((r) => r.map((b, i) => (i >= 8 && i <= 32 ? 0 : b)));
    }
    if (at.command === 0xed) out = this.answerOnline(at, out);
    const wrong = this.take('wrongReply', at);
    if (wrong) out = [pad64(wrong.reply ?? DEFAULT_WRONG)];
    const late = this.take('late', at);
    const delay = late ? (late.delayMs ?? 600) : delayMs;
    const planned = out.map((bytes) => ({ delayMs: delay, bytes }));
    const inter = this.take('interleave', at);
    if (inter) {
      const gap = inter.gapMs ?? 2;
      planned.forEach((p) => (p.delayMs += gap));
      planned.unshift({ delayMs: delay, bytes: pad64(inter.report ?? DEFAULT_INTERLEAVED) });
    }
    return planned;
  }

  private answerOnline(at: Target, out: Bytes[]): Bytes[] {
    const f = this.list.find((x) => x.kind === 'onlineAnswers' && matches(x, at));
    if (!f || f.kind !== 'onlineAnswers') return out;
    const answer = f.answers.shift();
    if (f.answers.length === 0) this.list.splice(this.list.indexOf(f), 1);
    if (answer === null) return [];
    if (answer === undefined) return out;
    return out.map((r) => r.map((b, i) => (i === 8 ? answer & 0xff : b)));
  }
}

/** Where a frame goes: the endpoint's name and, for the command collection, payload byte 1. */
export interface Target {
  endpoint: string;
  command?: number;
}

const matches = (f: Fault, at: Target) =>
  (f.endpoint ?? 'vendor') === at.endpoint && (f.command === undefined || f.command === at.command);
