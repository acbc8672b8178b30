// Sends one request to the virtual mouse's control socket and prints the answer's value as JSON.
//   node testing/hid-socket/ctl.mjs SOCKET OP [JSON-ARG...]
// Exits 1 when the server cannot be reached or the operation fails (the reason on stderr).
// The exit code is set, never forced: a forced exit cuts what is still on its way into a pipe.
import net from 'node:net';

const [path, op, ...rest] = process.argv.slice(2);
if (!path || !op) {
  console.error('usage: ctl.mjs SOCKET OP [JSON-ARG...]');
  process.exit(2);
}
const args = rest.map((a) => JSON.parse(a));
const socket = net.createConnection(path);
let reply = '';
let answered = false;
socket.setEncoding('utf8');
socket.on('connect', () => socket.write(JSON.stringify({ op, args }) + '\n'));
socket.on('data', (chunk) => {
  reply += chunk;
  const nl = reply.indexOf('\n');
  if (nl < 0) return;
  const answer = JSON.parse(reply.slice(0, nl));
  answered = true;
  socket.destroy();
  if ('error' in answer) {
    console.error(answer.error);
    process.exitCode = 1;
    return;
  }
  process.stdout.write(JSON.stringify(answer.ok) + '\n');
  process.exitCode = 0;
});
socket.on('error', (e) => {
  console.error(e.message);
  process.exitCode = 1;
});
socket.on('close', () => {
  if (answered || process.exitCode) return;
  console.error('the server closed the connection without an answer');
  process.exitCode = 1;
});
