// Firmware transfer against the virtual mouse: a 64 KiB and a 400 KiB image through the update
// protocol, against the mouse's own time for the same exchanges. The floor replays the frames our
// update sent, on a fresh mouse, straight to the device object: each frame written and its reply
// awaited, with nothing in between. Our time over the floor is what the update channel costs.
// Run: node bench/firmware-bench.mjs
//   FIRMWARE_BENCH_SIZES=65536,409600   image sizes in bytes
//   FIRMWARE_BENCH_REPLY_MS=1           the mouse's reply delay per exchange (its default is 5)
import { createVirtualHid, type VirtualHid } from '../testing/virtual-mouse';
import { updateChannelState, UPDATE_KIND } from '../testing/virtual-mouse/update-channel';
import { DeviceComm } from '../frontend/firmware/DeviceComm';
import type { UpdateHid } from '../frontend/firmware/types';
import { UpdateService } from '../frontend/firmware/UpdateService';

const SIZES = (process.env.FIRMWARE_BENCH_SIZES ?? '65536,409600').split(',').map(Number);
const REPLY_MS = Number(process.env.FIRMWARE_BENCH_REPLY_MS ?? 1);

interface Frame {
  reportId: number;
  bytes: number[];
}

function room(): VirtualHid {
  return createVirtualHid({
    mice: [{ preset: 'wired', replyDelayMs: REPLY_MS, endpoints: [{ kind: UPDATE_KIND, options: { restartAfterMs: 50 } }] }],
  });
}

/** Our update: UpdateService over DeviceComm. Gives its time and the frames it sent. */
async function ours(size: number) {
  const r = room();
  const mouse = r.mouse();
  const service = new UpdateService(new DeviceComm(() => r.hid as unknown as UpdateHid));
  const image = Uint8Array.from({ length: size }, (_, i) => (i * 131 + 7) & 0xff);
  const start = performance.now();
  const ok = await service.startUpdate(mouse.vendorId, mouse.productId, 'VORNAX08', image);
  const ms = performance.now() - start;
  const sent = mouse.log.filter((e) => e.endpoint === 'update');
  const frames: Frame[] = sent.map((e) => ({ reportId: e.reportId, bytes: e.bytes }));
  const verified = updateChannelState(mouse.save())?.finishes.at(-1)?.ok === true;
  const good = ok && verified && mouse.problems.length === 0;
  r.dispose();
  return { good, ms, frames, blocks: sent.filter((e) => e.command === 0x05).length };
}

/** The floor: the same frames written to a fresh mouse's device object, each awaiting its reply. */
async function floor(frames: Frame[]): Promise<number> {
  const r = room();
  const devices = await r.hid.getDevices();
  const device = devices.find((d) => d.collections.some((c) => c.usagePage === 0xff06 && c.usage === 0x02));
  if (!device) throw new Error('no update collection');
  await device.open();
  let wake: (() => void) | undefined;
  const onReport = () => wake?.();
  device.addEventListener('inputreport', onReport);
  const start = performance.now();
  for (const frame of frames) {
    const replied = new Promise<void>((resolve) => (wake = resolve));
    await device.sendReport(frame.reportId, Uint8Array.from(frame.bytes));
    await replied;
  }
  const ms = performance.now() - start;
  device.removeEventListener('inputreport', onReport);
  const verified = updateChannelState(r.mouse().save())?.finishes.at(-1)?.ok === true;
  r.dispose();
  if (!verified) throw new Error('the replayed frames did not verify');
  return ms;
}

export async function main(): Promise<void> {
  console.log(`firmware update bench: the mouse answers each exchange after ${REPLY_MS} ms`);
  for (const size of SIZES) {
    const log = console.log;
    console.log = () => {};
    let result: Awaited<ReturnType<typeof ours>>;
    let device: number;
    try {
      result = await ours(size);
      device = await floor(result.frames);
    } finally {
      console.log = log;
    }
    const exchanges = result.frames.length;
    console.log(
      [
        `image ${(size / 1024).toFixed(0)} KiB: ${result.good ? 'written and verified' : 'FAILED'}`,
        `${exchanges} exchanges (${result.blocks} blocks)`,
        `ours ${(result.ms / 1000).toFixed(2)} s, device ${(device / 1000).toFixed(2)} s, ratio ${(result.ms / device).toFixed(3)}`,
        `${((result.ms - device) / exchanges).toFixed(3)} ms per exchange over the device`,
      ].join('; '),
    );
  }
}
