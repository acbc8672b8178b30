// The mouse's firmware update channel: a collection of its own (usage page 0xFF06, usage 2 with
// report id 11 on the mouse's device object by default; or usage page 1, usage 0 with report
// id 0 on a device object of its own) over a flash model. It answers the base address and the
// version, erases 4 KiB sectors (erased flash reads 0xFF), programs blocks that must land on
// erased flash (each announces the report's full size; only an image's last block may announce
// fewer bytes), checks the finishing frame's length and checksum against the flash, and then
// restarts: the mouse is unplugged and plugged back in with its new version.
// Faults use the common knobs with `endpoint: "update"` and `command` the frame's first byte.
import { registerEndpoint, type Endpoint, type EndpointHost } from './endpoints';
import type { FirmwareResult } from './firmware';
import { collection, type CollectionInfo } from './presets';

export const UPDATE_KIND = 'update-channel';
export const UPDATE_ENDPOINT = 'update';
export const FLASH_SECTOR = 4096;

export interface UpdateChannelOptions {
  /** 11 (default): 0xFF06/0x02 with report id 11; 0: 0x01/0x00 with report id 0 */
  reportId?: 11 | 0;
  /** a device object of its own (always so with report id 0, which the command collection uses) */
  separateDevice?: boolean;
  /** flash address of the image; default 0x00010000 */
  baseAddress?: number;
  /** flash bytes from the base address that may be erased and written; default 512 KiB */
  flashSize?: number;
  /** the number the version request answers; default 0x01000000 */
  fwVersion?: number;
  /** the version the mouse reports after a good update; default "1.0.0" */
  newVersion?: string;
  /** restart this long after a good finish (default 100 ms), back after `downMs` (default 300) */
  restartAfterMs?: number;
  downMs?: number;
}

/** One finishing frame as the mouse checked it. */
export interface FinishRecord {
  length: number;
  crc: number;
  /** the checksum of the flash over that length */
  flashCrc: number;
  ok: boolean;
}

/** What the channel keeps across reloads (and what tests read). */
export interface UpdateChannelSaved {
  /** sector address -> its 4096 bytes, base64 */
  sectors: Record<string, string>;
  erases: number[];
  writes: number;
  /** blocks whose data ended before the length their size field announced */
  cutShort: number;
  /** address of a block that announced fewer bytes than the report holds, since the last finish */
  shortBlockAt?: number | null;
  finishes: FinishRecord[];
  /** Date.now() at which the restarted mouse comes back; null when not restarting */
  backAt: number | null;
  restarts: number;
}

// The checksum the mouse verifies: CRC-32 over the reflected table, no initial or final XOR, the
// register divided (signed, truncating) by 256, over image bytes 256 and up.
const TABLE = Array.from({ length: 256 }, (_, k) => {
  let c = k;
  for (let i = 0; i < 8; i++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  return c >>> 0;
});
export function imageChecksum(image: ArrayLike<number>, length = image.length): number {
  let crc = 0;
  for (let i = 256; i < length; i++) crc = ((crc << 8) ^ TABLE[(Math.trunc(crc / 256) ^ image[i]) & 0xff]) | 0;
  return length <= 256 ? 0 : crc >>> 0;
}

const word = (p: number[], at: number) => ((p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (p[at + 3] << 24)) >>> 0);
const half = (p: number[], at: number) => p[at] | (p[at + 1] << 8);
const hex = (v: number) => '0x' + (v >>> 0).toString(16).toUpperCase().padStart(8, '0');

const toBase64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));
const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

export class UpdateChannel implements Endpoint {
  readonly name = UPDATE_ENDPOINT;
  readonly collections: CollectionInfo[];
  readonly reportIds: number[];
  readonly separateDevice: boolean;
  readonly baseAddress: number;
  /** erased or programmed sectors by address; sectors never erased hold the old firmware */
  readonly sectors = new Map<number, Uint8Array>();
  data: Omit<UpdateChannelSaved, 'sectors'>;
  private host: EndpointHost | null = null;
  private readonly o: Required<Omit<UpdateChannelOptions, 'separateDevice'>>;

  constructor(options: UpdateChannelOptions = {}, saved?: UpdateChannelSaved) {
    const reportId = options.reportId ?? 11;
    this.o = {
      reportId,
      baseAddress: (options.baseAddress ?? 0x0001_0000) >>> 0,
      flashSize: options.flashSize ?? 512 * 1024,
      fwVersion: options.fwVersion ?? 0x0100_0000,
      newVersion: options.newVersion ?? '1.0.0',
      restartAfterMs: options.restartAfterMs ?? 100,
      downMs: options.downMs ?? 300,
    };
    this.baseAddress = this.o.baseAddress;
    this.reportIds = [reportId];
    this.separateDevice = reportId === 0 || options.separateDevice === true;
    this.collections = [reportId === 0 ? collection(0x01, 0x00, [0]) : collection(0xff06, 0x02, [11])];
    const { sectors = {}, ...rest } = saved ?? ({} as Partial<UpdateChannelSaved>);
    Object.entries(sectors).forEach(([addr, b64]) => this.sectors.set(Number(addr), fromBase64(b64)));
    this.data = { erases: [], writes: 0, cutShort: 0, finishes: [], backAt: null, restarts: 0, ...rest };
  }

  bind(host: EndpointHost): void {
    this.host = host;
    // A restart that a page reload interrupted still brings the mouse back.
    if (this.data.backAt !== null) setTimeout(() => this.comeBack(), Math.max(0, this.data.backAt - Date.now()));
  }

  commandOf(payload: number[]): number | undefined {
    return payload[0];
  }

  /** Flash bytes as they read now (0xFF erased, 0x00 for the old firmware of unerased sectors). */
  read(address: number, length: number): Uint8Array {
    const out = new Uint8Array(length);
    for (let i = 0; i < length; i++) {
      const a = (address + i) >>> 0;
      const sector = this.sectors.get(a - (a % FLASH_SECTOR));
      out[i] = sector ? sector[a % FLASH_SECTOR] : 0x00;
    }
    return out;
  }

  receive(reportId: number, payload: number[]): FirmwareResult {
    const problems: string[] = [];
    const expected = reportId === 11 ? 63 : 64;
    const command = payload[0];
    if (command !== 0x05 && payload.length !== 63 && payload.length !== 64) {
      problems.push(`update frame of ${payload.length} bytes (63 or 64 expected)`);
    }
    let value = 0;
    switch (command) {
      case 0x01:
        value = this.baseAddress;
        break;
      case 0x02:
        if (payload[1] !== 0x06) problems.push(`version request byte 2 is ${payload[1]}, not 0x06`);
        value = this.o.fwVersion;
        break;
      case 0x03:
        this.erase(payload, problems);
        break;
      case 0x05:
        this.write(payload, expected, problems);
        break;
      case 0x09:
        value = this.finish(payload, problems) ? 1 : 0;
        break;
      default:
        problems.push(`unknown update command 0x${(command ?? 0).toString(16)}`);
        return { replies: [], problems };
    }
    return { replies: [this.reply(reportId, payload, value)], problems };
  }

  save(): UpdateChannelSaved {
    const sectors: Record<string, string> = {};
    this.sectors.forEach((bytes, addr) => (sectors[addr] = toBase64(bytes)));
    return { sectors, ...structuredClone(this.data) };
  }

  /** The reply: a lead byte on report id 11, then the echo of bytes 1..3 and a 32-bit value. */
  private reply(reportId: number, payload: number[], value: number): number[] {
    const body = [payload[0], payload[1] ?? 0, payload[2] ?? 0, value & 0xff, (value >>> 8) & 0xff, (value >>> 16) & 0xff, value >>> 24];
    const out = reportId === 11 ? [reportId, ...body] : body;
    const length = reportId === 11 ? 63 : 64;
    return [...out, ...new Array<number>(length - out.length).fill(0)];
  }

  private inFlash(address: number, length: number): boolean {
    return address >= this.baseAddress && address + length <= this.baseAddress + this.o.flashSize;
  }

  private erase(p: number[], problems: string[]): void {
    const address = word(p, 3);
    if (p[1] !== 0x06 || p[2] !== 0x00) problems.push(`erase bytes 2..3 are ${p[1]} ${p[2]}, not 0x06 0x00`);
    if (address % FLASH_SECTOR !== 0) return void problems.push(`erase at ${hex(address)}, not on a sector`);
    if (!this.inFlash(address, FLASH_SECTOR)) return void problems.push(`erase at ${hex(address)}, outside the flash`);
    this.sectors.set(address, new Uint8Array(FLASH_SECTOR).fill(0xff));
    this.data.erases.push(address);
  }

  private write(p: number[], expected: number, problems: string[]): void {
    const size = half(p, 1);
    const address = word(p, 3);
    const blockSize = half(p, 7);
    if (size !== blockSize + 9) problems.push(`block size fields ${size} and ${blockSize} do not agree`);
    // A block announces the report's full size; only the last block of an image may announce
    // fewer (the image's remaining bytes), so no block may follow a shorter one.
    if (size > expected || size < 10) problems.push(`block frame announces ${size} bytes on report id ${expected === 63 ? 11 : 0}`);
    const earlierShort = this.data.shortBlockAt ?? null;
    if (earlierShort !== null) problems.push(`block at ${hex(address)} follows the shorter block at ${hex(earlierShort)}, which must be the last`);
    if (size < expected) this.data.shortBlockAt = address;
    const data = p.slice(9, 9 + blockSize);
    if (data.length < blockSize) {
      this.data.cutShort += 1;
      problems.push(`block at ${hex(address)} cut short: ${data.length} of ${blockSize} data bytes arrived`);
    }
    if (!this.inFlash(address, blockSize)) return void problems.push(`block at ${hex(address)} outside the flash`);
    const current = this.read(address, data.length);
    const notErased = current.findIndex((b) => b !== 0xff);
    if (notErased >= 0) return void problems.push(`block at ${hex(address)} lands on flash that is not erased (${hex(address + notErased)})`);
    data.forEach((b, i) => {
      const a = address + i;
      this.sectors.get(a - (a % FLASH_SECTOR))![a % FLASH_SECTOR] = b;
    });
    this.data.writes += 1;
  }

  private finish(p: number[], problems: string[]): boolean {
    const length = word(p, 3);
    const crc = word(p, 7);
    if (p[1] !== 0x08 || p[2] !== 0x00) problems.push(`finish bytes 2..3 are ${p[1]} ${p[2]}, not 0x08 0x00`);
    this.data.shortBlockAt = null;
    const flashCrc = imageChecksum(this.read(this.baseAddress, Math.min(length, this.o.flashSize)));
    const ok = length > 0 && length <= this.o.flashSize && crc === flashCrc;
    this.data.finishes.push({ length, crc, flashCrc, ok });
    if (!ok) {
      problems.push(`finish: length ${length}, checksum ${hex(crc)}, flash gives ${hex(flashCrc)}`);
      return false;
    }
    setTimeout(() => this.restart(), this.o.restartAfterMs);
    return true;
  }

  private restart(): void {
    this.data.backAt = Date.now() + this.o.downMs;
    this.data.restarts += 1;
    this.host?.setState({ version: this.o.newVersion });
    this.host?.unplug();
    setTimeout(() => this.comeBack(), this.o.downMs);
  }

  private comeBack(): void {
    if (this.data.backAt === null) return;
    this.data.backAt = null;
    this.host?.plug();
  }
}

registerEndpoint(UPDATE_KIND, (options, saved) => new UpdateChannel((options ?? {}) as UpdateChannelOptions, saved as UpdateChannelSaved | undefined));

/** The channel's saved state in a mouse snapshot (`mouse.save()` or the page's `snapshot()`). */
export function updateChannelState(snapshot: { endpoints: { kind: string; saved?: unknown }[] }): UpdateChannelSaved | undefined {
  return snapshot.endpoints.find((e) => e.kind === UPDATE_KIND)?.saved as UpdateChannelSaved | undefined;
}

/** The flash bytes of a saved state, as `UpdateChannel.read` gives them. */
export function flashOf(saved: UpdateChannelSaved, address: number, length: number): Uint8Array {
  return new UpdateChannel({}, saved).read(address, length);
}
