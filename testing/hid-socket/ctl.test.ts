// The control socket's command-line client: the whole answer reaches a pipe, however long, and
// a failure exits 1 with its reason.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

const CTL = join(__dirname, 'ctl.mjs');

/** Runs ctl.mjs with its output on pipes; resolves when it has exited and the pipes are drained. */
function runCtl(socketPath: string, ...args: string[]): Promise<{ code: number | null; out: string; err: string }> {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [CTL, socketPath, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.setEncoding('utf8').on('data', (c: string) => (out += c));
    child.stderr.setEncoding('utf8').on('data', (c: string) => (err += c));
    child.on('close', (code) => resolve({ code, out, err }));
  });
}

describe('ctl.mjs', () => {
  let dir: string;
  let server: net.Server;
  let answer: (request: { op: string; args: unknown[] }, socket: net.Socket) => void;

  beforeEach(async () => {
    dir = mkdtempSync(join(tmpdir(), 'vornax-ctl-'));
    server = net.createServer((socket) => {
      let pending = '';
      socket.setEncoding('utf8');
      socket.on('data', (chunk: string) => {
        pending += chunk;
        const nl = pending.indexOf('\n');
        if (nl >= 0) answer(JSON.parse(pending.slice(0, nl)), socket);
      });
      socket.on('error', () => {});
    });
    await new Promise<void>((resolve) => server.listen(join(dir, 'ctl.sock'), resolve));
  });

  afterEach(async () => {
    await new Promise((resolve) => server.close(resolve));
    rmSync(dir, { recursive: true, force: true });
  });

  it('writes an answer far past a pipe buffer whole, then exits 0', async () => {
    const value = { hex: 'ab'.repeat(200_000), args: [] as unknown[] };
    answer = (request, socket) => socket.write(JSON.stringify({ ok: { ...value, args: request.args } }) + '\n');
    const run = await runCtl(join(dir, 'ctl.sock'), 'flash', '1234');
    expect(run.code).toBe(0);
    expect(run.out.length).toBe(JSON.stringify({ ...value, args: [1234] }).length + 1);
    expect(JSON.parse(run.out)).toEqual({ ...value, args: [1234] });
  });

  it('exits 1 with the reason for a failed operation, a closed connection and no server', async () => {
    answer = (_request, socket) => socket.write(JSON.stringify({ error: 'unknown op nope' }) + '\n');
    expect(await runCtl(join(dir, 'ctl.sock'), 'nope')).toEqual({ code: 1, out: '', err: 'unknown op nope\n' });
    answer = (_request, socket) => socket.end();
    const closed = await runCtl(join(dir, 'ctl.sock'), 'host');
    expect(closed.code).toBe(1);
    expect(closed.err).toContain('without an answer');
    const absent = await runCtl(join(dir, 'missing.sock'), 'host');
    expect(absent.code).toBe(1);
    expect(absent.err).toContain('ENOENT');
  });
});
