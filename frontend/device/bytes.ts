// Byte helpers shared by the frame builders. Multi-byte numbers are little-endian.

/** [low, high] -> high * 256 + low */
export function readU16LE(bytes: ArrayLike<number>): number {
  return (bytes[1] ?? 0) * 256 + (bytes[0] ?? 0);
}

/** value -> [low byte, value >> 8] (the high part is not masked; the report conversion does that). */
export function splitU16LE(value: number): [number, number] {
  return [value & 0xff, value >> 8];
}

export function lowByte(value: number): number {
  return value & 0xff;
}

/** value >> 8, not masked. */
export function highByte(value: number): number {
  return value >> 8;
}

/** How every value goes out on the wire: truncated to an integer, modulo 256; a non-number becomes 0. */
export function toUnsignedByte(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 0;
  const n = Math.trunc(value) % 256;
  return n < 0 ? n + 256 : n;
}

/** Two-digit lower-case hex of each value, each held to 0..255 (an absent one as 00), for console traces. */
export function toHexList(bytes: ArrayLike<unknown>): string[] {
  const out: string[] = [];
  for (let i = 0; i < bytes.length; i++) {
    const v = bytes[i];
    const n = typeof v === 'number' && Number.isFinite(v) ? Math.min(255, Math.max(0, Math.trunc(v))) : 0;
    out.push(n.toString(16).padStart(2, '0'));
  }
  return out;
}

/** The data of a DataView as a plain list of numbers. */
export function dataViewToList(view: DataView): number[] {
  const out = new Array<number>(view.byteLength);
  for (let i = 0; i < view.byteLength; i++) out[i] = view.getUint8(i);
  return out;
}
