// Firmware transfer against the virtual mouse: a 64 KiB and a 400 KiB image through the update
// protocol, with blocks per second and the time over the floor that the channel's 10 ms reply
// polling sets (every exchange waits at least one 10 ms step). The slack of a plain 10 ms sleep
// is sampled before each transfer, so the share of the overhead that is the timer's shows.
// Run: node bench/firmware-bench.mjs   (sizes in bytes: FIRMWARE_BENCH_SIZES=65536,409600)
import { createVirtualHid } from '../testing/virtual-mouse';
import { updateChannelState, UPDATE_KIND } from '../testing/virtual-mouse/update-channel';
import { DeviceComm, POLL_MS, sleep } from '../frontend/firmware/DeviceComm';
import type { UpdateHid } from '../frontend/firmware/types';
import { UpdateService } from '../frontend/firmware/UpdateService';

const SIZES = (process.env.FIRMWARE_BENCH_SIZES ?? '65536,409600').split(',').map(Number);
const FLOOR_SAMPLES = 200;

/** Mean time of one POLL_MS sleep on this machine now. */
async function pollStepMs(): Promise<number> {
  const start = performance.now();
  for (let i = 0; i < FLOOR_SAMPLES; i++) await sleep(POLL_MS);
  return (performance.now() - start) / FLOOR_SAMPLES;
}

async function transfer(size: number) {
  const room = createVirtualHid({ mice: [{ preset: 'wired', endpoints: [{ kind: UPDATE_KIND, options: { restartAfterMs: 50 } }] }] });
  const mouse = room.mouse();
  const service = new UpdateService(new DeviceComm(() => room.hid as unknown as UpdateHid));
  const image = Uint8Array.from({ length: size }, (_, i) => (i * 131 + 7) & 0xff);
  const log = console.log;
  console.log = () => {};
  const start = performance.now();
  const ok = await service.startUpdate(mouse.vendorId, mouse.productId, 'VORNAX08', image);
  const ms = performance.now() - start;
  console.log = log;
  const exchanges = mouse.log.filter((e) => e.endpoint === 'update').length;
  const blocks = mouse.log.filter((e) => e.endpoint === 'update' && e.command === 0x05).length;
  const verified = updateChannelState(mouse.save())?.finishes.at(-1)?.ok === true;
  room.dispose();
  return { ok: ok && verified && mouse.problems.length === 0, ms, exchanges, blocks };
}

export async function main(): Promise<void> {
  for (const size of SIZES) {
    const step = await pollStepMs();
    const r = await transfer(size);
    const floor = r.exchanges * POLL_MS;
    const over = r.ms - floor;
    const slack = r.exchanges * Math.max(0, step - POLL_MS);
    console.log(
      [
        `image ${(size / 1024).toFixed(0)} KiB: ${r.ok ? 'written and verified' : 'FAILED'}`,
        `${r.exchanges} exchanges (${r.blocks} blocks) in ${(r.ms / 1000).toFixed(2)} s`,
        `${(r.blocks / (r.ms / 1000)).toFixed(1)} blocks/s (ceiling ${(1000 / POLL_MS).toFixed(0)})`,
        `floor ${(floor / 1000).toFixed(2)} s, over it ${(over / 1000).toFixed(2)} s (${((over / floor) * 100).toFixed(1)} %, ${(over / r.exchanges).toFixed(2)} ms per exchange)`,
        `a bare ${POLL_MS} ms sleep took ${step.toFixed(2)} ms, so about ${(slack / 1000).toFixed(2)} s of that is timer slack`,
      ].join('; '),
    );
  }
}
