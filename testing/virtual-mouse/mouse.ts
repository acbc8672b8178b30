// One physical mouse: its ids and collections, its state, its firmware, its fault knobs and the
// log of every output report. While plugged in it has one HID device object (and one per
// endpoint that forms a device of its own); each plug makes new objects.
import { domError, VirtualHidDevice, type DeviceOwner } from './device';
import { createEndpoint, type Endpoint, type EndpointSpec } from './endpoints';
import { FaultSet, type Fault } from './faults';
import {
  batteryReport, dongleVersionReport, matchReport, onlineReport, statusReport, versionReport,
  VendorFirmware, type Bytes,
} from './firmware';
import { PRESETS, type CollectionInfo, type PresetName } from './presets';
import { applyState, createState, type MouseState, type MouseStateInit } from './state';

/** One output report as the mouse received it. */
export interface LogEntry {
  /** Date.now() at the send */
  time: number;
  endpoint: string;
  reportId: number;
  /** the payload, without the report id */
  bytes: number[];
  /** payload byte 1 on the command collection */
  command?: number;
  /** sendReport rejected it (fault knob) */
  rejected?: boolean;
  /** it never reached the firmware (silent fault) */
  dropped?: boolean;
}

/** Something the mouse found wrong in what it was sent. */
export interface Problem {
  time: number;
  endpoint: string;
  command?: number;
  message: string;
}

export interface MouseOptions {
  /** the name tests use for it; the preset's name when absent (with a number when taken) */
  id?: string;
  preset?: PresetName;
  vendorId?: number;
  productId?: number;
  productName?: string;
  collections?: CollectionInfo[];
  state?: MouseStateInit;
  faults?: Fault[];
  /** delay of every reply after the send; 5 ms by default */
  replyDelayMs?: number;
  /** in the page's permitted list (getDevices) from the start; true by default */
  granted?: boolean;
  /** plugged in from the start; true by default */
  plugged?: boolean;
  endpoints?: EndpointSpec[];
}

/** The JSON form of a mouse, kept across page reloads. */
export interface MouseSnapshot {
  id: string;
  preset: PresetName | null;
  vendorId: number;
  productId: number;
  productName: string;
  collections: CollectionInfo[];
  answers: boolean;
  state: MouseState;
  faults: Fault[];
  log: LogEntry[];
  problems: Problem[];
  replyDelayMs: number;
  granted: boolean;
  plugged: boolean;
  endpoints: EndpointSpec[];
}

export const DEFAULT_REPLY_DELAY_MS = 5;
/** The log keeps this many entries (the oldest go first). */
export const LOG_LIMIT = 20000;

export class VirtualMouse implements DeviceOwner {
  state: MouseState;
  readonly faults: FaultSet;
  log: LogEntry[];
  problems: Problem[];
  replyDelayMs: number;
  granted: boolean;
  plugged: boolean;
  /** the device objects of the current plug (none while unplugged) */
  devices: VirtualHidDevice[] = [];
  /** called after every change (the shim persists then) */
  onChange: (() => void) | null = null;
  /** plug and unplug through the room, with their events (set by the room that holds the mouse) */
  room: { plug(): void; unplug(): void } | null = null;
  private readonly vendor: VendorFirmware;
  private readonly endpoints: { endpoint: Endpoint; spec: EndpointSpec }[] = [];
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();

  constructor(readonly snapshot: MouseSnapshot) {
    this.state = snapshot.state;
    this.faults = new FaultSet(snapshot.faults);
    this.log = snapshot.log;
    this.problems = snapshot.problems;
    this.replyDelayMs = snapshot.replyDelayMs;
    this.granted = snapshot.granted;
    this.plugged = snapshot.plugged;
    this.vendor = new VendorFirmware(() => this.state);
    snapshot.endpoints.forEach((spec) => this.attach(spec));
    if (this.plugged) this.makeDevices();
  }

  static fromOptions(o: MouseOptions, id: string): VirtualMouse {
    const preset = PRESETS[o.preset ?? 'wired'];
    if (!preset) throw new Error(`virtual mouse: no preset "${o.preset}"; there are: ${Object.keys(PRESETS).join(', ')}`);
    return new VirtualMouse({
      id,
      preset: o.preset ?? (o.vendorId === undefined ? 'wired' : null),
      vendorId: o.vendorId ?? preset.vendorId,
      productId: o.productId ?? preset.productId,
      productName: o.productName ?? preset.productName,
      collections: structuredClone(o.collections ?? [...preset.collections]),
      answers: preset.answers,
      state: applyState(createState('state' in preset ? preset.state : {}), o.state ?? {}),
      faults: structuredClone(o.faults ?? []),
      log: [],
      problems: [],
      replyDelayMs: o.replyDelayMs ?? DEFAULT_REPLY_DELAY_MS,
      granted: o.granted ?? true,
      plugged: o.plugged ?? true,
      endpoints: o.endpoints ?? [],
    });
  }

  get id(): string {
    return this.snapshot.id;
  }
  get vendorId(): number {
    return this.snapshot.vendorId;
  }
  get productId(): number {
    return this.snapshot.productId;
  }

  /** The JSON form of the mouse now. */
  save(): MouseSnapshot {
    return {
      ...this.snapshot,
      state: this.state,
      faults: this.faults.list,
      log: this.log,
      problems: this.problems,
      replyDelayMs: this.replyDelayMs,
      granted: this.granted,
      plugged: this.plugged,
      endpoints: this.endpoints.map(({ endpoint, spec }) => ({ ...spec, saved: endpoint.save?.() })),
    };
  }

  /** Adds an endpoint (a further collection and its handler); shows on the next plug. */
  attach(spec: EndpointSpec): Endpoint {
    const endpoint = createEndpoint(spec);
    this.endpoints.push({ endpoint, spec });
    endpoint.bind?.({ setState: (init) => this.setState(init), unplug: () => this.room?.unplug(), plug: () => this.room?.plug() });
    return endpoint;
  }

  /** The device object that carries the command collection (none while unplugged). */
  get device(): VirtualHidDevice | undefined {
    return this.devices[0];
  }

  /** Plugs in: new device objects. Gives them (the caller sends the connect events). */
  plugIn(): VirtualHidDevice[] {
    this.plugged = true;
    this.makeDevices();
    this.changed();
    return this.devices;
  }

  /** Unplugs: the device objects close for good. Gives them (for the disconnect events). */
  unplug(): VirtualHidDevice[] {
    const gone = this.devices;
    gone.forEach((d) => (d.opened = false));
    this.devices = [];
    this.plugged = false;
    this.clearTimers();
    this.changed();
    return gone;
  }

  setState(init: MouseStateInit): void {
    applyState(this.state, init);
    this.changed();
  }

  setFaults(faults: Fault[]): void {
    this.faults.list = structuredClone(faults);
    this.changed();
  }

  addFault(fault: Fault): void {
    this.faults.list.push(structuredClone(fault));
    this.changed();
  }

  /** The logged frames of one command (payload byte 1) on the command collection. */
  sent(command: number): LogEntry[] {
    return this.log.filter((e) => e.endpoint === 'vendor' && e.command === command && !e.rejected);
  }

  clearLog(): void {
    this.log = [];
    this.problems = [];
    this.changed();
  }

  // ------------------------------------------------------------ unsolicited reports

  /** Status report; `dpi_index`/`report_rate` (0-based) also change the state unless `d0` is set. */
  sendStatus(o: { dpi_index?: number; report_rate?: number; d0?: boolean } = {}): void {
    const c = { ...this.state.config };
    if (o.dpi_index !== undefined) c.dpi_index = o.dpi_index;
    if (o.report_rate !== undefined) c.report_rate = o.report_rate;
    if (!o.d0) this.state.config = c;
    this.sendRaw(statusReport(c, o.d0));
  }
  sendBattery(o: { value?: number; charging?: boolean } = {}): void {
    this.state.battery = { ...this.state.battery, ...o };
    this.sendRaw(batteryReport(this.state));
  }
  sendVersion(): void {
    this.sendRaw(versionReport(this.state));
  }
  sendDongleVersion(): void {
    this.sendRaw(dongleVersionReport(this.state));
  }
  sendOnline(online?: number): void {
    if (online !== undefined) this.state.online = online;
    this.sendRaw(onlineReport(this.state));
  }
  sendMatch(): void {
    this.sendRaw(matchReport());
  }
  /** Any input report on the command collection's device object, now. */
  sendRaw(bytes: Bytes, reportId = 0): boolean {
    this.changed();
    return this.device?.deliver(reportId, bytes) ?? false;
  }

  // ------------------------------------------------------------ DeviceOwner

  isPresent(device: VirtualHidDevice): boolean {
    return this.devices.includes(device);
  }

  revoke(): void {
    this.granted = false;
    this.changed();
  }

  output(device: VirtualHidDevice, reportId: number, data: Uint8Array): Promise<void> {
    if (!this.isPresent(device)) return Promise.reject(domError('NetworkError', 'Failed to write the report.'));
    const payload = Array.from(data);
    const route = this.route(device, reportId);
    const command = route ? (route.commandOf?.(payload) ?? undefined) : undefined;
    const endpoint = route?.name ?? 'none';
    const entry: LogEntry = { time: Date.now(), endpoint, reportId, bytes: payload };
    if (command !== undefined) entry.command = command;
    this.pushLog(entry);
    const at = { endpoint, command };
    const sent = this.faults.onSend(at);
    if (sent.reject !== undefined) {
      entry.rejected = true;
      this.changed();
      return Promise.reject(domError('NetworkError', sent.reject));
    }
    if (sent.drop) entry.dropped = true;
    if (!route && this.snapshot.answers) {
      this.problems.push({ time: entry.time, endpoint, message: `output report id ${reportId} has no collection on this device` });
    }
    let settleMs: number | undefined;
    if (route && !sent.drop) {
      const result = route.receive(reportId, payload);
      result.problems.forEach((message) => this.problems.push({ time: entry.time, endpoint, command, message }));
      const plan = this.faults.shape(at, result.replies, this.replyDelayMs);
      for (const planned of plan) {
        this.later(planned.delayMs, () => device.deliver(reportId, planned.bytes));
      }
      settleMs = this.faults.settleAfter(at, plan);
    }
    this.changed();
    // A plain timer, not one of the reply timers: an unplug or clean-up must not leave the send unsettled.
    if (settleMs !== undefined) return new Promise((resolve) => setTimeout(resolve, settleMs));
    return Promise.resolve();
  }

  /** Cancels pending replies (the tests' clean-up; an unplug does it too). */
  clearTimers(): void {
    this.timers.forEach((t) => clearTimeout(t));
    this.timers.clear();
  }

  // ------------------------------------------------------------ inside

  /** The endpoint that takes this report id on this device object: an attached one, else the vendor firmware. */
  private route(device: VirtualHidDevice, reportId: number): Endpoint | undefined {
    const index = this.devices.indexOf(device);
    const own = this.endpoints.map((e) => e.endpoint).filter((e) => e.separateDevice);
    const candidates = index === 0 ? this.endpoints.map((e) => e.endpoint).filter((e) => !e.separateDevice) : [own[index - 1]];
    const attached = candidates.find((e) => e && (e.reportIds === 'any' || e.reportIds.includes(reportId)));
    if (attached) return attached;
    if (index === 0 && reportId === 0 && this.snapshot.answers) return this.vendorEndpoint;
    return undefined;
  }

  private readonly vendorEndpoint: Endpoint = {
    name: 'vendor',
    collections: [],
    reportIds: [0],
    commandOf: (p) => (p[0] === 0x55 ? p[1] : undefined),
    receive: (reportId, payload) => this.vendor.receive(reportId, payload),
  };

  private makeDevices(): void {
    const s = this.snapshot;
    const shared = this.endpoints.filter((e) => !e.endpoint.separateDevice).flatMap((e) => e.endpoint.collections);
    const main = new VirtualHidDevice(this, s.vendorId, s.productId, s.productName, [...s.collections, ...shared]);
    const others = this.endpoints
      .filter((e) => e.endpoint.separateDevice)
      .map((e) => new VirtualHidDevice(this, s.vendorId, s.productId, s.productName, e.endpoint.collections));
    this.devices = [main, ...others];
  }

  private pushLog(entry: LogEntry): void {
    this.log.push(entry);
    if (this.log.length > LOG_LIMIT) this.log.splice(0, this.log.length - LOG_LIMIT);
  }

  private later(ms: number, fn: () => void): void {
    const t = setTimeout(() => {
      this.timers.delete(t);
      fn();
    }, ms);
    this.timers.add(t);
  }

  private changed(): void {
    this.onChange?.();
  }
}
