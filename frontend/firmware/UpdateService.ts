// The update protocol over the update channel: find the update interface, check the image,
// read the flash base address and the version, erase the sectors, write the image block by
// block, and finish with the image length and checksum. Each step waits for its reply (the
// first report that echoes its command; other reports are skipped) before the next goes out;
// progress goes to the callback as a percentage, and none after a cancel. Never raises.
import { DeviceComm } from './DeviceComm';
import { formatFileSize } from './formatFileSize';
import { OtaCrc } from './OtaCrc';

export type LogLevel = 'info' | 'success' | 'warn' | 'error';

export const CMD_GET_BASE_ADDR = 0x01;
export const CMD_GET_VERSION = 0x02;
export const CMD_ERASE_SECTOR = 0x03;
export const CMD_WRITE_BLOCK = 0x05;
export const CMD_FINISH = 0x09;

export const SECTOR_SIZE = 4096;

/** The two update interfaces, tried in this order. */
export const UPDATE_INTERFACES = [
  { usagePage: 0xff06, usage: 0x02, reportId: 11, reportOffset: 1, blockSize: 54 },
  { usagePage: 0x01, usage: 0x00, reportId: 0, reportOffset: 0, blockSize: 55 },
] as const;

const WAIT_MS = { header: 100, write: 200, finish: 1000 } as const;

const hex32 = (value: number) => (value >>> 0).toString(16).toUpperCase();

export class UpdateService {
  readonly MAX_FILE_SIZE = 409600;
  readonly UART_OTA_HEAD_MAX = 9;
  onProgress: ((percent: number) => void) | null = null;
  otaBaseAddress = 0;
  otaDevVersion = 0;
  eraseAddr = 0;
  reportId = 0;
  reportOffset = 0;
  uartOtaSendBuffLen = 55;
  private stopRequested = false;

  constructor(readonly deviceComm: DeviceComm) {}

  setProgressCallback(callback: ((percent: number) => void) | null): void {
    this.onProgress = callback;
  }

  /**
   * Stops a running update before its next exchange; it then ends with false. Stays in force
   * until that update has ended (or `clearCancel`), so an update that has not reached the
   * channel yet stops before it opens the device.
   */
  cancel(): void {
    this.stopRequested = true;
  }

  clearCancel(): void {
    this.stopRequested = false;
  }

  get cancelled(): boolean {
    return this.stopRequested;
  }

  /** True when the image was written and the finishing frame sent. */
  async startUpdate(vendorId: number, productId: number, productName: string, image: Uint8Array): Promise<boolean> {
    try {
      return await this.run(vendorId, productId, productName, image);
    } catch (error) {
      this.log(`升级过程出错: ${String(error)}`, 'error');
      console.error('Update error:', error);
      return false;
    } finally {
      this.stopRequested = false;
    }
  }

  private async run(vendorId: number, productId: number, productName: string, image: Uint8Array): Promise<boolean> {
    this.reportId = 0;
    this.reportOffset = 0;
    this.uartOtaSendBuffLen = 64 - this.UART_OTA_HEAD_MAX;
    this.updateProgress(0);
    if (!(await this.findUpdateInterface(vendorId, productId, productName))) return this.fail('未找到升级设备');
    if (image.length > this.MAX_FILE_SIZE) return this.fail(`固件文件过大: ${formatFileSize(image.length)}`);
    // An empty image would erase a sector and then report success.
    if (image.length === 0) return this.fail('固件文件为空');
    this.log(`固件大小: ${formatFileSize(image.length)}`);
    this.updateProgress(5);
    if (!(await this.otaGetBaseAddr())) return this.fail('获取基地址失败');
    this.updateProgress(6);
    if (!(await this.otaGetFwVersion())) return this.fail('获取版本失败');
    this.updateProgress(10);
    if (!(await this.otaEraseSector(image.length))) return this.fail('擦除失败');
    this.updateProgress(15);
    this.log('正在写入固件数据...');
    if (!(await this.otaWriteData(image))) return this.fail('写入数据失败');
    this.log('数据写入完成', 'success');
    this.updateProgress(95);
    this.log('正在重启设备...');
    if (!(await this.rebootDevice(image))) return this.fail('升级已取消');
    this.updateProgress(100);
    this.log('固件升级完成!', 'success');
    return true;
  }

  private async findUpdateInterface(vendorId: number, productId: number, productName: string): Promise<boolean> {
    if (this.stopRequested) return false;
    const [first, second] = UPDATE_INTERFACES;
    const opts = { ignoreProductName: true };
    if (await this.deviceComm.findDevice(vendorId, productId, productName, first.usagePage, first.usage, opts)) {
      this.reportId = first.reportId;
      this.reportOffset = first.reportOffset;
      this.uartOtaSendBuffLen = first.blockSize;
      return true;
    }
    if (this.stopRequested) return false;
    return this.deviceComm.findDevice(vendorId, productId, productName, second.usagePage, second.usage, opts);
  }

  async otaGetBaseAddr(): Promise<boolean> {
    const reply = await this.exchange(this.frame(CMD_GET_BASE_ADDR), WAIT_MS.header);
    if (!this.echoes(reply, CMD_GET_BASE_ADDR)) return false;
    this.otaBaseAddress = this.replyWord(reply);
    return true;
  }

  async otaGetFwVersion(): Promise<boolean> {
    const reply = await this.exchange(this.frame(CMD_GET_VERSION, [0x06]), WAIT_MS.header);
    if (!this.echoes(reply, CMD_GET_VERSION)) return false;
    this.otaDevVersion = this.replyWord(reply);
    return true;
  }

  /** Erases the sectors the image covers, ceil(length / 4096), from the base address, and none past it. */
  async otaEraseSector(length: number): Promise<boolean> {
    for (let k = 0; k < sectorCount(length); k++) {
      this.eraseAddr = (this.otaBaseAddress + SECTOR_SIZE * k) >>> 0;
      const frame = this.frame(CMD_ERASE_SECTOR, [0x06, 0x00]);
      putWord(frame, 4, this.eraseAddr);
      const reply = await this.exchange(frame, WAIT_MS.header);
      if (!this.echoes(reply, CMD_ERASE_SECTOR)) return false;
      this.updateProgress(Math.min(15, 10 + ((SECTOR_SIZE * (k + 1)) / length) * 5));
    }
    return true;
  }

  /** Writes the image in blocks of `uartOtaSendBuffLen` bytes, each acknowledged before the next. */
  async otaWriteData(image: Uint8Array): Promise<boolean> {
    const n = this.uartOtaSendBuffLen;
    this.log(`开始写入完整固件数据：总大小=${image.length}字节, 起始地址=0x${hex32(this.otaBaseAddress)}, 每包大小=${n}字节`);
    for (let i = 0; i * n < image.length; i++) {
      const frame = this.writeFrame(image, i);
      // The size field announces n + 9 frame bytes; send them all, or the last data byte is lost.
      const reply = await this.exchange(frame, WAIT_MS.write, n + this.UART_OTA_HEAD_MAX);
      if (!reply) {
        if (!this.stopRequested) this.log(`数据包 ${i + 1} 发送失败：设备无响应`, 'error');
        return false;
      }
      if (!this.echoes(reply, CMD_WRITE_BLOCK)) return false;
      this.updateProgress(Math.min(95, 15 + (((i + 1) * n) / image.length) * 80));
    }
    return true;
  }

  /** Sends the finishing frame with the length and checksum; its reply is not examined. */
  async rebootDevice(image: Uint8Array): Promise<boolean> {
    const crc = OtaCrc.app_otas_crc_cal(image, image.length);
    this.log(`✅ 固件总长度: ${image.length} 字节`, 'success');
    this.log(`✅ CRC校验值: 0x${hex32(crc).padStart(8, '0')}`, 'success');
    const frame = this.frame(CMD_FINISH, [0x08, 0x00]);
    putWord(frame, 4, image.length);
    putWord(frame, 8, crc);
    if (this.stopRequested) return false;
    await this.exchange(frame, WAIT_MS.finish);
    return true;
  }

  /**
   * The frame of write block i: command, size fields size + 9 and size, address, data (zero-padded).
   * Every block announces n bytes, the last one too, unless its padding would reach past the
   * sectors erased for the image: the device would program it onto flash the image does not
   * own, so that block announces only the image's remaining bytes.
   */
  writeFrame(image: Uint8Array, i: number): Uint8Array {
    const n = this.uartOtaSendBuffLen;
    const start = i * n;
    const erasedEnd = sectorCount(image.length) * SECTOR_SIZE;
    const size = start + n > erasedEnd ? Math.min(n, image.length - start) : n;
    const frame = this.frame(CMD_WRITE_BLOCK);
    putHalf(frame, 2, size + this.UART_OTA_HEAD_MAX);
    putWord(frame, 4, this.otaBaseAddress + start);
    putHalf(frame, 8, size);
    frame.set(image.subarray(start, start + size), 10);
    return frame;
  }

  log(message: string, level: LogLevel | string = 'info'): void {
    console.log(`[${level.toUpperCase()}] ${message}`);
  }

  /** Passes the clamped percentage on; nothing once the update is cancelled, so no step reports after the cancel. */
  updateProgress(percent: number): void {
    if (this.stopRequested) return;
    this.onProgress?.(Math.max(0, Math.min(100, percent)));
  }

  formatFileSize(bytes: number): string {
    return formatFileSize(bytes);
  }

  private fail(message: string): false {
    this.log(message, 'error');
    return false;
  }

  private frame(command: number, rest: number[] = []): Uint8Array {
    const frame = new Uint8Array(65);
    frame[0] = this.reportId;
    frame[1] = command;
    frame.set(rest, 2);
    return frame;
  }

  /** One request and its reply: the first report within the wait that echoes the frame's command. */
  private exchange(frame: Uint8Array, timeoutMs: number, frameLength?: number): Promise<Uint8Array | null> {
    if (this.stopRequested) return Promise.resolve(null);
    const command = frame[1];
    return this.deviceComm.sendAndReceive(frame, timeoutMs, frameLength, (reply) => this.echoes(reply, command));
  }

  private echoes(reply: Uint8Array | null, command: number): reply is Uint8Array {
    return reply !== null && reply[1 + this.reportOffset] === command;
  }

  private replyWord(reply: Uint8Array): number {
    const at = 4 + this.reportOffset;
    return (reply[at] | (reply[at + 1] << 8) | (reply[at + 2] << 16) | (reply[at + 3] << 24)) >>> 0;
  }
}

/** The 4 KiB sectors an image of this length covers. */
export function sectorCount(length: number): number {
  return Math.ceil(length / SECTOR_SIZE);
}

function putHalf(frame: Uint8Array, at: number, value: number): void {
  frame[at] = value & 0xff;
  frame[at + 1] = (value >>> 8) & 0xff;
}

function putWord(frame: Uint8Array, at: number, value: number): void {
  const v = value >>> 0;
  frame[at] = v & 0xff;
  frame[at + 1] = (v >>> 8) & 0xff;
  frame[at + 2] = (v >>> 16) & 0xff;
  frame[at + 3] = (v >>> 24) & 0xff;
}
