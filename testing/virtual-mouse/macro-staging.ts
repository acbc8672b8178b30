// Macro image transfer as the mouse sees it: 0x0D pieces (payload 55 0D 01 checksum length
// addrLo addrHi 01 data...) staged by address, checked one by one, and put in force by 0x10.
import { decodeMacroImage } from './decoders';
import type { MacroState } from './state';

/** Bytes per bank; the front end addresses bank n at 2048 × n. */
export const BANK_SIZE = 2048;
/** Image bytes in one full piece. */
export const PIECE_SIZE = 56;

/** 8-bit sum of the payload from the length byte to the piece's last byte. */
export function pieceChecksum(payload: ArrayLike<number>, length: number): number {
  let sum = 0;
  for (let i = 4; i < 8 + length; i++) sum += payload[i] ?? 0;
  return sum & 0xff;
}

/** Stages one piece; gives the problems found (empty when the piece is good). */
export function stagePiece(m: MacroState, payload: ArrayLike<number>): string[] {
  const length = payload[4];
  const address = payload[5] | (payload[6] << 8);
  const at = `macro piece at 0x${address.toString(16).padStart(4, '0')}`;
  const problems: string[] = [];
  if (length > PIECE_SIZE || 8 + length > payload.length) {
    problems.push(`${at}: length ${length} does not fit the frame`);
  }
  if (payload[7] !== 0x01) problems.push(`${at}: byte 7 is 0x${payload[7].toString(16)}, expected 0x01`);
  const expected = pieceChecksum(payload, Math.min(length, payload.length - 8));
  if (payload[3] !== expected) {
    problems.push(`${at}: checksum 0x${hex2(payload[3])}, expected 0x${hex2(expected)}`);
  }
  if (address % BANK_SIZE + length > BANK_SIZE) problems.push(`${at}: runs past the ${BANK_SIZE}-byte bank`);
  // A piece at the start of bank 0 opens a new transfer; anything staged before is forgotten.
  if (address === 0) {
    m.staged = [];
    m.pieces = [];
  }
  const ok = problems.length === 0;
  m.pieces.push({ address, length, checksumOk: payload[3] === expected });
  if (ok) {
    for (let i = 0; i < length; i++) m.staged[address + i] = payload[8 + i];
  }
  return problems;
}

/** Puts the staged image in force; gives the problems that made the commit refuse it. */
export function commitMacros(m: MacroState): string[] {
  const problems: string[] = [];
  const bad = m.pieces.filter((p) => !p.checksumOk);
  if (m.pieces.length === 0) problems.push('macro commit without any piece');
  if (bad.length) problems.push(`macro commit refused: ${bad.length} bad piece(s)`);
  const image: number[] = [];
  const end = Math.min(m.staged.length, BANK_SIZE);
  for (let i = 0; i < end; i++) {
    const b = m.staged[i];
    if (b === null || b === undefined) {
      problems.push(`macro commit refused: byte ${i} was never sent`);
      break;
    }
    image.push(b);
  }
  if (problems.length === 0) {
    const decoded = decodeMacroImage(image);
    problems.push(...decoded.errors.map((e) => `macro commit refused: ${e}`));
  }
  if (problems.length === 0) {
    m.image = image;
    m.commits++;
  } else {
    m.refusedCommits++;
  }
  m.staged = [];
  m.pieces = [];
  return problems;
}

const hex2 = (v: number) => (v & 0xff).toString(16).padStart(2, '0').toUpperCase();
