// Shared records of the device link: what the front end and the mouse exchange,
// and the minimal structural view of WebHID that the link needs. Nothing here
// depends on the DOM's own HID classes, so the virtual mouse satisfies these
// types structurally.

/** Kinds of a button binding: the first of the four bytes the mouse stores per button. */
export const KeyType = {
  /** keyboard key: code1 modifier bits, code2 HID keyboard usage */
  Keyboard: 0x10,
  /** mouse button: code1 button bit (0 = does nothing) */
  MouseButton: 0x20,
  /** mouse function: code1 0x38 wheel (code2 0x01 up / 0xFF down), 0x55 DPI function */
  MouseFunction: 0x21,
  /** multimedia or system function: code1/code2 low/high byte of the consumer usage */
  Media: 0x30,
  /** macro reference: code1 macro slot, code2 repeat count (0 = fire key), code3 MacroType */
  Macro: 0x70,
  /** DPI step: code1 0x01, code2 0x01 up, 0x02 down, 0x03 switch */
  Dpi: 0xf0,
} as const;
export type KeyType = (typeof KeyType)[keyof typeof KeyType];

/** What one mouse button does. Only type/code1..3 reach the device. */
export interface KeyRecord {
  /** position in the six-key list */
  index: number;
  /** physical button: 0 left, 1 right, 2 middle, 3 backward, 4 forward, 5 DPI */
  keyValue: number;
  /** display text, translation key or macro name */
  keyName: string;
  /** translation key of the name, or "" */
  lang: string;
  /** KeyType byte; a slot read as 0x00 or 0xFF is unset */
  type: number;
  code1: number;
  code2: number;
  code3: number;
}

/** The device's configuration block, read and written whole (commands 0x0E / 0x0F). */
export interface MouseConfig {
  /** polling-rate index, 0-based: 0 125 Hz, 1 250 Hz, 2 500 Hz, 3 1000 Hz */
  report_rate: number;
  /** selected DPI level, 0-based */
  dpi_index: number;
  /** copy of the level count (read only) */
  dpi_flag: number;
  /** number of DPI levels in use */
  dpi_count: number;
  dpi1_value: number;
  dpi2_value: number;
  dpi3_value: number;
  dpi4_value: number;
  dpi5_value: number;
  dpi6_value: number;
  /** wheel direction: 0 forward, 1 reverse */
  scroll_flag: number;
  /** lift-off distance: 1 = 1 mm, 2 = 2 mm */
  lod_value: number;
  /** sensor option bits: 0x01 line correction, 0x10 ripple control, 0x20 motion sync */
  sensor_flag: number;
  key_respond: number;
  sleep_light: number;
  /** 4 bits: 1 wake by movement, 0 by click */
  wakeup_flag: number;
  /** bit 0: high-speed mode */
  highspeed_mode: number;
  lighting_effect: number;
  /** low nibble of the wake-up byte; no screen sets it */
  move_light_flag?: number;
}

/** Result of the battery request. */
export interface BatteryInfo {
  /** percent */
  battery_value: number;
  /** 1 while charging */
  charge_flag: number;
}

/** Firmware version record: three digits joined by dots, e.g. "1.2.3". */
export interface VersionInfo {
  version: string;
}

/** Receiver (dongle) version record. */
export interface DongleVersionInfo {
  dongleVersion: string;
}

/** Connection mode derived from vendor and product id; compared literally, never shown. */
export const ConnectModes = {
  Wired: '有线连接',
  Receiver: '2.4G连接',
  Bluetooth: '蓝牙连接',
} as const;
export type ConnectMode = (typeof ConnectModes)[keyof typeof ConnectModes];

// ---------------------------------------------------------------- macros

/** How a bound macro plays: 0 `cycle` times, 2 while held, 3 and 4 loop until a key press; -1 only inside the wizard. */
export const MacroTypes = {
  Cycle: 0,
  WhileHolding: 2,
  LoopUntilSameKey: 3,
  LoopUntilOtherKey: 4,
  Unset: -1,
} as const;
export type MacroType = (typeof MacroTypes)[keyof typeof MacroTypes];

/** Kinds of a macro step. */
export const MacroActionTypes = {
  Key: 1,
  Delay: 2,
  MouseButton: 3,
  MouseMove: 6,
} as const;
export type MacroActionType = (typeof MacroActionTypes)[keyof typeof MacroActionTypes];

/** One step of a macro as the front end keeps it. */
export interface MacroAction {
  /** random UUID text; the fire-key tool numbers its actions 0, 1, 2 ... */
  id: string | number;
  /** 1 key, 2 delay, 3 mouse button, 6 mouse movement */
  type: number;
  /** key: KeyboardEvent.code ("KeyA"); button: "0".."4"; move: "{x:-3,y:5}" */
  webCode: string;
  /** key actions: the event's key text, for display */
  keyChar?: string;
  /** "keydown" | "keyup" | "mousedown" | "mouseup" | "move" | "time" | "" */
  action: string;
  /** milliseconds: a delay's length, a move's pause, a key/button action's own pause */
  delay?: number;
}

/** A named macro. */
export interface Macro {
  name: string;
  type: MacroType | number;
  /** repeat count of type 0 (1..255); absent means 1 */
  cycle?: number;
  /** selected in the macro library; not exported */
  active?: boolean;
  actions: MacroAction[];
}

/** The packed device form of the whole macro list. */
export type MacroImage = Uint8Array;

// ---------------------------------------------------------------- unsolicited reports

/** Status report (DPI level or polling rate changed on the mouse); both 0-based. Absent when the report is too short. */
export interface StatusReport {
  dpi?: number;
  reportRate?: number;
}
export interface BatteryReport {
  battery?: number;
  charge_flag?: number;
}
export interface MouseStatusReport {
  mouse_status?: number;
}
export type MatchReport = Record<string, never>;

/** Listener names the dispatcher knows, with the record each receives. */
export interface ReportRecordMap {
  statu: StatusReport;
  battery: BatteryReport;
  version: VersionInfo;
  version_temp: VersionInfo;
  dongle_version: DongleVersionInfo;
  dongle_version_temp: DongleVersionInfo;
  mouse_status: MouseStatusReport;
  match: MatchReport;
}
export type ReportListenerName = keyof ReportRecordMap;

export interface NamedReportListener<N extends ReportListenerName> {
  name: N;
  fb: (record: ReportRecordMap[N]) => void;
}

/** A listener in a MouseDevice's `onListeners`, called by the report dispatcher. */
export type ReportListener = { [N in ReportListenerName]: NamedReportListener<N> }[ReportListenerName];

// ---------------------------------------------------------------- structural WebHID

export interface HidReportInfoLike {
  reportId?: number;
}

export interface HidCollectionInfoLike {
  usagePage?: number;
  usage?: number;
  type?: number;
  children?: HidCollectionInfoLike[];
  inputReports?: HidReportInfoLike[];
  outputReports?: HidReportInfoLike[];
  featureReports?: HidReportInfoLike[];
}

export interface HidInputReportEventLike {
  readonly data: DataView;
  readonly reportId: number;
  readonly device?: HidLikeDevice;
}

export type HidInputReportHandler = (event: HidInputReportEventLike) => void;

/** What the link needs of a WebHID device object. */
export interface HidLikeDevice {
  readonly opened: boolean;
  readonly vendorId?: number;
  readonly productId?: number;
  readonly productName?: string;
  readonly collections?: HidCollectionInfoLike[];
  open(): Promise<void>;
  close?(): Promise<void>;
  sendReport(reportId: number, data: BufferSource): Promise<void>;
  sendFeatureReport?(reportId: number, data: BufferSource): Promise<void>;
  receiveFeatureReport?(reportId: number): Promise<DataView>;
  addEventListener(type: 'inputreport', listener: HidInputReportHandler): void;
  removeEventListener?(type: 'inputreport', listener: HidInputReportHandler): void;
  oninputreport: HidInputReportHandler | null;
  /** the address the registry gives this object, kept on the object itself */
  _address?: string;
}

export interface HidDeviceFilterLike {
  vendorId?: number;
  productId?: number;
  usagePage?: number;
  usage?: number;
}

export interface HidConnectionEventLike {
  readonly device: HidLikeDevice;
}

export type HidConnectionHandler = (event: HidConnectionEventLike) => void;

/** What the link needs of `navigator.hid`. */
export interface HidLike {
  getDevices(): Promise<HidLikeDevice[]>;
  requestDevice(options: { filters: HidDeviceFilterLike[] }): Promise<HidLikeDevice[]>;
  addEventListener(type: 'connect' | 'disconnect', listener: HidConnectionHandler): void;
  removeEventListener?(type: 'connect' | 'disconnect', listener: HidConnectionHandler): void;
}

/** A tagged permitted device. */
export interface HidDeviceRecord {
  _device: HidLikeDevice;
  /** always 1 */
  interface: number;
  /** -1 when the device gives none */
  vendorId: number;
  /** -1 when the device gives none */
  productId: number;
  address: string;
  productName: string;
}
