// What the mouse's own checks share: a page-side view of one opened device that sends raw frames
// and collects the input reports, driven by vitest's fake timers.
import { vi } from 'vitest';
import { createVirtualHid, type VirtualHidOptions } from './hid';
import type { VirtualHidDevice } from './device';

/** A 64-byte payload: marker 0x55, the command, bytes 2..7, then data placed at payload offsets. */
export function frame(cmd: number, header: number[], data: Record<number, number[]> = {}, length = 64): number[] {
  const p = new Array<number>(length).fill(0);
  p[0] = 0x55;
  p[1] = cmd;
  header.forEach((b, i) => (p[2 + i] = b));
  for (const [at, bytes] of Object.entries(data)) bytes.forEach((b, i) => (p[Number(at) + i] = b));
  return p;
}

export const hexBytes = (text: string): number[] => text.trim().split(/\s+/).map((h) => parseInt(h, 16));

export interface Harness {
  room: ReturnType<typeof createVirtualHid>;
  device: VirtualHidDevice;
  reports: number[][];
  /** sends a payload with report id 0, lets `waitMs` pass, gives the reports that came meanwhile */
  ask(payload: number[], waitMs?: number): Promise<number[][]>;
}

export async function openHarness(options: VirtualHidOptions = {}): Promise<Harness> {
  const room = createVirtualHid(options);
  const [device] = await room.hid.getDevices();
  await device.open();
  const reports: number[][] = [];
  device.addEventListener('inputreport', (e) => reports.push(Array.from(new Uint8Array(e.data.buffer))));
  const ask = async (payload: number[], waitMs = 20) => {
    const before = reports.length;
    await device.sendReport(0, Uint8Array.from(payload));
    await vi.advanceTimersByTimeAsync(waitMs);
    return reports.slice(before);
  };
  return { room, device, reports, ask };
}
