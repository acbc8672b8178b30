// Serves the virtual mouse to the probe build of the host over its HID socket protocol: one
// JSON object per line, byte strings as lowercase hex. Every device object of the room is one
// interface (one hidraw node) with a report descriptor of our own (descriptors.ts); the host
// is the client and may come and go. A second socket takes control requests from the tests
// (the virtual mouse's control operations, plus a few of its own), one JSON line each way.
import { mkdirSync, rmSync } from 'node:fs';
import { dirname } from 'node:path';
import net from 'node:net';
import '../virtual-mouse/endpoints-all';
import { createControl, type VirtualMouseControl } from '../virtual-mouse/control';
import { encodeConfigInto } from '../virtual-mouse/decoders';
import type { VirtualHidDevice } from '../virtual-mouse/device';
import { REQUEST_HEADERS } from '../virtual-mouse/firmware';
import { VirtualHid, type VirtualHidOptions } from '../virtual-mouse/hid';
import type { MouseOptions, VirtualMouse } from '../virtual-mouse/mouse';
import { flashOf, UPDATE_KIND, updateChannelState } from '../virtual-mouse/update-channel';
import { descriptorBytes, descriptorFor, type InterfaceDescriptor } from './descriptors';
import table from './descriptors.json';

export interface ServerOptions {
  /** the HID socket the host connects to */
  socket: string;
  /** the control socket of the tests; none when absent */
  control?: string;
  /** the room; one wired mouse when absent */
  room?: VirtualHidOptions;
  /** serial numbers by mouse id (empty by default: the host then keys grants by product name) */
  serials?: Record<string, string>;
  /** the mouse's descriptors with a trailing zero byte (a reserved main item the kernel skips) */
  padDescriptors?: boolean;
  /** where progress lines go (standard output by default) */
  say?: (line: string) => void;
  /** motion reports per second on every open command interface from the start (0: none) */
  streamRate?: number;
}

interface Interface {
  id: string;
  device: VirtualHidDevice;
  mouse: VirtualMouse;
  descriptor: InterfaceDescriptor;
  opened: boolean;
  listener: (event: { reportId: number; data: DataView }) => void;
}

/**
 * A raw interface: one descriptor of descriptors.json served as it stands, without the virtual
 * mouse behind it. It keeps the feature reports it is sent and answers them back (zeros before
 * the first), and takes outputs into a log; with `holdFeatures` it never answers a feature read.
 */
export interface RawOptions {
  descriptor: string;
  vendorId: number;
  productId: number;
  productName?: string;
  physical?: string;
  numbered: boolean;
  holdFeatures?: boolean;
  /** bytes of a feature answer (without the id byte) before the first write; 8 by default */
  featureBytes?: number;
}

interface RawInterface {
  id: string;
  options: RawOptions;
  bytes: number[];
  opened: boolean;
  features: Map<number, number[]>;
  outputs: string[];
}

const toHex = (bytes: ArrayLike<number>) => Array.from(bytes, (b) => (b & 0xff).toString(16).padStart(2, '0')).join('');
const fromHex = (text: string): number[] | null => {
  if (text.length % 2 !== 0 || /[^0-9a-f]/i.test(text)) return null;
  return Array.from({ length: text.length / 2 }, (_, i) => parseInt(text.slice(2 * i, 2 * i + 2), 16));
};

/** A hidraw node's update channel sits on an interface of its own: make every one separate. */
function separateUpdateChannels(options: VirtualHidOptions): VirtualHidOptions {
  const mice = (options.mice ?? [{}]).map((m: MouseOptions) => ({
    ...m,
    endpoints: (m.endpoints ?? []).map((e) =>
      e.kind === UPDATE_KIND ? { ...e, options: { ...((e.options as object) ?? {}), separateDevice: true } } : e,
    ),
  }));
  return { ...options, mice };
}

/** Splits a byte stream into lines and hands each to `take`. */
function lines(socket: net.Socket, take: (line: string) => void): void {
  let pending = '';
  socket.setEncoding('utf8');
  socket.on('data', (chunk: string) => {
    pending += chunk;
    let nl: number;
    while ((nl = pending.indexOf('\n')) >= 0) {
      const line = pending.slice(0, nl);
      pending = pending.slice(nl + 1);
      if (line.trim()) take(line);
    }
  });
}

export class HidSocketServer {
  room: VirtualHid;
  readonly control: VirtualMouseControl;
  private readonly interfaces = new Map<string, Interface>();
  private readonly raws = new Map<string, RawInterface>();
  private host: net.Socket | null = null;
  private nextId = 1;
  private openError = '';
  private readonly say: (line: string) => void;
  private readonly servers: net.Server[] = [];
  /** per command sent to the mouse: milliseconds from the output line to the mouse's reply line */
  readonly replyTimes: number[] = [];
  private readonly waitingReply = new Map<string, number>();
  /** the motion stream: reports per second, its timer, and what it sent */
  private streamRate = 0;
  private streamTimer: ReturnType<typeof setInterval> | null = null;
  private streamLast = 0;
  private streamed = 0;

  constructor(private readonly options: ServerOptions) {
    this.say = options.say ?? ((line) => console.log(`vm: ${line}`));
    this.room = this.makeRoom(options.room ?? {});
    this.control = createControl(
      () => this.room,
      (fresh) => {
        [...this.interfaces.values()].forEach((i) => this.detach(i));
        this.room.dispose();
        this.room = this.makeRoom(fresh);
      },
      () => undefined,
    );
  }

  async listen(): Promise<void> {
    this.servers.push(await this.serve(this.options.socket, (s) => this.onHost(s)));
    if (this.options.control) this.servers.push(await this.serve(this.options.control, (s) => this.onControl(s)));
    this.say(`listening ${this.options.socket}`);
    if (this.options.streamRate) this.stream(this.options.streamRate);
  }

  close(): void {
    this.stream(0);
    this.host?.destroy();
    this.servers.forEach((s) => s.close());
    this.room.dispose();
  }

  // ------------------------------------------------------------ the room

  private makeRoom(options: VirtualHidOptions): VirtualHid {
    const room = new VirtualHid(separateUpdateChannels(options));
    room.hid.addEventListener('connect', (e) => this.attach(e.device, room));
    room.hid.addEventListener('disconnect', (e) => {
      for (const i of this.interfaces.values()) if (i.device === e.device) this.detach(i);
    });
    room.mice.forEach((m) => m.devices.forEach((d) => this.attach(d, room)));
    return room;
  }

  private attach(device: VirtualHidDevice, room = this.room): void {
    const mouse = room.mice.find((m) => m.devices.includes(device));
    if (!mouse) return;
    const iface: Interface = {
      id: `d${this.nextId++}`,
      device,
      mouse,
      descriptor: descriptorFor(device.collections),
      opened: false,
      listener: (event) => {
        if (!iface.opened) return;
        const data = new Uint8Array(event.data.buffer, event.data.byteOffset, event.data.byteLength);
        const raw = iface.descriptor.numbered ? [event.reportId, ...data] : Array.from(data);
        const sentAt = this.waitingReply.get(iface.id);
        if (sentAt !== undefined) {
          this.replyTimes.push(performance.now() - sentAt);
          this.waitingReply.delete(iface.id);
        }
        this.send({ type: 'input', id: iface.id, data: toHex(raw) });
      },
    };
    device.addEventListener('inputreport', iface.listener);
    this.interfaces.set(iface.id, iface);
    this.say(`attach ${iface.id} ${mouse.id}`);
    this.send(this.attachLine(iface));
  }

  private detach(iface: Interface): void {
    iface.device.removeEventListener('inputreport', iface.listener);
    this.interfaces.delete(iface.id);
    this.say(`detach ${iface.id}`);
    this.send({ type: 'detach', id: iface.id });
  }

  private attachLine(i: Interface) {
    return {
      type: 'attach',
      id: i.id,
      vendorId: i.device.vendorId,
      productId: i.device.productId,
      productName: i.device.productName,
      serial: this.options.serials?.[i.mouse.id] ?? '',
      physical: `p-${i.mouse.id}`,
      descriptor: toHex(this.options.padDescriptors ? [...i.descriptor.bytes, 0] : i.descriptor.bytes),
    };
  }

  // ------------------------------------------------------------ the host

  private onHost(socket: net.Socket): void {
    // One host at a time: a newer connection replaces the older one.
    if (this.host) this.host.destroy();
    this.host = socket;
    this.say('host connected');
    socket.on('error', () => undefined);
    socket.on('close', () => {
      if (this.host !== socket) return;
      this.host = null;
      for (const i of this.interfaces.values()) this.closeInterface(i);
      for (const r of this.raws.values()) r.opened = false;
      this.say('host gone');
    });
    for (const i of this.interfaces.values()) this.send(this.attachLine(i));
    for (const r of this.raws.values()) this.send(this.rawAttachLine(r));
    lines(socket, (line) => this.fromHost(line));
  }

  private send(message: object): void {
    this.host?.write(JSON.stringify(message) + '\n');
  }

  private fromHost(line: string): void {
    let m: { type?: unknown; id?: unknown; data?: unknown; reportId?: unknown };
    try {
      m = JSON.parse(line);
    } catch {
      return this.say(`ignored line: ${line.slice(0, 200)}`);
    }
    const raw = typeof m.id === 'string' ? this.raws.get(m.id) : undefined;
    if (raw) return this.fromHostToRaw(raw, m);
    const iface = typeof m.id === 'string' ? this.interfaces.get(m.id) : undefined;
    if (!iface) return this.say(`ignored ${String(m.type)} for unknown interface ${String(m.id)}`);
    const bytes = typeof m.data === 'string' ? fromHex(m.data) : null;
    switch (m.type) {
      case 'open':
        return void this.open(iface);
      case 'close':
        this.closeInterface(iface);
        return this.say(`close ${iface.id}`);
      case 'output': {
        if (!bytes || bytes.length === 0) return this.say(`ignored output without data for ${iface.id}`);
        const reportId = bytes[0];
        if (!iface.descriptor.numbered && reportId !== 0) this.say(`output for ${iface.id} starts with ${reportId}, not 0`);
        this.waitingReply.set(iface.id, performance.now());
        iface.device.sendReport(reportId, Uint8Array.from(bytes.slice(1))).catch((e: Error) => this.say(`output refused: ${e.message}`));
        return;
      }
      case 'setFeature':
        return this.say(`setFeature ${iface.id} ignored: the mouse has no feature reports`);
      case 'getFeature':
        return this.send({ type: 'feature', id: iface.id, data: '' });
      default:
        return this.say(`ignored type ${String(m.type)}`);
    }
  }

  // ------------------------------------------------------------ the motion stream

  /**
   * A mouse that moves sends a report at its polling rate on its open command interface (the
   * pointer and vendor collections share the node and its unnumbered 64-byte report): from now
   * on `rate` reports per second to every open one, none of them a reply (the first byte is 0,
   * then a running counter and the motion). 0 stops.
   */
  private stream(rate: number): void {
    this.streamRate = Math.max(0, Number(rate) || 0);
    this.streamLast = performance.now();
    if (this.streamRate === 0) {
      if (this.streamTimer) clearInterval(this.streamTimer);
      this.streamTimer = null;
      return;
    }
    if (this.streamTimer) return;
    this.streamTimer = setInterval(() => {
      const now = performance.now();
      const due = Math.floor(((now - this.streamLast) * this.streamRate) / 1000);
      if (due <= 0) return;
      this.streamLast += (due * 1000) / this.streamRate;
      // A host that is gone, or a loop that fell far behind, takes no backlog.
      if (now - this.streamLast > 1000) this.streamLast = now;
      const open = [...this.interfaces.values()].filter((i) => i.opened && !i.descriptor.numbered);
      if (!this.host || open.length === 0) return;
      for (let k = 0; k < due; k++) {
        const n = this.streamed++ >>> 0;
        const report = new Array<number>(64).fill(0);
        report[1] = n & 0xff;
        report[2] = (n >>> 8) & 0xff;
        report[3] = (n >>> 16) & 0xff;
        report[4] = n >>> 24;
        report[5] = n % 7 === 0 ? 0xff : 1; // dx: a small circle, more or less
        report[6] = n % 5 === 0 ? 0xff : 1; // dy
        const data = toHex(report);
        for (const i of open) this.send({ type: 'input', id: i.id, data });
      }
    }, 2);
  }

  // ------------------------------------------------------------ raw interfaces

  private rawAttachLine(r: RawInterface) {
    return {
      type: 'attach',
      id: r.id,
      vendorId: r.options.vendorId,
      productId: r.options.productId,
      productName: r.options.productName ?? '',
      serial: '',
      physical: r.options.physical ?? `p-${r.id}`,
      descriptor: toHex(r.bytes),
    };
  }

  private attachRaw(options: RawOptions): string {
    const lines = (table as unknown as Record<string, string[]>)[options.descriptor];
    if (!Array.isArray(lines)) throw new Error(`no descriptor "${options.descriptor}" in descriptors.json`);
    const r: RawInterface = { id: `r${this.nextId++}`, options, bytes: descriptorBytes(lines), opened: false, features: new Map(), outputs: [] };
    this.raws.set(r.id, r);
    this.say(`attach ${r.id} ${options.descriptor}`);
    this.send(this.rawAttachLine(r));
    return r.id;
  }

  private fromHostToRaw(r: RawInterface, m: { type?: unknown; data?: unknown; reportId?: unknown }): void {
    const bytes = typeof m.data === 'string' ? fromHex(m.data) : null;
    switch (m.type) {
      case 'open':
        r.opened = true;
        return this.send({ type: 'open-result', id: r.id, error: '' });
      case 'close':
        r.opened = false;
        return;
      case 'output':
        if (bytes) r.outputs.push(toHex(bytes));
        return;
      case 'setFeature':
        if (bytes && bytes.length) r.features.set(bytes[0], bytes.slice(1));
        return;
      case 'getFeature': {
        if (r.options.holdFeatures) return;
        const id = Number(m.reportId);
        const data = r.features.get(id) ?? new Array<number>(r.options.featureBytes ?? 8).fill(0);
        // As hidraw gives it: the id byte first, 0 on a device that numbers no reports.
        return this.send({ type: 'feature', id: r.id, data: toHex([r.options.numbered ? id : 0, ...data]) });
      }
      default:
        return this.say(`ignored type ${String(m.type)} for ${r.id}`);
    }
  }

  private async open(iface: Interface): Promise<void> {
    let error = this.openError;
    if (!error) {
      try {
        if (!iface.device.opened) await iface.device.open();
        iface.opened = true;
      } catch (e) {
        error = (e as Error).name === 'NotFoundError' ? 'ENODEV' : 'EIO';
      }
    }
    this.say(`open ${iface.id} ${error || 'ok'}`);
    this.send({ type: 'open-result', id: iface.id, error });
  }

  private closeInterface(iface: Interface): void {
    iface.opened = false;
    void iface.device.close();
  }

  // ------------------------------------------------------------ control

  private onControl(socket: net.Socket): void {
    socket.on('error', () => undefined);
    lines(socket, (line) => {
      let answer: unknown;
      try {
        const { op, args = [] } = JSON.parse(line) as { op: string; args?: unknown[] };
        answer = { ok: this.operate(op, args) ?? null };
      } catch (e) {
        answer = { error: String((e as Error).message ?? e) };
      }
      socket.write(JSON.stringify(answer) + '\n');
    });
  }

  /** One control request: the server's own operations, else the virtual mouse's control object. */
  operate(op: string, args: unknown[]): unknown {
    switch (op) {
      case 'interfaces':
        return [...this.interfaces.values()].map((i) => ({ id: i.id, mouse: i.mouse.id, opened: i.opened, numbered: i.descriptor.numbered }));
      case 'host':
        return this.host !== null;
      case 'stream':
        // Motion reports per second on the open command interfaces; gives how many went so far.
        if (args.length) this.stream(Number(args[0]));
        return { rate: this.streamRate, sent: this.streamed };
      case 'openError':
        this.openError = String(args[0] ?? '');
        return null;
      case 'frames': {
        // The vendor frames of one command as hex, in the order they came.
        const command = Number(args[0]);
        return this.room.mouse(args[1] as string | undefined).sent(command).map((e) => toHex(e.bytes));
      }
      case 'configFrame': {
        // The exact 0x0F frame that writes the mouse's configuration with these changes.
        const m = this.room.mouse(args[1] as string | undefined);
        const frame = new Array<number>(64).fill(0);
        frame[0] = 0x55;
        frame[1] = 0x0f;
        REQUEST_HEADERS[0x0f][0].forEach((b, i) => (frame[2 + i] = b));
        encodeConfigInto(frame, { ...m.state.config, ...((args[0] as object) ?? {}) });
        return toHex(frame);
      }
      case 'flash': {
        // What the update channel holds: the flash from the base address, the finishes, restarts.
        const saved = updateChannelState(this.room.mouse(args[2] as string | undefined).save());
        if (!saved) return null;
        const base = Number(args[1] ?? 0x0001_0000);
        return { hex: toHex(flashOf(saved, base, Number(args[0]))), finishes: saved.finishes, restarts: saved.restarts, cutShort: saved.cutShort };
      }
      case 'replyTimes':
        return this.replyTimes.splice(0);
      case 'attachRaw':
        return this.attachRaw(args[0] as RawOptions);
      case 'detachRaw': {
        const r = this.raws.get(String(args[0]));
        if (!r) throw new Error(`no raw interface ${String(args[0])}`);
        this.raws.delete(r.id);
        this.send({ type: 'detach', id: r.id });
        return null;
      }
      case 'rawOutputs':
        return this.raws.get(String(args[0]))?.outputs ?? null;
      case 'rawInput': {
        // An input report as the node gives it (the id byte first on a numbered device).
        const r = this.raws.get(String(args[0]));
        if (!r) throw new Error(`no raw interface ${String(args[0])}`);
        this.send({ type: 'input', id: r.id, data: String(args[1]) });
        return null;
      }
      default: {
        const fn = (this.control as unknown as Record<string, (...a: unknown[]) => unknown>)[op];
        if (typeof fn !== 'function') throw new Error(`no operation "${op}"`);
        return fn(...args);
      }
    }
  }

  private serve(path: string, onConnection: (s: net.Socket) => void): Promise<net.Server> {
    mkdirSync(dirname(path), { recursive: true });
    rmSync(path, { force: true });
    return new Promise((resolve, reject) => {
      const server = net.createServer(onConnection);
      server.once('error', reject);
      server.listen(path, () => resolve(server));
    });
  }
}
