// Records and the narrow view of WebHID that the firmware update uses. The update runs on a
// channel of its own, so it needs only the permitted-device list and the device objects; these
// are structural types, met by the platform's objects and by the virtual mouse alike.

/** Phase of an update. */
export type FirmwareStatus = 'idle' | 'loading' | 'updating' | 'success' | 'error';

/** One progress step, shown by the update dialog. */
export interface FirmwareProgress {
  /** 0 to 100, not necessarily whole */
  percent: number;
  /** the line shown above the progress bar */
  message: string;
  status: FirmwareStatus;
}

export const IDLE_PROGRESS: FirmwareProgress = { percent: 0, message: '', status: 'idle' };

export interface UpdateHidCollection {
  usagePage?: number;
  usage?: number;
}

export interface UpdateInputReportEvent {
  readonly reportId: number;
  readonly data: DataView;
}

export type UpdateInputReportListener = (event: UpdateInputReportEvent) => void;

/** What the update channel needs of a WebHID device object. */
export interface UpdateHidDevice {
  readonly opened: boolean;
  readonly vendorId: number;
  readonly productId: number;
  readonly productName?: string;
  readonly collections?: readonly UpdateHidCollection[];
  open(): Promise<void>;
  close(): Promise<void>;
  sendReport(reportId: number, data: BufferSource): Promise<void>;
  addEventListener(type: 'inputreport', listener: UpdateInputReportListener): void;
  removeEventListener(type: 'inputreport', listener: UpdateInputReportListener): void;
}

/** What the update channel needs of `navigator.hid`: the already-permitted devices. */
export interface UpdateHid {
  getDevices(): Promise<UpdateHidDevice[]>;
}
