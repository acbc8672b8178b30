// The control object of the in-page mouse (`window.__virtualMouse`): every operation takes and
// gives JSON, so Playwright can call it through `page.evaluate`. The last argument of most
// operations is an optional mouse id (the first mouse when absent).
import type { Fault } from './faults';
import type { ChooserAnswer, HidFilter, VirtualHid, VirtualHidOptions, VirtualHidSnapshot } from './hid';
import type { LogEntry, MouseOptions, Problem } from './mouse';
import type { MouseState, MouseStateInit } from './state';

export interface MouseSummary {
  id: string;
  vendorId: number;
  productId: number;
  plugged: boolean;
  granted: boolean;
}

export interface VirtualMouseControl {
  mice(): MouseSummary[];
  /** adds (and plugs in) a mouse; gives its id */
  add(options?: MouseOptions): string;
  plug(id?: string): void;
  unplug(id?: string): void;
  setGranted(granted: boolean, id?: string): void;
  setChooser(answer: ChooserAnswer): void;
  requests(): { filters: HidFilter[]; answer: ChooserAnswer }[];
  state(id?: string): MouseState;
  setState(init: MouseStateInit, id?: string): void;
  faults(id?: string): Fault[];
  setFaults(faults: Fault[], id?: string): void;
  addFault(fault: Fault, id?: string): void;
  setReplyDelay(ms: number, id?: string): void;
  log(id?: string): LogEntry[];
  clearLog(id?: string): void;
  problems(id?: string): Problem[];
  sendStatus(o?: { dpi_index?: number; report_rate?: number; d0?: boolean }, id?: string): void;
  sendBattery(o?: { value?: number; charging?: boolean }, id?: string): void;
  sendVersion(id?: string): void;
  sendDongleVersion(id?: string): void;
  sendOnline(online?: number, id?: string): void;
  sendMatch(id?: string): void;
  sendRaw(bytes: number[], reportId?: number, id?: string): boolean;
  /** starts the room over from options (no events) */
  reset(options?: VirtualHidOptions): void;
  snapshot(): VirtualHidSnapshot;
}

/** The control object over the room that `room()` gives; `commit` saves after each operation. */
export function createControl(
  room: () => VirtualHid,
  replace: (options: VirtualHidOptions) => void,
  commit: () => void,
): VirtualMouseControl {
  const m = (id?: string) => room().mouse(id);
  const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;
  const ops: VirtualMouseControl = {
    mice: () => room().mice.map((x) => ({ id: x.id, vendorId: x.vendorId, productId: x.productId, plugged: x.plugged, granted: x.granted })),
    add: (options) => room().add(options).id,
    plug: (id) => void room().plug(id),
    unplug: (id) => room().unplug(id),
    setGranted: (granted, id) => room().setGranted(granted, id),
    setChooser: (answer) => room().setChooser(answer),
    requests: () => copy(room().requests),
    state: (id) => copy(m(id).state),
    setState: (init, id) => m(id).setState(init),
    faults: (id) => copy(m(id).faults.list),
    setFaults: (faults, id) => m(id).setFaults(faults),
    addFault: (fault, id) => m(id).addFault(fault),
    setReplyDelay: (ms, id) => void (m(id).replyDelayMs = ms),
    log: (id) => copy(m(id).log),
    clearLog: (id) => m(id).clearLog(),
    problems: (id) => copy(m(id).problems),
    sendStatus: (o, id) => m(id).sendStatus(o),
    sendBattery: (o, id) => m(id).sendBattery(o),
    sendVersion: (id) => m(id).sendVersion(),
    sendDongleVersion: (id) => m(id).sendDongleVersion(),
    sendOnline: (online, id) => m(id).sendOnline(online),
    sendMatch: (id) => m(id).sendMatch(),
    sendRaw: (bytes, reportId, id) => m(id).sendRaw(bytes, reportId),
    reset: (options) => replace(options ?? {}),
    snapshot: () => copy(room().save()),
  };
  // Every operation saves the room before it returns: a plug or unplug makes the page reload,
  // and the reload must find the new state.
  const wrapped = {} as Record<string, (...args: unknown[]) => unknown>;
  for (const [name, fn] of Object.entries(ops) as [string, (...args: unknown[]) => unknown][]) {
    wrapped[name] = (...args) => {
      try {
        return fn(...args);
      } finally {
        commit();
      }
    };
  }
  return wrapped as unknown as VirtualMouseControl;
}
