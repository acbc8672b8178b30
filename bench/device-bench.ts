// Command-channel overhead against the virtual mouse: 1000 commands through
// DeviceApi and a full 32-macro image through setMacro, each against the
// mouse's own reply time measured on a bare device in the same run. In a round
// of the image both sides write it IMAGES_PER_SAMPLE times, image by image in
// turn, so neither one late timer tick nor a burst of load on a shared machine
// decides it; the medians of the rounds are compared. Our own work per frame is also timed against a device that answers
// at once (no timers), which shows the channel's cost without the machine's
// timer noise.
// Run: node bench/device-bench.mjs
import { createVirtualHid, type VirtualHid } from '../testing/virtual-mouse';
import { DeviceApi } from '../frontend/device/device-api';
import { commandLogger } from '../frontend/device/command-logger';
import { setHidBackend, tagHidDevice } from '../frontend/device/hid-registry';
import { encodeMacroImage, macroCommitCommand, macroPieces } from '../frontend/device/macro-image';
import { MouseDevice } from '../frontend/device/mouse-device';
import type { HidInputReportEventLike, HidLike, HidLikeDevice, Macro } from '../frontend/device/types';

const COMMANDS = 1000;
const REPLY_DELAY_MS = 1;
const READ_CONFIG = [0, 0x55, 0x0e, 0x01, 0x0b, 0x2e, 0, 0, 0];

/** A full image: 32 macros sharing as many records as one bank holds. */
function fullMacroList(): Macro[] {
  return Array.from({ length: 32 }, (_, m) => ({
    name: 'm' + m,
    type: 0,
    actions: Array.from({ length: m < 15 ? 16 : 15 }, (_, i) => ({ id: i, type: 1, webCode: 'KeyA', action: i % 2 ? 'keyup' : 'keydown' })),
  }));
}

async function openRoom(): Promise<{ room: VirtualHid; device: HidLikeDevice }> {
  const room = createVirtualHid({ mice: [{ replyDelayMs: REPLY_DELAY_MS }] });
  const [device] = (await room.hid.getDevices()) as unknown as HidLikeDevice[];
  await device.open();
  return { room, device };
}

/** The floor: the same frames written straight to the device, each awaiting its input report. */
async function bareRoundTrips(device: HidLikeDevice, frames: number[][]): Promise<void> {
  let wake: (() => void) | undefined;
  const onReport = (_e: HidInputReportEventLike) => wake?.();
  device.addEventListener('inputreport', onReport);
  for (const frame of frames) {
    const padded = new Uint8Array(Math.max(64, frame.length) - 1);
    padded.set(frame.slice(1));
    const replied = new Promise<void>((r) => (wake = r));
    await device.sendReport(0, padded);
    await replied;
  }
  device.removeEventListener?.('inputreport', onReport);
}

const times: Record<string, number[]> = { floorCommands: [], ourCommands: [], floorMacro: [], ourMacro: [] };
async function timed(key: string, run: () => Promise<void>): Promise<void> {
  const t0 = performance.now();
  await run();
  times[key].push(performance.now() - t0);
}

const commandFrames = Array.from({ length: COMMANDS }, () => READ_CONFIG);
const macroFrames = [...macroPieces(encodeMacroImage(fullMacroList())), macroCommitCommand()];
const ROUNDS = 5;
const MACRO_ROUNDS = 15;
const IMAGES_PER_SAMPLE = 5;
const INSTANT_IMAGES = 200;

function median(xs: number[]): number {
  return [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] ?? NaN;
}

async function floorCommands(): Promise<void> {
  const { room, device } = await openRoom();
  await timed('floorCommands', () => bareRoundTrips(device, commandFrames));
  room.dispose();
}

async function ourCommands(): Promise<void> {
  const { room } = await openRoom();
  setHidBackend(room.hid as unknown as HidLike);
  const [device] = (await room.hid.getDevices()) as unknown as HidLikeDevice[];
  const api = new DeviceApi(tagHidDevice(device).address);
  await api.getHID().openPromise;
  await timed('ourCommands', async () => {
    for (let i = 0; i < COMMANDS; i++) await api.sendDeviceData(READ_CONFIG);
  });
  room.dispose();
}

/**
 * One round of the image: a bare mouse and ours, both open, writing the image in turn
 * IMAGES_PER_SAMPLE times each, so a burst of load on the machine falls on both sides alike.
 */
async function macroRound(round: number): Promise<void> {
  const bare = await openRoom();
  const { room } = await openRoom();
  const [device] = (await room.hid.getDevices()) as unknown as HidLikeDevice[];
  const mouse = new MouseDevice(new DeviceApi(tagHidDevice(device).address));
  await mouse.api.getHID().openPromise;
  const macros = fullMacroList();
  let floor = 0;
  let ours = 0;
  for (let i = 0; i < 2 * IMAGES_PER_SAMPLE; i++) {
    const t0 = performance.now();
    if ((i + round) % 2 === 0) {
      await bareRoundTrips(bare.device, macroFrames);
      floor += performance.now() - t0;
    } else {
      await mouse.setMacro(macros);
      ours += performance.now() - t0;
    }
  }
  times.floorMacro.push(floor);
  times.ourMacro.push(ours);
  if (room.mouse().problems.length > 0) throw new Error(room.mouse().problems.join('; '));
  room.dispose();
  bare.room.dispose();
}

/** Medians of both sides and the median of the rounds' own ratios (each round's two sides ran side by side). */
function report(label: string, ours: string, floor: string): void {
  const o = median(times[ours]);
  const f = median(times[floor]);
  const ratios = times[ours].map((t, i) => t / times[floor][i]);
  console.log(
    `${label}: ours ${o.toFixed(1)} ms, device ${f.toFixed(1)} ms, ratio ${median(ratios).toFixed(3)} ` +
      `(median of the rounds' ratios, ${Math.min(...ratios).toFixed(3)} to ${Math.max(...ratios).toFixed(3)}; target <= 1.05)`,
  );
}

/** A device that answers every report in a microtask: no timers, so only the code's own work is timed. */
function instantDevice(): HidLikeDevice {
  const listeners: ((e: HidInputReportEventLike) => void)[] = [];
  const device = {
    opened: true,
    vendorId: 0xa8a4,
    productId: 0x2255,
    productName: 'instant',
    collections: [{ usagePage: 0xff01, usage: 0x10 }],
    oninputreport: null as ((e: HidInputReportEventLike) => void) | null,
    open: async () => {},
    addEventListener: (_type: 'inputreport', listener: (e: HidInputReportEventLike) => void) => void listeners.push(listener),
    removeEventListener: (_type: 'inputreport', listener: (e: HidInputReportEventLike) => void) => {
      const i = listeners.indexOf(listener);
      if (i >= 0) listeners.splice(i, 1);
    },
    sendReport: async (_reportId: number, data: BufferSource) => {
      const reply = new Uint8Array(64);
      reply[0] = 0xaa;
      reply[1] = new Uint8Array(data as ArrayBuffer)[1];
      const event = { data: new DataView(reply.buffer), reportId: 0, device } as unknown as HidInputReportEventLike;
      queueMicrotask(() => {
        for (const l of listeners) l(event);
        device.oninputreport?.(event);
      });
    },
  };
  return device as unknown as HidLikeDevice;
}

/** Microseconds per frame of the image: the bare round trip and ours, against the instant device. */
async function instantCost(): Promise<{ floor: number; ours: number }> {
  const bare = instantDevice();
  let t0 = performance.now();
  for (let i = 0; i < INSTANT_IMAGES; i++) await bareRoundTrips(bare, macroFrames);
  const floor = performance.now() - t0;
  const mouse = new MouseDevice(new DeviceApi(tagHidDevice(instantDevice()).address));
  const macros = fullMacroList();
  t0 = performance.now();
  for (let i = 0; i < INSTANT_IMAGES; i++) await mouse.setMacro(macros);
  const ours = performance.now() - t0;
  const perFrame = (ms: number) => (ms * 1000) / (INSTANT_IMAGES * macroFrames.length);
  return { floor: perFrame(floor), ours: perFrame(ours) };
}

/** Runs the rounds, alternating which side goes first so drift in the machine's load cancels out. */
export async function main(): Promise<void> {
  const quiet = console.log;
  console.log = () => {};
  const alternate = async (a: () => Promise<void>, b: () => Promise<void>, round: number) => {
    if (round % 2 === 0) { await a(); await b(); } else { await b(); await a(); }
  };
  for (let round = 0; round < ROUNDS; round++) await alternate(floorCommands, ourCommands, round);
  for (let round = 0; round < MACRO_ROUNDS; round++) await macroRound(round);
  await instantCost();
  const instant = await instantCost();
  console.log = quiet;
  console.log(`device link bench: reply delay ${REPLY_DELAY_MS} ms, medians; command log ${commandLogger.enabled ? 'on' : 'off'}`);
  report(`${COMMANDS} commands (${ROUNDS} rounds)`, 'ourCommands', 'floorCommands');
  report(
    `32-macro image (${macroFrames.length} frames, ${encodeMacroImage(fullMacroList()).length} bytes; ${MACRO_ROUNDS} rounds of ${IMAGES_PER_SAMPLE} images)`,
    'ourMacro',
    'floorMacro',
  );
  const frameMs = median(times.floorMacro) / (IMAGES_PER_SAMPLE * macroFrames.length);
  console.log(
    `our own work per frame (device answering at once): ${instant.ours.toFixed(1)} us against ${instant.floor.toFixed(1)} us bare, ` +
      `${(((instant.ours - instant.floor) / 1000 / frameMs) * 100).toFixed(1)} % of the mouse's ${frameMs.toFixed(2)} ms per frame`,
  );
}
