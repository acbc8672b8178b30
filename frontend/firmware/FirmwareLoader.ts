// Fetches a firmware image by address. Whatever it hands on is written into the mouse, so it
// refuses anything that cannot be an image: a failed response, a page or text (the embedded
// file server answers a missing path with the start page), an empty body, or a body larger
// than the mouse takes. Every refusal raises before anything goes out on the update channel.

/** Largest image the mouse takes (400 KiB). */
export const MAX_IMAGE_SIZE = 409600;

/** Used only when the caller gives no address. */
export const DEFAULT_FIRMWARE_ADDRESS = '/firmware/P46_A_LT604 PRO_3395_W652_251203_V2.2.2_LT604 PRO BT.bin';

/** What the loader needs of a fetch response. */
export interface FetchedResponse {
  ok: boolean;
  status: number;
  statusText: string;
  headers: { get(name: string): string | null };
  arrayBuffer(): Promise<ArrayBuffer>;
}

export type FetchLike = (address: string) => Promise<FetchedResponse>;

const TEXT_TYPES = /^(text\/|application\/(xhtml\+xml|xml|json|javascript|ecmascript)\b)/i;
const PAGE_START = /^(\s|\u00ef\u00bb\u00bf)*<(!doctype|html|head|body|\?xml|!--|script|meta)/i;

/** Why a response is not an image, or null when it may be one. */
export function imageRefusal(contentType: string | null, body: Uint8Array): string | null {
  const type = (contentType ?? '').trim();
  if (TEXT_TYPES.test(type)) return `不是固件文件 (${type})`;
  if (body.length === 0) return '固件文件为空';
  if (body.length > MAX_IMAGE_SIZE) return `固件文件过大: ${body.length} 字节`;
  const head = String.fromCharCode(...body.subarray(0, 64));
  if (PAGE_START.test(head)) return '不是固件文件 (网页)';
  return null;
}

export class FirmwareLoader {
  /** The fetch used by `loadFirmware`; the page's own unless a test sets another. */
  static fetcher: FetchLike = (address) => fetch(address);

  /** The image bytes at `address`; raises when there is no usable image there. */
  static async loadFirmware(address: string): Promise<Uint8Array> {
    try {
      const response = await FirmwareLoader.fetcher(address);
      if (!response.ok) throw new Error(`加载固件文件失败: ${response.statusText || response.status}`);
      const declared = Number(response.headers.get('content-length'));
      if (Number.isFinite(declared) && declared > MAX_IMAGE_SIZE) {
        throw new Error(`加载固件文件失败: 固件文件过大: ${declared} 字节`);
      }
      const body = new Uint8Array(await response.arrayBuffer());
      const refusal = imageRefusal(response.headers.get('content-type'), body);
      if (refusal) throw new Error(`加载固件文件失败: ${refusal}`);
      return body;
    } catch (error) {
      console.error('加载固件文件错误:', error);
      throw error;
    }
  }

  /** The image at the default address; the name is not used. */
  static loadDefaultFirmware(_name?: string): Promise<Uint8Array> {
    return FirmwareLoader.loadFirmware(DEFAULT_FIRMWARE_ADDRESS);
  }
}
