// Shape of the application state that every screen reads through MouseContext.
import type {
  BatteryInfo,
  ConnectMode,
  HidDeviceFilterLike,
  KeyRecord,
  Macro,
  MacroAction,
  MouseConfig,
  ReportListener,
  VersionInfo,
} from '../device/types';
import type { DescriptorDefaults, DeviceDescriptor, DpiConfig, DpiGroup, KeyEntry, KeyLayoutEntry, TranslateFn } from '../model/types';
import type { ImportResult, Profile } from './profiles';

/** What the state needs of the device protocol object (`MouseDevice`). */
export interface MouseDeviceLike {
  onListeners: ReportListener[];
  getConnectMode(): Promise<ConnectMode | string>;
  getVersionInfo(): Promise<VersionInfo | null | undefined>;
  getBatteryInfo(): Promise<BatteryInfo | null | undefined>;
  getMouseKeys(): Promise<KeyRecord[] | null | undefined>;
  getMouseConfigInfo(): Promise<MouseConfig | null | undefined>;
  setMouseKeys(keys: KeyRecord[]): Promise<unknown>;
  resetAllMouseKeys(): Promise<unknown>;
  setMouseConfigData(config: Partial<MouseConfig>): Promise<unknown>;
  setLightMode(effect: number): Promise<unknown>;
  setMacro(macros: Macro[], bank?: number): Promise<unknown>;
  /** called with the image once the mouse has acknowledged all of it and its commit */
  onMacroWritten?: (image: Uint8Array) => void;
  getDeviceId(): Promise<string>;
  loadDefaultConfig(deviceId: string): Promise<DescriptorDefaults | null | undefined>;
}

/** A new value, or a function of the old one. */
export type SetStateAction<T> = T | ((previous: T) => T);

/** State fields, in the record's order. */
export interface MouseData {
  mouseColor: string;
  deviceStatus: boolean;
  deviceName: string;
  deviceId: string;
  deviceVersion: string;
  dongleVersion: string;
  currentTab: string;
  selKeyIndex: number;
  connectedMouse: MouseDeviceLike | undefined;
  mouseKeys: KeyRecord[];
  mouseConfig: DescriptorDefaults | undefined;
  mouseDPIInfo: DpiConfig;
  mouseDPIGroups: DpiGroup[];
  dpiSyncData: boolean;
  mouseLayout: KeyLayoutEntry[];
  mouseDpi: number;
  mouseReportRate: number;
  mouseConfigInfo: MouseConfig | undefined;
  battery: number;
  chargeFlag: number;
  mouseStatus: number;
  t: TranslateFn;
  connectMode: ConnectMode | string;
  matchMode: boolean;
  profileIndex: number;
  hasMacroType4: boolean;
  /** published but unused */
  deviceOnline: boolean;
  editMode: string;
  mouseProfile: Profile | undefined;
  macroProfiles: unknown[];
}

export interface MouseSetters {
  setMouseColor(v: SetStateAction<string>): void;
  setDeviceStatus(v: SetStateAction<boolean>): void;
  setDeviceName(v: SetStateAction<string>): void;
  setDeviceId(v: SetStateAction<string>): void;
  setDeviceVersion(v: SetStateAction<string>): void;
  setDongleVersion(v: SetStateAction<string>): void;
  setCurrentTab(v: SetStateAction<string>): void;
  setSelKeyIndex(v: SetStateAction<number>): void;
  setMouseKeys(v: SetStateAction<KeyRecord[]>): void;
  setMouseDPIInfo(v: SetStateAction<DpiConfig>): void;
  setMouseDPIGroups(v: SetStateAction<DpiGroup[]>): void;
  setDpiSyncData(v: SetStateAction<boolean>): void;
  setMouseLayout(v: SetStateAction<KeyLayoutEntry[]>): void;
  setMouseDpi(v: SetStateAction<number>): void;
  setMouseReportRate(v: SetStateAction<number>): void;
  setMouseConfigInfo(v: SetStateAction<MouseConfig | undefined>): void;
  setMatchMode(v: SetStateAction<boolean>): void;
  /** lasts only while no profile is active: the index follows the active profile */
  setProfileIndex(v: SetStateAction<number>): void;
  setHasMacroType4(v: SetStateAction<boolean>): void;
  setDeviceOnline(v: SetStateAction<boolean>): void;
  setEditMode(v: SetStateAction<string>): void;
  setMouseProfile(v: SetStateAction<Profile | undefined>): void;
  setMacroProfiles(v: SetStateAction<unknown[]>): void;
}

export interface MouseOperations {
  /** true when a device was found and filled in */
  connectMouse(filters: HidDeviceFilterLike[], productName?: string): Promise<boolean>;
  disconnectMouse(): void;
  initAllMouseData(device: MouseDeviceLike, deviceId: string): Promise<void>;
  /** the three resets reject at once, changing nothing, without a device or its defaults */
  resetSingleKey(device: MouseDeviceLike | undefined, position: number): Promise<void>;
  resetAllMouseKeys(device: MouseDeviceLike | undefined): Promise<void>;
  restoreFactorySettings(device: MouseDeviceLike | undefined): Promise<void>;
  compareVersions(a: string, b: string): -1 | 0 | 1;
  /** completes at once; the device writes are queued, not awaited */
  loadCustomProfile(profile: Profile): Promise<void>;
}

/** The profile store, published as the field `profile`. */
export interface ProfileStore {
  profiles: Profile[];
  /** device id whose key the list is written under; empty until initProfiles */
  storeDeviceId: string;
  setProfiles(v: SetStateAction<Profile[]>): void;
  /** true when a stored list was taken, undefined when the defaults were */
  initProfiles(deviceId: string): true | undefined;
  // The list operations the user is told about give false, changing nothing, when storage
  // refused the new list (or the index names no profile).
  createProfile(name: string, fromIndex: number): boolean;
  renameProfile(index: number, name: string): boolean;
  /** does nothing (false) for the only profile */
  delProfile(index: number): boolean;
  changeProfile(index: number, profile: Profile): void;
  activeProfile(index: number): void;
  /** the first active profile, else profile 0; reads only */
  currentProfile(): Profile | undefined;
  saveProfiles(list: Profile[] | undefined): void;
  updateMouseKeys(index: number, keys: KeyRecord[]): void;
  updateMouseConfig(index: number, fields: Partial<MouseConfig>): void;
  /**
   * checks a chosen file and, when it passes, appends its profile (inactive), its macro bindings
   * matched to the macro list by name; refused with importFail/saveChangesFail when storage
   * does not take the new list
   */
  importProfileFile(fileName: string, text: string): ImportResult;
}

/** The macro store, published as the field `macro`. */
export interface MacroStore {
  macroList: Macro[];
  /** DEVICE_ID from the start, so edits made during a connect are written at once */
  storeDeviceId: string;
  /** the image the mouse last acknowledged (hexadecimal text), undefined when none is recorded */
  heldImage: string | undefined;
  /** records the image the mouse has just acknowledged */
  noteMacroWritten(image: ArrayLike<number>): void;
  // Every change of the list is written before it is published: false (or no list), with
  // nothing changed, when storage refused it. A quiet write leaves telling the user to the caller.
  setMacroList(v: SetStateAction<Macro[]>, options?: { quiet?: boolean }): boolean;
  initMacro(deviceId: string): Macro[];
  createMacro(name: string): boolean;
  changeMacroAction(index: number, actions: MacroAction[]): void;
  changeMacroName(index: number, name: string): void;
  changeMacroType(index: number, type: number): Macro[];
  /** the new list; undefined when the index names no macro or the (quiet) write failed */
  changeMacro(index: number, macro: Macro): Macro[] | undefined;
  checkName(name: string): boolean;
  /** removes the macro only; the caller re-points bindings */
  deleteMacro(index: number): boolean;
  /**
   * Removes the macro and updates the bindings of every stored profile and of the state's
   * button table: keys bound to it go back to their defaults, later indices move down by one.
   * Gives the new list and table, which the caller sends to the mouse (list first); `stored`
   * false when nothing changed (no such macro, or storage refused the shorter list).
   */
  removeMacro(index: number): { macroList: Macro[]; mouseKeys: KeyRecord[]; stored: boolean };
  /**
   * Applies `update` to the state's button table and to the keys of every stored profile, so a
   * change of a macro reaches every binding that points at it. With `table`, the state's table
   * and the edited profile take that table instead. Gives the state's new table.
   */
  refreshBindings(update: (keys: KeyRecord[]) => KeyRecord[], table?: KeyRecord[]): KeyRecord[];
  /**
   * Removes every fire-key macro that no button of the state's table or of any stored profile
   * points at, re-pointing the later bindings everywhere. Gives whether any went, and the new
   * list and table, which the caller sends to the mouse (list first).
   */
  dropUnboundFireKeyMacros(): { changed: boolean; macroList: Macro[]; mouseKeys: KeyRecord[] };
  /** positions (highest first) of the stored elements the last load left out as unusable */
  droppedAtLoad: number[];
  /** the fire-key test of the current language */
  isFireKeyMacro(macro: Macro | undefined): boolean;
}

export interface MouseContextValue extends MouseData, MouseSetters, MouseOperations {
  profile: ProfileStore;
  macro: MacroStore;
}

/** What the store is built over; the provider passes the real device link and model. */
/** A reader of the whole state as it is when called: what handlers and operations act on. */
export type ReadState = () => MouseContextValue;

export interface MouseStoreDeps {
  descriptor: DeviceDescriptor;
  pickDevice(filters: HidDeviceFilterLike[], productName: string): Promise<MouseDeviceLike | null | undefined>;
  listAllKeyEntries(t: TranslateFn): KeyEntry[];
  getKeyRecordName(entries: KeyEntry[], type: number, code1: number, code2: number, code3: number, t: TranslateFn): string;
  /** pause used by the connect flow; tests may shorten it */
  sleep?(ms: number): Promise<void>;
  /** how long the connect waits for the version and battery answers */
  answerTimeoutMs?: number;
}
