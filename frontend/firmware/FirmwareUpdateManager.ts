// Runs one firmware update at a time: loads the image, hands it to the update protocol and
// turns every step into a progress record with its text. The texts are fixed and shown as they
// stand. After a success the update channel's device is closed 2000 ms later.
import { DeviceComm } from './DeviceComm';
import { FirmwareLoader } from './FirmwareLoader';
import { formatFileSize } from './formatFileSize';
import type { FirmwareProgress } from './types';
import { UpdateService } from './UpdateService';

export const CLOSE_AFTER_SUCCESS_MS = 2000;

export const PROGRESS_TEXT = {
  loading: '正在加载固件文件...',
  loaded: (size: string) => `固件文件加载成功 (${size})`,
  starting: '开始升级流程...',
  success: '固件升级成功！设备将自动重启',
  failed: '固件升级失败，请重试',
  exception: (message: string) => `升级失败: ${message}`,
  cancelled: '升级已取消',
} as const;

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export class FirmwareUpdateManager {
  onProgress: ((progress: FirmwareProgress) => void) | null = null;
  isUpdating = false;
  readonly deviceComm: DeviceComm;
  readonly updateService: UpdateService;
  private closeTimer: ReturnType<typeof setTimeout> | null = null;
  private cancelled = false;

  constructor(deviceComm: DeviceComm = new DeviceComm()) {
    this.deviceComm = deviceComm;
    this.updateService = new UpdateService(deviceComm);
    this.updateService.setProgressCallback((p) =>
      this.updateProgress({ percent: p, message: `${Math.floor(p)}%`, status: 'updating' }),
    );
  }

  setProgressCallback(callback: ((progress: FirmwareProgress) => void) | null): void {
    this.onProgress = callback;
  }

  /**
   * Loads the image at `address` (the default image when empty) and writes it into the device
   * with these ids. True on success. A call while another update runs answers false at once.
   */
  async startUpdate(vendorId: number, productId: number, productName: string, address?: string | null): Promise<boolean> {
    if (this.isUpdating) {
      console.warn('升级正在进行中，请勿重复操作');
      return false;
    }
    this.isUpdating = true;
    this.cancelled = false;
    this.updateService.clearCancel();
    // The delayed close of an earlier success must not close the device of this update.
    this.clearCloseTimer();
    try {
      return await this.run(vendorId, productId, productName, address);
    } finally {
      this.isUpdating = false;
    }
  }

  private async run(vendorId: number, productId: number, productName: string, address?: string | null): Promise<boolean> {
    try {
      this.updateProgress({ percent: 0, message: PROGRESS_TEXT.loading, status: 'loading' });
      const image = address ? await FirmwareLoader.loadFirmware(address) : await FirmwareLoader.loadDefaultFirmware(productName);
      if (this.cancelled) return false;
      this.updateProgress({ percent: 5, message: PROGRESS_TEXT.loaded(formatFileSize(image.length)), status: 'loading' });
      this.updateProgress({ percent: 5, message: PROGRESS_TEXT.starting, status: 'updating' });
      const ok = await this.updateService.startUpdate(vendorId, productId, productName, image);
      // A cancelled update has said so already; its ending loop reports nothing more.
      if (this.cancelled) return false;
      if (!ok) {
        this.updateProgress({ percent: 0, message: PROGRESS_TEXT.failed, status: 'error' });
        return false;
      }
      this.updateProgress({ percent: 100, message: PROGRESS_TEXT.success, status: 'success' });
      this.closeTimer = setTimeout(() => {
        this.closeTimer = null;
        void this.deviceComm.disconnect();
      }, CLOSE_AFTER_SUCCESS_MS);
      return true;
    } catch (error) {
      console.error('升级过程出错:', error);
      if (!this.cancelled) this.updateProgress({ percent: 0, message: PROGRESS_TEXT.exception(errorText(error)), status: 'error' });
      return false;
    }
  }

  /**
   * Stops a running update: the transfer stops before its next exchange and the device is
   * closed. The manager stays busy until the stopped update has ended, so a new update never
   * runs beside the old one.
   */
  cancel(): void {
    if (!this.isUpdating || this.cancelled) return;
    this.cancelled = true;
    this.updateService.cancel();
    void this.deviceComm.disconnect();
    this.updateProgress({ percent: 0, message: PROGRESS_TEXT.cancelled, status: 'idle' });
  }

  updateProgress(progress: FirmwareProgress): void {
    this.onProgress?.(progress);
  }

  formatFileSize(bytes: number): string {
    return formatFileSize(bytes);
  }

  private clearCloseTimer(): void {
    if (this.closeTimer !== null) clearTimeout(this.closeTimer);
    this.closeTimer = null;
  }
}
