// The mouse's vendor protocol over one address's command channel.
import { loadDefaultConfig } from '../model/descriptor';
import type { DescriptorDefaults } from '../model/types';
import { toHexList } from './bytes';
import type { DeviceApi } from './device-api';
import {
  Command,
  REQUEST_HEADERS,
  buildRequest,
  bytesToChars,
  decodeConfig,
  decodeKeyTable,
  encodeConfig,
  encodeKeyTable,
  encodeLightMode,
  isReplyTo,
} from './frames';
import { connectModeFor } from './hid-registry';
import { encodeMacroImage, MacroWriteError, macroCommitCommand, macroPieces } from './macro-image';
import { createReportDispatcher } from './reports';
import type {
  BatteryInfo,
  ConnectMode,
  DongleVersionInfo,
  KeyRecord,
  Macro,
  MouseConfig,
  NamedReportListener,
  ReportListener,
  ReportListenerName,
  ReportRecordMap,
  VersionInfo,
} from './types';

/** How long the version, dongle-version and battery requests wait for their report, from their write. */
export const ONE_SHOT_TIMEOUT_MS = 1000;
const IDENTITY_TRIES = 3;
const ONLINE_REQUESTS = 3;

export class MouseDevice {
  readonly api: DeviceApi;
  vendorId = 0;
  productId = 0;
  productName = 'Test Mouse';
  /** Listeners the report dispatcher calls; callers append, removal replaces the list. */
  onListeners: ReportListener[] = [];
  mode = 'usb';

  constructor(api: DeviceApi) {
    this.api = api;
    const hid = api.getHID();
    this.vendorId = hid.vendorId;
    this.productId = hid.productId;
    this.productName = hid.productName;
    this.addListeners();
  }

  /** Makes this object's dispatcher the device's input-report handler (the newest object wins). */
  addListeners(): void {
    this.api.getHID().addListeners(createReportDispatcher(() => this.onListeners));
  }

  /** Removes every listener of a name. */
  removeListeners(name: ReportListenerName): void {
    this.onListeners = this.onListeners.filter((l) => l.name !== name);
  }

  async getConnectMode(): Promise<ConnectMode> {
    const hid = this.api.getHID();
    return connectModeFor(hid.vendorId, hid.productId);
  }

  /** The firmware version from the version report; undefined when none comes within the bound. */
  getVersionInfo(): Promise<VersionInfo | undefined> {
    return this.requestReport('version_temp', REQUEST_HEADERS.version, undefined);
  }

  /** The receiver's version from its report; undefined when none comes within the bound. */
  getDongleVersion(): Promise<DongleVersionInfo | undefined> {
    return this.requestReport('dongle_version_temp', REQUEST_HEADERS.dongleVersion, undefined);
  }

  /** Battery level and charging from the battery report; { 0, 0 } when none comes within the bound. */
  async getBatteryInfo(): Promise<BatteryInfo> {
    const report = await this.requestReport('battery', REQUEST_HEADERS.battery, undefined);
    if (!report) return { battery_value: 0, charge_flag: 0 };
    console.log('[getBatteryInfo] 收到目标数据:', report);
    return { battery_value: report.battery ?? 0, charge_flag: report.charge_flag ?? 0 };
  }

  /**
   * Sends a request whose answer arrives as a report, through a one-shot
   * listener. The bound runs from the request's write, not from its place in
   * the queue, so a busy channel does not use it up before the request is out.
   * Only this call's own listener is removed, on arrival or timeout, so a
   * persistent listener of the same name survives.
   */
  private requestReport<N extends ReportListenerName, F>(
    name: N,
    header: readonly number[],
    fallback: F,
  ): Promise<ReportRecordMap[N] | F> {
    return new Promise((resolve, reject) => {
      let done = false;
      let timer: ReturnType<typeof setTimeout> | undefined;
      const finish = () => {
        done = true;
        clearTimeout(timer);
        this.onListeners = this.onListeners.filter((l) => l !== listener);
      };
      const listener = {
        name,
        fb: (record: ReportRecordMap[N]) => {
          if (done) return;
          finish();
          resolve(record);
        },
      } as NamedReportListener<N> as unknown as ReportListener;
      const startBound = () => {
        if (done) return;
        timer = setTimeout(() => {
          if (done) return;
          finish();
          resolve(fallback);
        }, ONE_SHOT_TIMEOUT_MS);
      };
      this.onListeners.push(listener);
      this.api.sendDeviceData(buildRequest(header), { onWrite: startBound }).catch((error: unknown) => {
        if (done) return;
        finish();
        reject(error);
      });
    });
  }

  /** The six buttons from the device, or undefined when the reply is not AA 08. */
  async getMouseKeys(): Promise<KeyRecord[] | undefined> {
    return decodeKeyTable(await this.api.sendDeviceData(buildRequest(REQUEST_HEADERS.getKeys)));
  }

  /** The configuration block, or undefined when the reply is not AA 0E. */
  async getMouseConfigInfo(): Promise<MouseConfig | undefined> {
    return decodeConfig(await this.api.sendDeviceData(buildRequest(REQUEST_HEADERS.getConfig)));
  }

  /** Writes buttons 0-5 by list place; missing places keep the factory binding. The reply is not examined. */
  async setMouseKeys(keys: readonly Partial<KeyRecord>[]): Promise<void> {
    const request = encodeKeyTable(keys ?? []);
    console.log('setMouseKeys', keys);
    console.log(toHexList(request).join(' '));
    await this.api.sendDeviceData(request);
  }

  /** Writes the factory button table. */
  async resetAllMouseKeys(): Promise<void> {
    await this.api.sendDeviceData(encodeKeyTable(undefined));
  }

  /** Writes the whole configuration block; absent fields go out as 0. */
  async setMouseConfigData(config: Partial<MouseConfig>): Promise<void> {
    await this.api.sendDeviceData(encodeConfig(config));
  }

  async setLightMode(effect: number): Promise<void> {
    await this.api.sendDeviceData(encodeLightMode(effect));
  }

  /**
   * Called with the image once the mouse has acknowledged every piece and the commit of it:
   * the image the mouse now holds.
   */
  onMacroWritten?: (image: Uint8Array) => void;

  /**
   * Sends the whole macro list as one image, piece by piece, then the commit.
   * Rejects, sending nothing, when the list does not fit the device. Rejects with
   * `MacroWriteError` when a piece or the commit goes unanswered (an unplugged or silent
   * mouse): the pieces after it and the commit are not sent, so the mouse keeps the image it had.
   */
  async setMacro(macros: readonly Macro[], bank = 0): Promise<void> {
    const image = encodeMacroImage(macros);
    const pieces = macroPieces(image, bank);
    for (let i = 0; i < pieces.length; i++) {
      const answer = await this.api.sendDeviceData(pieces[i]);
      if (!isReplyTo(answer, Command.MacroChunk)) throw new MacroWriteError(`macro piece ${i + 1} of ${pieces.length} was not answered`);
    }
    const answer = await this.api.sendDeviceData(macroCommitCommand());
    if (!isReplyTo(answer, Command.MacroCommit)) throw new MacroWriteError('the macro commit was not answered');
    this.onMacroWritten?.(image);
  }

  /** The 14-character identity, up to three tries; "" when none answers with one. */
  async getDeviceId(): Promise<string> {
    for (let i = 0; i < IDENTITY_TRIES; i++) {
      const reply = await this.api.sendDeviceData(buildRequest(REQUEST_HEADERS.deviceId));
      if (isReplyTo(reply, Command.DeviceId) && reply[8] !== undefined && reply[8] !== 0) {
        console.log('Device ID:', bytesToChars(reply.slice(9, 33)).join(''));
        return bytesToChars(reply.slice(9, 23)).join('');
      }
    }
    return '';
  }

  /** Asks three times whether the mouse is online; the last AA ED reply's byte 8 wins. */
  async getDeviceOnline(): Promise<number | undefined> {
    let result: number | undefined;
    for (let i = 0; i < ONLINE_REQUESTS; i++) {
      const reply = await this.api.sendDeviceData(buildRequest(REQUEST_HEADERS.online));
      if (isReplyTo(reply, Command.Online)) result = reply[8];
    }
    return result;
  }

  /** The descriptor's factory parts for a device id (sends nothing). */
  loadDefaultConfig(deviceId: string): Promise<DescriptorDefaults | undefined> {
    return loadDefaultConfig(deviceId);
  }
}
