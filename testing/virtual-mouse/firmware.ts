// The mouse's vendor firmware: one `receive` that takes an output report of the vendor
// collection and gives the replies, changing the state as the command says. The builders of
// the unsolicited reports live here too, so every frame the mouse sends is made in one file.
import { decodeConfig, decodeKeys, encodeConfigInto } from './decoders';
import { commitMacros, stagePiece } from './macro-staging';
import type { ConfigBlock, MouseState } from './state';

/** Payload bytes of a report, without the report id. */
export type Bytes = number[];

export interface FirmwareResult {
  /** input reports to send back, in order (report id 0) */
  replies: Bytes[];
  /** what the mouse found wrong with the frame (a wrong header byte, a bad checksum, ...) */
  problems: string[];
}

/** A handler of one HID collection's output reports; the vendor firmware is one, others attach. */
export interface ReportHandler {
  receive(reportId: number, payload: Bytes): FirmwareResult;
}

export const REPORT_LENGTH = 64;

/** Request bytes 2..7 the front end sends per command (0x0D is checked by the staging). */
export const REQUEST_HEADERS: Readonly<Record<number, readonly number[][]>> = {
  0x03: [[0x01, 0, 0, 0, 0, 0]],
  0x04: [[0x01, 0, 0, 0, 0, 0]],
  0x08: [[0x01, 0x0b, 0x2c, 0, 0, 0]],
  0x09: [[0x01, 0x22, 0x2c, 0, 0, 0], [0x01, 0x22, 0x20, 0, 0, 0]],
  0x0e: [[0x01, 0x0b, 0x2e, 0, 0, 0]],
  0x0f: [[0x01, 0x0a, 0x2f, 0x01, 0x01, 0x01]],
  0x10: [[0xa5, 0x22, 0, 0, 0, 0x05]],
  0x21: [[0x01, 0, 0x03, 0, 0, 0]],
  0x30: [[0x01, 0x0b, 0x2e, 0, 0, 0]],
  0x52: [[0x01, 0, 0, 0, 0, 0]],
  0xed: [[0x01, 0, 0, 0, 0, 0]],
};

const hex = (v: number) => '0x' + (v & 0xff).toString(16).padStart(2, '0').toUpperCase();

/** A 64-byte reply AA cmd followed by request bytes 2..7 and zeros. */
function reply(cmd: number, request: Bytes = []): Bytes {
  const out = new Array<number>(REPORT_LENGTH).fill(0);
  out[0] = 0xaa;
  out[1] = cmd;
  for (let i = 2; i < 8; i++) out[i] = request[i] ?? 0;
  return out;
}

const putText = (out: Bytes, at: number, text: string) => {
  for (let i = 0; i < text.length && at + i < out.length; i++) out[at + i] = text.charCodeAt(i) & 0xff;
};

// ---------------------------------------------------------------- reports the mouse sends

/** Version report AA 03: three ASCII digits at bytes 23..25. */
export function versionReport(state: MouseState, request?: Bytes): Bytes {
  const out = reply(0x03, request);
  const digits = state.version.split('.').map((d) => d.charCodeAt(0) || 0x30);
  for (let k = 0; k < 3; k++) out[23 + k] = digits[k] ?? 0x30;
  return out;
}

/** Receiver version report AA 04: the text from byte 2 on. */
export function dongleVersionReport(state: MouseState): Bytes {
  const out = reply(0x04);
  putText(out, 2, state.dongleVersion ?? '');
  return out;
}

/** Battery report AA 30: percent at byte 8, 1 at byte 9 while charging. */
export function batteryReport(state: MouseState, request?: Bytes): Bytes {
  const out = reply(0x30, request);
  out[8] = state.battery.value & 0xff;
  out[9] = state.battery.charging ? 1 : 0;
  return out;
}

/** Online report AA ED: byte 8 is 2 when the mouse is online. */
export function onlineReport(state: MouseState, request?: Bytes): Bytes {
  const out = reply(0xed, request);
  out[8] = state.online & 0xff;
  return out;
}

/** Status report AA FA (DPI level or polling rate changed on the mouse); `d0` sets byte 8 to 0xD0. */
export function statusReport(config: ConfigBlock, d0 = false): Bytes {
  const out = reply(0xfa);
  out[8] = d0 ? 0xd0 : 0x00;
  out[9] = (config.dpi_index + 1) & 0xff;
  out[10] = (config.report_rate + 1) & 0xff;
  return out;
}

/** The report that begins 13 E2. */
export function matchReport(): Bytes {
  const out = new Array<number>(REPORT_LENGTH).fill(0);
  out[0] = 0x13;
  out[1] = 0xe2;
  return out;
}

// ---------------------------------------------------------------- commands

type Command = (state: MouseState, p: Bytes) => { replies: Bytes[]; problems?: string[] };

const COMMANDS: Record<number, Command> = {
  0x03: (s, p) => ({ replies: [versionReport(s, p)] }),
  0x04: (s) => ({ replies: s.dongleVersion === null ? [] : [dongleVersionReport(s)] }),
  0x08: (s, p) => {
    const out = reply(0x08, p);
    s.keys.slice(0, 6).forEach((slot, i) => slot.forEach((b, k) => (out[8 + 4 * i + k] = b)));
    return { replies: [out] };
  },
  0x09: (s, p) => {
    s.keys = decodeKeys(p, 11);
    return { replies: [reply(0x09, p)] };
  },
  0x0d: (s, p) => ({ replies: [reply(0x0d, p)], problems: stagePiece(s.macros, p) }),
  0x0e: (s, p) => {
    const out = reply(0x0e, p);
    encodeConfigInto(out, s.config);
    return { replies: [out] };
  },
  0x0f: (s, p) => {
    const { dpi_flag: _copy, ...config } = decodeConfig(p);
    s.config = config;
    const problems = p[8] !== 0 ? [`0x0F: byte 8 is ${hex(p[8])}, expected 0x00`] : [];
    return { replies: [reply(0x0f, p)], problems };
  },
  0x10: (s, p) => ({ replies: [reply(0x10, p)], problems: commitMacros(s.macros) }),
  0x21: (s, p) => {
    s.lighting = p[10];
    s.config.lighting_effect = p[10];
    return { replies: [reply(0x21, p)] };
  },
  0x30: (s, p) => ({ replies: [batteryReport(s, p)] }),
  0x52: (s, p) => {
    const out = reply(0x52, p);
    out[8] = 0x01;
    putText(out, 9, s.identity);
    return { replies: [out] };
  },
  0xed: (s, p) => ({ replies: [onlineReport(s, p)] }),
};

/** Frame-level checks: the marker, the header bytes and the payload length of each command. */
function checkFrame(reportId: number, p: Bytes): string[] {
  const cmd = p[1];
  const problems: string[] = [];
  if (reportId !== 0) problems.push(`report id ${reportId} on the vendor collection, expected 0`);
  const headers = REQUEST_HEADERS[cmd];
  if (headers && !headers.some((h) => h.every((b, i) => p[2 + i] === b))) {
    const got = p.slice(2, 8).map(hex).join(' ');
    problems.push(`${hex(cmd)}: request bytes 2..7 are ${got}, expected ${headers.map((h) => h.map(hex).join(' ')).join(' or ')}`);
  }
  if (cmd === 0x0d && p[2] !== 0x01) problems.push(`0x0D: byte 2 is ${hex(p[2])}, expected 0x01`);
  const expectedLength = cmd === 0x10 || (cmd === 0x0d && p[4] < 56) ? 63 : 64;
  if (p.length !== expectedLength) {
    problems.push(`${hex(cmd)}: payload of ${p.length} bytes, expected ${expectedLength}`);
  }
  return problems;
}

/** The vendor firmware of the R5 over the state it is given. */
export class VendorFirmware implements ReportHandler {
  constructor(private readonly state: () => MouseState) {}

  receive(reportId: number, payload: Bytes): FirmwareResult {
    if (payload[0] !== 0x55) {
      return { replies: [], problems: [`frame begins ${hex(payload[0] ?? 0)}, not the request marker 0x55`] };
    }
    const command = COMMANDS[payload[1]];
    if (!command) return { replies: [], problems: [`unknown command ${hex(payload[1])}`] };
    const problems = checkFrame(reportId, payload);
    // A short frame is flagged above; the commands then read its missing bytes as zeros, as
    // the padded report of a real transfer would give them, rather than as undefined.
    const padded = payload.length < REPORT_LENGTH ? [...payload, ...new Array<number>(REPORT_LENGTH - payload.length).fill(0)] : payload;
    const result = command(this.state(), padded);
    return { replies: result.replies, problems: [...problems, ...(result.problems ?? [])] };
  }
}
