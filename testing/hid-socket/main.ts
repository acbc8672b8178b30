// Command line of the virtual mouse's HID socket server (see run.mjs):
//   --socket PATH     the socket the host's probe build connects to ($VORNAX08_HID_SOCKET)
//   --control PATH    the tests' control socket (ctl.mjs)
//   --room JSON       the room's options, as for createVirtualHid (one wired mouse by default)
//   --serials JSON    serial numbers by mouse id
//   --pad             each mouse descriptor with a trailing zero byte, as some firmware sends it
//   --stream N        a moving mouse: N motion reports per second on each open command interface
// Runs until it is sent SIGTERM or SIGINT.
import { HidSocketServer, type ServerOptions } from './server';

export async function main(argv: string[]): Promise<void> {
  const value = (name: string) => {
    const at = argv.indexOf(name);
    return at >= 0 ? argv[at + 1] : undefined;
  };
  const socket = value('--socket');
  if (!socket) throw new Error('usage: run.mjs --socket PATH [--control PATH] [--room JSON] [--serials JSON] [--pad] [--stream N]');
  const options: ServerOptions = { socket, control: value('--control') };
  const room = value('--room');
  if (room) options.room = JSON.parse(room);
  const serials = value('--serials');
  if (serials) options.serials = JSON.parse(serials);
  if (argv.includes('--pad')) options.padDescriptors = true;
  const stream = value('--stream');
  if (stream) options.streamRate = Number(stream);
  const server = new HidSocketServer(options);
  await server.listen();
  const end = () => {
    server.close();
    process.exit(0);
  };
  process.on('SIGTERM', end);
  process.on('SIGINT', end);
}
