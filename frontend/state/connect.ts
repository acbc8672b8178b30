// The connect flow: pick the device, read identity, version, battery, button table and
// configuration block in this order, fill the state and the edited profile, then install
// the report listeners after a 100 ms pause.
import type { HidDeviceFilterLike, KeyRecord, Macro, MouseConfig, ReportListener } from '../device/types';
import { KeyType } from '../device/types';
import type { DescriptorDefaults, TranslateFn } from '../model/types';
import { getQueryParam } from '../platform';
import { macroListImageText, repointAfterDrop } from './macros';
import type { MouseContextValue, MouseDeviceLike, MouseOperations, MouseStoreDeps } from './types';

type Get = () => MouseContextValue;
type Set = (partial: Partial<MouseContextValue>) => void;

/** Pause between the last read and the listeners for unsolicited reports. */
export const LISTENER_PAUSE_MS = 100;
/** How long the connect waits for the version and the battery answers. */
export const ANSWER_TIMEOUT_MS = 1500;

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The promise's value, or undefined when it fails or has not settled within ms. */
export function settleWithin<T>(promise: Promise<T>, ms: number): Promise<T | undefined> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(undefined), ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        console.warn('device request failed:', error);
        resolve(undefined);
      },
    );
  });
}

/** A configuration block read from the device is taken only with a plausible first level. */
export function isAcceptedConfig(config: MouseConfig | null | undefined): config is MouseConfig {
  return !!config && config.dpi1_value > 0 && config.dpi1_value < 65000;
}

const isUnset = (type: number) => type === 0x00 || type === 0xff;

/**
 * The button table after a read: the descriptor's defaults, with the device's four bytes
 * and their name wherever the device's slot is set. A macro binding into the stored list
 * is named after the macro.
 */
export function mergeDeviceKeys(
  defaults: readonly KeyRecord[],
  device: readonly KeyRecord[],
  macros: readonly Macro[],
  nameOf: (type: number, code1: number, code2: number, code3: number) => string,
): KeyRecord[] {
  return defaults.map((d, i) => {
    const r = device[i];
    if (!r || isUnset(r.type)) return { ...d };
    const macro = r.type === KeyType.Macro && macros.length > 0 ? macros[r.code1] : undefined;
    const keyName = macro ? macro.name : nameOf(r.type, r.code1, r.code2, r.code3);
    return { ...d, type: r.type, code1: r.code1, code2: r.code2, code3: r.code3, keyName };
  });
}

/**
 * Whether the mouse must be sent the stored list at connect: the image the mouse last
 * acknowledged differs from the list's. With no record, only a list with macros is sent (a
 * first connect with no macros leaves the mouse as it is); a list that does not fit is not sent.
 */
export function needsMacroWrite(list: readonly Macro[], heldImage: string | undefined): boolean {
  const wanted = macroListImageText(list);
  if (wanted === undefined) return false;
  if (heldImage === undefined) return list.length > 0;
  return wanted !== heldImage;
}

/** Loads the descriptor into the state: layout, defaults, keys, DPI settings and levels. */
export function loadDescriptorIntoState(set: Set, defaults: DescriptorDefaults | null | undefined): void {
  if (!defaults) return;
  set({
    mouseLayout: defaults.keysLayout,
    mouseConfig: defaults,
    mouseKeys: defaults.keys.map((k) => ({ ...k })),
    mouseDPIInfo: defaults.dpiConfig,
    mouseDPIGroups: defaults.dpi,
  });
}

export function createConnectOperations(
  get: Get,
  set: Set,
  deps: MouseStoreDeps,
): Pick<MouseOperations, 'connectMouse' | 'disconnectMouse' | 'initAllMouseData'> {
  const sleep = deps.sleep ?? defaultSleep;
  const wait = deps.answerTimeoutMs ?? ANSWER_TIMEOUT_MS;
  const t: TranslateFn = (key) => get().t(key);

  /** The edited profile is the one at the profile index of the moment of each answer. */
  const editedIndex = () => get().profileIndex;

  function addListener(device: MouseDeviceLike, listener: ReportListener): void {
    device.onListeners.push(listener);
  }

  /**
   * Takes the device's button table; `dropped` are the positions of stored macros that were left
   * out as unusable, by which the device's macro bindings are re-pointed. True when a table came.
   */
  async function readKeys(device: MouseDeviceLike, macros: Macro[], dropped: readonly number[]): Promise<boolean> {
    const defaults = await device.loadDefaultConfig(get().deviceId);
    const read = await device.getMouseKeys();
    if (!defaults || !read) return false;
    const entries = deps.listAllKeyEntries(t);
    const nameOf = (type: number, c1: number, c2: number, c3: number) => deps.getKeyRecordName(entries, type, c1, c2, c3, t);
    const table = dropped.length > 0 ? repointAfterDrop(read, dropped, defaults.keys, t) : read;
    const keys = mergeDeviceKeys(defaults.keys, table, macros, nameOf);
    set({ mouseKeys: keys });
    get().profile.updateMouseKeys(editedIndex(), keys);
    return true;
  }

  async function readConfig(device: MouseDeviceLike): Promise<void> {
    const config = await device.getMouseConfigInfo();
    if (!isAcceptedConfig(config)) return;
    set({ dpiSyncData: true, mouseDpi: config.dpi_index, mouseReportRate: config.report_rate, mouseConfigInfo: config });
    get().profile.updateMouseConfig(editedIndex(), config);
  }

  async function initAllMouseData(device: MouseDeviceLike, deviceId: string): Promise<void> {
    const productName = getQueryParam('productName') ?? '';
    get().profile.initProfiles(deviceId);
    const macros = get().macro.initMacro(deviceId);
    const dropped = get().macro.droppedAtLoad;
    set({ deviceName: productName, connectMode: await device.getConnectMode() });
    await settleWithin(device.getVersionInfo(), wait);
    const battery = await settleWithin(device.getBatteryInfo(), wait);
    if (battery && battery.battery_value > 0) set({ battery: battery.battery_value, chargeFlag: battery.charge_flag });
    // A one-shot battery request that never got its report would stand before the
    // persistent listener and swallow the first battery report; it goes now.
    device.onListeners = device.onListeners.filter((l) => l.name !== 'battery');
    const tableRead = await readKeys(device, macros, dropped);
    await readConfig(device);
    // The mouse still holds the macros by their old positions: it gets the list that was kept
    // and the re-pointed table, in that order.
    if (dropped.length > 0 && tableRead) {
      try {
        await device.setMacro(macros);
        await device.setMouseKeys(get().mouseKeys);
      } catch (error) {
        console.error('macro list write after a damaged stored list failed:', error);
      }
    } else if (needsMacroWrite(macros, get().macro.heldImage)) {
      // A write cut short (an unplug, a silent mouse) left the mouse with another image than
      // the stored list: it gets the list again.
      try {
        await device.setMacro(macros);
      } catch (error) {
        console.error('macro list write at connect failed:', error);
      }
    }
  }

  function installReportListeners(device: MouseDeviceLike): void {
    addListener(device, {
      name: 'statu',
      fb: ({ dpi, reportRate }) => {
        if (dpi === undefined || reportRate === undefined) return;
        console.log('mouseDpi', dpi);
        const current = get().mouseConfigInfo;
        const next = current && { ...current, dpi_index: dpi, report_rate: reportRate };
        set({ mouseDpi: dpi, mouseReportRate: reportRate, ...(next && { mouseConfigInfo: next }) });
        if (next) get().profile.updateMouseConfig(editedIndex(), next);
      },
    });
    addListener(device, {
      name: 'battery',
      fb: ({ battery, charge_flag }) => {
        if (battery === undefined) return;
        set({ battery, chargeFlag: charge_flag ?? 0 });
      },
    });
    addListener(device, {
      name: 'mouse_status',
      fb: ({ mouse_status }) => {
        if (mouse_status !== undefined) set({ mouseStatus: mouse_status });
      },
    });
    addListener(device, { name: 'match', fb: () => {} });
  }

  async function fill(device: MouseDeviceLike): Promise<void> {
    await device.getDeviceId();
    console.log('deviceId', get().deviceId);
    addListener(device, {
      name: 'version',
      fb: ({ version }) => {
        console.log('versionData', version);
        set({ deviceVersion: version });
      },
    });
    addListener(device, { name: 'dongle_version', fb: () => {} });
    loadDescriptorIntoState(set, await device.loadDefaultConfig(get().deviceId));
    await initAllMouseData(device, get().deviceId);
    await sleep(LISTENER_PAUSE_MS);
    installReportListeners(device);
  }

  async function runConnect(filters: HidDeviceFilterLike[], productName: string): Promise<boolean> {
    let device: MouseDeviceLike | null | undefined;
    try {
      device = await deps.pickDevice(filters, productName);
    } catch (error) {
      console.error('pickDevice failed:', error);
    }
    if (!device) {
      console.log('connectedMouse undefined, not find device!');
      return false;
    }
    // Every image the mouse acknowledges, whoever sent it, is what it holds from then on.
    device.onMacroWritten = (image) => get().macro.noteMacroWritten(image);
    set({ deviceStatus: true, connectedMouse: device });
    try {
      await fill(device);
      return true;
    } catch (error) {
      // A failure inside the flow must not leave a half-connected device page.
      console.error('connect failed:', error);
      if (get().connectedMouse === device) set({ deviceStatus: false, connectedMouse: undefined });
      return false;
    }
  }

  // One connect at a time: a second protocol object for the device would take its reports
  // away from the running one, so a call made meanwhile shares the running connect.
  let running: Promise<boolean> | undefined;
  function connectMouse(filters: HidDeviceFilterLike[], productName = ''): Promise<boolean> {
    running ??= runConnect(filters, productName).finally(() => {
      running = undefined;
    });
    return running;
  }

  function disconnectMouse(): void {
    set({ deviceStatus: false, connectedMouse: undefined });
  }

  return { connectMouse, disconnectMouse, initAllMouseData };
}
