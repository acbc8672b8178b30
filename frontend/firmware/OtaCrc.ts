// Checksum of a firmware image as the mouse checks it after the finishing frame: a CRC-32 over
// the reflected table with no initial or final XOR, whose register is shifted by a signed,
// truncating division by 256. The first 256 bytes of the image are not covered.

function buildTable(): Uint32Array {
  const table = new Uint32Array(256);
  for (let k = 0; k < 256; k++) {
    let c = k;
    for (let bit = 0; bit < 8; bit++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[k] = c >>> 0;
  }
  return table;
}

/** Bytes covered per piece; each piece continues from the previous value. */
const PIECE = 256;

export class OtaCrc {
  /** reflected CRC-32 of each single byte (polynomial 0xEDB88320) */
  static readonly crc_table: Uint32Array = buildTable();

  /** Runs `length` bytes from `offset` through the register; gives it as unsigned 32-bit. */
  static crc32CalByByte(crc: number, bytes: ArrayLike<number>, offset: number, length: number): number {
    let reg = crc | 0;
    const table = OtaCrc.crc_table;
    for (let i = offset; i < offset + length; i++) {
      // The device divides the signed register; for a negative value this is not a shift.
      const q = Math.trunc(reg / 256);
      reg = reg << 8;
      reg = (reg ^ table[(q ^ bytes[i]) & 0xff]) | 0;
    }
    return reg >>> 0;
  }

  /** The image checksum of the finishing frame: bytes 256..length-1, 0 for 256 bytes or fewer. */
  static app_otas_crc_cal(image: ArrayLike<number>, length: number): number {
    if (length <= 256) return 0;
    return OtaCrc.inPieces(image, 256, length);
  }

  /** The same rule over every byte of the image. */
  static app_otas_crc_cal_all(image: ArrayLike<number>): number {
    return OtaCrc.inPieces(image, 0, image.length);
  }

  private static inPieces(image: ArrayLike<number>, from: number, to: number): number {
    let crc = 0;
    for (let at = from; at < to; at += PIECE) {
      crc = OtaCrc.crc32CalByByte(crc, image, at, Math.min(PIECE, to - at));
    }
    return crc;
  }
}
