// The fake `navigator.hid` and its controls: the mice in the room, which of them the page may
// use (getDevices), the device chooser's scripted answer (requestDevice), plug and unplug with
// their connect and disconnect events.
import { domError, Listeners, type VirtualHidDevice } from './device';
import type { Fault } from './faults';
import { VirtualMouse, type MouseOptions, type MouseSnapshot } from './mouse';
import type { CollectionInfo } from './presets';
import type { MouseStateInit } from './state';

export interface HidFilter {
  vendorId?: number;
  productId?: number;
  usagePage?: number;
  usage?: number;
}

/**
 * What the device chooser answers to requestDevice:
 * "first" the first plugged device that matches the filters (the default), "all" every match,
 * "cancel" none, "reject" a failing call (as without a user gesture), or a mouse by its id.
 */
export type ChooserAnswer = 'first' | 'all' | 'cancel' | 'reject' | { mouse: string };

export interface VirtualHidConnectionEvent {
  readonly type: 'connect' | 'disconnect';
  readonly device: VirtualHidDevice;
  readonly target: FakeHid;
}

export interface VirtualHidOptions {
  /** the mice; one wired mouse when absent */
  mice?: MouseOptions[];
  chooser?: ChooserAnswer;
}

/** The JSON form of the whole room, kept across page reloads. */
export interface VirtualHidSnapshot {
  chooser: ChooserAnswer;
  mice: MouseSnapshot[];
}

/** Whether a device matches one WebHID filter. */
export function matchesFilter(collections: readonly CollectionInfo[], ids: { vendorId: number; productId: number }, f: HidFilter): boolean {
  if (f.vendorId !== undefined && f.vendorId !== ids.vendorId) return false;
  if (f.productId !== undefined && f.productId !== ids.productId) return false;
  if (f.usagePage === undefined && f.usage === undefined) return true;
  return collections.some((c) => (f.usagePage === undefined || c.usagePage === f.usagePage) && (f.usage === undefined || c.usage === f.usage));
}

/** The object that stands in for `navigator.hid`. */
export class FakeHid {
  private readonly connectListeners = new Listeners<VirtualHidConnectionEvent>();
  private readonly disconnectListeners = new Listeners<VirtualHidConnectionEvent>();

  constructor(private readonly room: VirtualHid) {}

  get onconnect(): ((event: VirtualHidConnectionEvent) => void) | null {
    return this.connectListeners.handler;
  }
  set onconnect(fn: ((event: VirtualHidConnectionEvent) => void) | null) {
    this.connectListeners.handler = fn;
  }
  get ondisconnect(): ((event: VirtualHidConnectionEvent) => void) | null {
    return this.disconnectListeners.handler;
  }
  set ondisconnect(fn: ((event: VirtualHidConnectionEvent) => void) | null) {
    this.disconnectListeners.handler = fn;
  }

  /** The permitted devices that are plugged in. */
  async getDevices(): Promise<VirtualHidDevice[]> {
    return this.room.mice.filter((m) => m.granted && m.plugged).flatMap((m) => m.devices);
  }

  /** The chooser: answers as scripted, and grants what it gives. */
  async requestDevice(options: { filters: HidFilter[] }): Promise<VirtualHidDevice[]> {
    if (!options || !Array.isArray(options.filters)) throw new TypeError("Failed to execute 'requestDevice': required member filters is undefined.");
    for (const f of options.filters) {
      if (f.usage !== undefined && f.usagePage === undefined) throw new TypeError('A filter containing a usage must also contain a usagePage.');
      if (f.productId !== undefined && f.vendorId === undefined) throw new TypeError('A filter containing a productId must also contain a vendorId.');
    }
    const answer = this.room.chooser;
    this.room.requests.push({ filters: structuredClone(options.filters), answer: structuredClone(answer) });
    if (answer === 'reject') throw domError('SecurityError', 'Must be handling a user gesture to show a permission request.');
    const shown = this.room.mice.filter(
      (m) => m.plugged && (options.filters.length === 0 || options.filters.some((f) => matchesFilter(m.device?.collections ?? [], m, f))),
    );
    let chosen: VirtualMouse[] = [];
    if (answer === 'first') chosen = shown.slice(0, 1);
    else if (answer === 'all') chosen = shown;
    else if (typeof answer === 'object') chosen = shown.filter((m) => m.id === answer.mouse);
    chosen.forEach((m) => (m.granted = true));
    this.room.changed();
    return chosen.flatMap((m) => m.devices);
  }

  addEventListener(type: string, listener: ((e: VirtualHidConnectionEvent) => void) | null, options?: boolean | { once?: boolean }): void {
    if (type === 'connect') this.connectListeners.add(listener, options);
    if (type === 'disconnect') this.disconnectListeners.add(listener, options);
  }

  removeEventListener(type: string, listener: ((e: VirtualHidConnectionEvent) => void) | null): void {
    if (type === 'connect') this.connectListeners.remove(listener);
    if (type === 'disconnect') this.disconnectListeners.remove(listener);
  }

  /** Sends a connect or disconnect event for each device (only permitted ones, as the platform does). */
  emit(type: 'connect' | 'disconnect', devices: VirtualHidDevice[]): void {
    for (const device of devices) {
      const event: VirtualHidConnectionEvent = { type, device, target: this };
      (type === 'connect' ? this.connectListeners : this.disconnectListeners).emit(event);
    }
  }
}

/** The mice, the fake `navigator.hid` over them, and the controls tests use. */
export class VirtualHid {
  readonly hid: FakeHid;
  mice: VirtualMouse[] = [];
  chooser: ChooserAnswer;
  /** every requestDevice call: its filters and the answer it got */
  requests: { filters: HidFilter[]; answer: ChooserAnswer }[] = [];
  /** called after every change (the shim persists then) */
  onChange: (() => void) | null = null;

  constructor(options: VirtualHidOptions = {}) {
    this.hid = new FakeHid(this);
    this.chooser = options.chooser ?? 'first';
    (options.mice ?? [{}]).forEach((m) => this.add(m));
  }

  static fromSnapshot(snapshot: VirtualHidSnapshot): VirtualHid {
    const room = new VirtualHid({ mice: [], chooser: snapshot.chooser });
    snapshot.mice.forEach((s) => room.adopt(new VirtualMouse(s)));
    return room;
  }

  save(): VirtualHidSnapshot {
    return { chooser: this.chooser, mice: this.mice.map((m) => m.save()) };
  }

  /** A mouse by id (the first mouse when no id is given); throws when there is none. */
  mouse(id?: string): VirtualMouse {
    const m = id === undefined ? this.mice[0] : this.mice.find((x) => x.id === id);
    if (!m) throw new Error(`virtual mouse: no mouse "${id ?? '(first)'}"; there are: ${this.mice.map((x) => x.id).join(', ') || 'none'}`);
    return m;
  }

  /** Adds a mouse; a plugged one sends its connect event when it is permitted. */
  add(options: MouseOptions = {}): VirtualMouse {
    const base = options.id ?? options.preset ?? 'wired';
    let id = base;
    for (let n = 2; this.mice.some((m) => m.id === id); n++) id = `${base}-${n}`;
    if (options.id !== undefined && id !== options.id) throw new Error(`virtual mouse: id "${options.id}" is taken`);
    const mouse = VirtualMouse.fromOptions(options, id);
    this.adopt(mouse);
    if (mouse.plugged && mouse.granted) this.hid.emit('connect', mouse.devices);
    this.changed();
    return mouse;
  }

  /** Plugs a mouse in (new device objects); the page sees "connect" when it is permitted. */
  plug(id?: string): VirtualHidDevice[] {
    const m = this.mouse(id);
    if (m.plugged) return m.devices;
    const devices = m.plugIn();
    if (m.granted) this.hid.emit('connect', devices);
    return devices;
  }

  /** Unplugs a mouse; the page sees "disconnect" when it is permitted. */
  unplug(id?: string): void {
    const m = this.mouse(id);
    if (!m.plugged) return;
    const gone = m.unplug();
    if (m.granted) this.hid.emit('disconnect', gone);
  }

  /** Withdraws or gives the page's permission for a mouse (no event, as on the platform). */
  setGranted(granted: boolean, id?: string): void {
    this.mouse(id).granted = granted;
    this.changed();
  }

  setChooser(answer: ChooserAnswer): void {
    this.chooser = answer;
    this.changed();
  }

  setState(init: MouseStateInit, id?: string): void {
    this.mouse(id).setState(init);
  }

  setFaults(faults: Fault[], id?: string): void {
    this.mouse(id).setFaults(faults);
  }

  /** Installs the fake as `navigator.hid` of this global scope (making `navigator` under node); gives the undo. */
  install(scope: { navigator?: object } = globalThis as { navigator?: object }): () => void {
    const madeNavigator = !scope.navigator;
    if (madeNavigator) Object.defineProperty(scope, 'navigator', { value: {}, configurable: true, writable: true });
    const nav = scope.navigator as object;
    const before = Object.getOwnPropertyDescriptor(nav, 'hid');
    Object.defineProperty(nav, 'hid', { value: this.hid, configurable: true, enumerable: true });
    return () => {
      if (madeNavigator) delete scope.navigator;
      else if (before) Object.defineProperty(nav, 'hid', before);
      else delete (nav as { hid?: unknown }).hid;
    };
  }

  /** Cancels every pending reply (for the tests' clean-up). */
  dispose(): void {
    this.mice.forEach((m) => m.clearTimers());
  }

  changed(): void {
    this.onChange?.();
  }

  private adopt(mouse: VirtualMouse): void {
    mouse.onChange = () => this.changed();
    // An endpoint's restart goes through the room, so the page hears disconnect and connect.
    mouse.room = { plug: () => void this.plug(mouse.id), unplug: () => this.unplug(mouse.id) };
    this.mice.push(mouse);
  }
}

/** The in-process door for unit tests: a room of virtual mice and a fake `navigator.hid`. */
export function createVirtualHid(options: VirtualHidOptions = {}): VirtualHid {
  return new VirtualHid(options);
}
