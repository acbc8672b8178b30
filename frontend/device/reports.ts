// Decoding the mouse's unsolicited input reports and calling the listeners
// registered for them.
import { dataViewToList } from './bytes';
import { bytesToChars } from './frames';
import type {
  BatteryReport,
  DongleVersionInfo,
  HidInputReportEventLike,
  MatchReport,
  MouseStatusReport,
  ReportListener,
  ReportListenerName,
  ReportRecordMap,
  StatusReport,
  VersionInfo,
} from './types';

/** Status byte 8 value for which the status report is ignored. */
const STATUS_IGNORED = 0xd0;

/** A byte of the report, or undefined when the report is too short for it. */
const at = (bytes: readonly number[], i: number): number | undefined => (i < bytes.length ? bytes[i] : undefined);
const minusOne = (v: number | undefined) => (v === undefined ? undefined : v - 1);

function withDefined<T extends object>(record: T): T {
  for (const key of Object.keys(record) as (keyof T)[]) if (record[key] === undefined) delete record[key];
  return record;
}

export function decodeStatusReport(bytes: readonly number[]): StatusReport {
  return withDefined({ dpi: minusOne(at(bytes, 9)), reportRate: minusOne(at(bytes, 10)) });
}

export function decodeBatteryReport(bytes: readonly number[]): BatteryReport {
  return withDefined({ battery: at(bytes, 8), charge_flag: at(bytes, 9) });
}

/** Bytes 23..25 as digits joined by dots; a byte that is no ASCII digit (or is missing) reads "0". */
export function decodeVersionText(bytes: readonly number[]): string {
  return [23, 24, 25]
    .map((i) => {
      const b = at(bytes, i);
      return b !== undefined && b >= 0x30 && b <= 0x39 ? String.fromCharCode(b) : '0';
    })
    .join('.');
}

export function decodeVersionReport(bytes: readonly number[]): VersionInfo {
  return { version: decodeVersionText(bytes) };
}

export function decodeDongleVersionReport(bytes: readonly number[]): DongleVersionInfo {
  return { dongleVersion: bytesToChars(bytes.slice(2)).join('') };
}

export function decodeMouseStatusReport(bytes: readonly number[]): MouseStatusReport {
  return withDefined({ mouse_status: at(bytes, 8) });
}

interface Row {
  b0: number;
  b1: number;
  applies?: (bytes: readonly number[]) => boolean;
  decode: (bytes: readonly number[]) => ReportRecordMap[ReportListenerName];
  names: readonly ReportListenerName[];
  /** call only the earliest listener of the name, else every listener of the names */
  firstOnly: boolean;
}

/** The reports the dispatcher knows, tested in this order. */
export const REPORT_ROWS: readonly Row[] = [
  { b0: 0xaa, b1: 0xfa, applies: (b) => b[8] !== STATUS_IGNORED, decode: decodeStatusReport, names: ['statu'], firstOnly: true },
  { b0: 0xaa, b1: 0x30, decode: decodeBatteryReport, names: ['battery'], firstOnly: true },
  { b0: 0xaa, b1: 0x03, decode: decodeVersionReport, names: ['version', 'version_temp'], firstOnly: false },
  { b0: 0xaa, b1: 0x04, decode: decodeDongleVersionReport, names: ['dongle_version', 'dongle_version_temp'], firstOnly: false },
  { b0: 0xaa, b1: 0xed, decode: decodeMouseStatusReport, names: ['mouse_status'], firstOnly: true },
  { b0: 0x13, b1: 0xe2, decode: (): MatchReport => ({}), names: ['match'], firstOnly: true },
];

function callSafely(listener: ReportListener, record: unknown): void {
  try {
    (listener.fb as (r: unknown) => void)(record);
  } catch (error) {
    // One failing listener must not keep the report from the others.
    console.error(`Report listener "${listener.name}" failed`, error);
  }
}

/** Decodes one report's data and calls the listeners it is for, as the list stands on arrival. */
export function dispatchReport(bytes: readonly number[], listeners: readonly ReportListener[]): void {
  const row = REPORT_ROWS.find((r) => bytes[0] === r.b0 && bytes[1] === r.b1);
  if (!row || (row.applies && !row.applies(bytes))) return;
  const record = row.decode(bytes);
  const names: readonly string[] = row.names;
  if (row.firstOnly) {
    const first = listeners.find((l) => names.includes(l.name));
    if (first) callSafely(first, record);
    return;
  }
  for (const listener of listeners.slice()) if (names.includes(listener.name)) callSafely(listener, record);
}

/** An input-report handler that dispatches to the listeners getListeners gives at each report. */
export function createReportDispatcher(getListeners: () => readonly ReportListener[]): (event: HidInputReportEventLike) => void {
  return (event) => dispatchReport(dataViewToList(event.data), getListeners());
}
