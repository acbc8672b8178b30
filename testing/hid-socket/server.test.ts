// The virtual mouse over the host's HID socket protocol, driven by a client that plays the host:
// the two interfaces of the R5 with their descriptors, open, output and the replies with or
// without the id byte, unplug and plug with fresh ids, a lost host, raw interfaces of other
// descriptors, and the control socket.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { connectModeTable } from '../../frontend/device/hid-registry';
import { UPDATE_KIND } from '../virtual-mouse/update-channel';
import { descriptorBytes, R5_COMMAND_INTERFACE, R5_UPDATE_INTERFACE } from './descriptors';
import table from './descriptors.json';
import { HidSocketServer } from './server';

type Line = Record<string, unknown> & { type: string; id: string };

/** A client on a socket that reads JSON lines and can wait for the next one matching a test. */
class Client {
  readonly lines: Line[] = [];
  private waiters: (() => void)[] = [];
  private constructor(readonly socket: net.Socket) {
    let pending = '';
    socket.setEncoding('utf8');
    socket.on('data', (chunk: string) => {
      pending += chunk;
      for (let nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
        this.lines.push(JSON.parse(pending.slice(0, nl)));
        pending = pending.slice(nl + 1);
      }
      this.waiters.splice(0).forEach((w) => w());
    });
  }
  static connect(path: string): Promise<Client> {
    return new Promise((resolve, reject) => {
      const s = net.createConnection(path, () => resolve(new Client(s)));
      s.once('error', reject);
    });
  }
  send(message: object): void {
    this.socket.write(JSON.stringify(message) + '\n');
  }
  /** The first line from `from` on that satisfies `test`. */
  async next(test: (l: Line) => boolean, from = 0): Promise<Line> {
    for (;;) {
      const found = this.lines.slice(from).find(test);
      if (found) return found;
      await new Promise<void>((r) => this.waiters.push(r));
    }
  }
}

const hex = (bytes: ArrayLike<number>) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
const frame = (...head: number[]) => hex([...head, ...new Array(64 - head.length).fill(0)]);

describe('HID socket server', () => {
  let dir: string;
  let server: HidSocketServer;
  let host: Client;

  beforeEach(async () => {
    dir = mkdtempSync(join(tmpdir(), 'hid-socket-test-'));
    server = new HidSocketServer({
      socket: join(dir, 'hid.sock'),
      control: join(dir, 'ctl.sock'),
      room: { mice: [{ preset: 'wired', replyDelayMs: 1, endpoints: [{ kind: UPDATE_KIND, options: { restartAfterMs: 20, downMs: 20 } }] }] },
      say: () => undefined,
    });
    await server.listen();
    host = await Client.connect(join(dir, 'hid.sock'));
  });

  afterEach(() => {
    host.socket.destroy();
    server.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('announces the R5 as two interfaces of one physical device with our descriptors', async () => {
    const first = await host.next((l) => l.type === 'attach' && l.id === 'd1');
    const second = await host.next((l) => l.type === 'attach' && l.id === 'd2');
    expect(first).toMatchObject({ vendorId: 0xa8a4, productId: 0x2255, productName: 'R5 Wired', serial: '', descriptor: hex(R5_COMMAND_INTERFACE) });
    expect(second).toMatchObject({ vendorId: 0xa8a4, productId: 0x2255, descriptor: hex(R5_UPDATE_INTERFACE) });
    expect(second.physical).toBe(first.physical);
    // The shared file's lines give exactly their leading bytes.
    expect(descriptorBytes(['85 0b          Report ID (11)', '95 3f          Report Count (63)'])).toEqual([0x85, 0x0b, 0x95, 0x3f]);
    expect(descriptorBytes(table['r5-update'])).toEqual(R5_UPDATE_INTERFACE);
  });

  it('takes output as a hidraw write gives it and answers with or without the id byte', async () => {
    host.send({ type: 'open', id: 'd1' });
    host.send({ type: 'open', id: 'd2' });
    expect(await host.next((l) => l.type === 'open-result' && l.id === 'd1')).toMatchObject({ error: '' });
    expect(await host.next((l) => l.type === 'open-result' && l.id === 'd2')).toMatchObject({ error: '' });

    // Unnumbered: the 0 id byte, then the frame; the reply is the report alone.
    host.send({ type: 'output', id: 'd1', data: '00' + frame(0x55, 0x0e, 0x01, 0x0b, 0x2e) });
    const reply = await host.next((l) => l.type === 'input' && l.id === 'd1');
    expect(String(reply.data).slice(0, 4)).toBe('aa0e');
    expect(String(reply.data)).toHaveLength(128);

    // Numbered: id 11 first both ways (the update channel's reply leads with 11 itself).
    host.send({ type: 'output', id: 'd2', data: '0b' + frame(0x01).slice(0, 126) });
    const update = await host.next((l) => l.type === 'input' && l.id === 'd2');
    expect(String(update.data).slice(0, 6)).toBe('0b0b01');
    expect(String(update.data)).toHaveLength(128);
    expect(server.operate('problems', [])).toEqual([]);
    expect(server.operate('interfaces', [])).toEqual([
      { id: 'd1', mouse: 'wired', opened: true, numbered: false },
      { id: 'd2', mouse: 'wired', opened: true, numbered: true },
    ]);
  });

  it('streams motion reports to the open command interface only, none a reply, with replies still in between', async () => {
    host.send({ type: 'open', id: 'd1' });
    host.send({ type: 'open', id: 'd2' });
    await host.next((l) => l.type === 'open-result' && l.id === 'd2');
    expect(server.operate('stream', [1000])).toMatchObject({ rate: 1000 });
    const mark = host.lines.length;
    await host.next((l) => l.type === 'input' && String(l.data).slice(0, 10) === '0014000000', mark);
    host.send({ type: 'output', id: 'd1', data: '00' + frame(0x55, 0x0e, 0x01, 0x0b, 0x2e) });
    await host.next((l) => l.type === 'input' && String(l.data).startsWith('aa0e'), mark);
    server.operate('stream', [0]);
    const inputs = host.lines.slice(mark).filter((l) => l.type === 'input');
    const motion = inputs.filter((l) => !String(l.data).startsWith('aa'));
    expect(new Set(inputs.map((l) => l.id))).toEqual(new Set(['d1']));
    expect(motion.every((l) => String(l.data).length === 128 && String(l.data).startsWith('00'))).toBe(true);
    // A running counter in bytes 1..4: nothing lost, nothing out of order.
    const counts = motion.map((l) => parseInt(String(l.data).slice(2, 4), 16) + 256 * parseInt(String(l.data).slice(4, 6), 16));
    expect(counts).toEqual(counts.map((_, i) => counts[0] + i));
    const { sent } = server.operate('stream', []) as { sent: number };
    expect(sent).toBeGreaterThanOrEqual(21);
  });

  it('gives a replugged mouse fresh interface ids and forgets a host that went away', async () => {
    await host.next((l) => l.id === 'd2');
    const mark = host.lines.length;
    server.operate('unplug', []);
    server.operate('plug', []);
    await host.next((l) => l.type === 'detach' && l.id === 'd1', mark);
    await host.next((l) => l.type === 'detach' && l.id === 'd2', mark);
    await host.next((l) => l.type === 'attach' && l.id === 'd3', mark);
    await host.next((l) => l.type === 'attach' && l.id === 'd4', mark);

    host.send({ type: 'open', id: 'd3' });
    await host.next((l) => l.type === 'open-result' && l.id === 'd3');
    host.socket.destroy();
    await expect.poll(() => server.operate('host', [])).toBe(false);
    expect(server.operate('interfaces', [])).toEqual([
      { id: 'd3', mouse: 'wired', opened: false, numbered: false },
      { id: 'd4', mouse: 'wired', opened: false, numbered: true },
    ]);
    // The next host hears of the interfaces at once.
    host = await Client.connect(join(dir, 'hid.sock'));
    await host.next((l) => l.type === 'attach' && l.id === 'd3');
    await host.next((l) => l.type === 'attach' && l.id === 'd4');
  });

  it('serves raw interfaces: feature reports answered back with the id byte as hidraw gives it, or held', async () => {
    await host.next((l) => l.id === 'd2');
    const numbered = server.operate('attachRaw', [{ descriptor: 'items-first', vendorId: 0x1209, productId: 4, numbered: true }]) as string;
    const plain = server.operate('attachRaw', [{ descriptor: 'vendor-feature', vendorId: 0x1209, productId: 2, numbered: false, featureBytes: 2 }]) as string;
    const held = server.operate('attachRaw', [{ descriptor: 'vendor-feature', vendorId: 0x1209, productId: 1, numbered: false, holdFeatures: true }]) as string;
    expect(await host.next((l) => l.type === 'attach' && l.id === numbered)).toMatchObject({ descriptor: hex(descriptorBytes(table['items-first'])) });
    await host.next((l) => l.type === 'attach' && l.id === held);

    host.send({ type: 'setFeature', id: numbered, data: '0301020304' });
    host.send({ type: 'getFeature', id: numbered, reportId: 3 });
    host.send({ type: 'getFeature', id: plain, reportId: 0 });
    host.send({ type: 'getFeature', id: held, reportId: 0 });
    host.send({ type: 'output', id: numbered, data: '0309080706' });
    expect(await host.next((l) => l.type === 'feature' && l.id === numbered)).toMatchObject({ data: '0301020304' });
    expect(await host.next((l) => l.type === 'feature' && l.id === plain)).toMatchObject({ data: '000000' });
    await expect.poll(() => server.operate('rawOutputs', [numbered])).toEqual(['0309080706']);
    expect(host.lines.some((l) => l.type === 'feature' && l.id === held)).toBe(false);

    server.operate('rawInput', [numbered, '000102']);
    expect(await host.next((l) => l.type === 'input' && l.id === numbered)).toMatchObject({ data: '000102' });
    server.operate('detachRaw', [plain]);
    await host.next((l) => l.type === 'detach' && l.id === plain);
    expect(() => server.operate('attachRaw', [{ descriptor: 'none', vendorId: 1, productId: 1, numbered: false }])).toThrow(/no descriptor "none"/);
  });

  it('answers control requests on its own socket and refuses unknown ones', async () => {
    const control = await Client.connect(join(dir, 'ctl.sock'));
    control.send({ op: 'configFrame', args: [{ dpi2_value: 1650 }] });
    const answer = await control.next(() => true);
    const expected = server.operate('configFrame', [{ dpi2_value: 1650 }]) as string;
    expect(answer).toEqual({ ok: expected });
    expect(expected.slice(0, 16)).toBe('550f010a2f010101');
    control.send({ op: 'nothing' });
    expect(await control.next((l) => 'error' in l)).toEqual({ error: 'no operation "nothing"' });
    control.socket.destroy();
  });
});

describe('udev rule', () => {
  it('lets the local user reach every vendor id of the connection-mode table', () => {
    const rules = readFileSync(new URL('../../packaging/udev/70-vornax08.rules', import.meta.url), 'utf8');
    const vendors = new Set(Object.keys(connectModeTable).map((key) => Number(key.split('-')[0])));
    expect(vendors.size).toBeGreaterThan(0);
    for (const vendor of vendors) {
      const id = vendor.toString(16).toUpperCase().padStart(4, '0');
      expect(rules).toContain(`SUBSYSTEM=="hidraw", KERNELS=="*:${id}:*", TAG+="uaccess"`);
    }
  });
});
