// The in-page door: bundled into an init script, it puts the virtual mouse in place of
// `navigator.hid` before any page script runs, publishes `window.__virtualMouse`, and keeps the
// room in sessionStorage so that it survives the reloads that plug and unplug cause.
import './endpoints-all';
import { createControl, type VirtualMouseControl } from './control';
import { VirtualHid, type VirtualHidOptions, type VirtualHidSnapshot } from './hid';
import type { LogEntry } from './mouse';

export const STORAGE_KEY = '__virtualMouse';
/** Traffic-driven changes are saved at most this often (and always when the page goes away). */
const SAVE_DELAY_MS = 25;

type StoredLogEntry = Omit<LogEntry, 'bytes'> & { bytes: string };
interface Stored extends Omit<VirtualHidSnapshot, 'mice'> {
  mice: (Omit<VirtualHidSnapshot['mice'][number], 'log'> & { log: StoredLogEntry[] })[];
}

const toHex = (bytes: number[]) => bytes.map((b) => (b & 0xff).toString(16).padStart(2, '0')).join('');
const fromHex = (text: string) => Array.from({ length: text.length / 2 }, (_, i) => parseInt(text.slice(2 * i, 2 * i + 2), 16));

function pack(s: VirtualHidSnapshot, keepLog: number): Stored {
  return { ...s, mice: s.mice.map((m) => ({ ...m, log: (keepLog > 0 ? m.log.slice(-keepLog) : []).map((e) => ({ ...e, bytes: toHex(e.bytes) })) })) };
}

function unpack(s: Stored): VirtualHidSnapshot {
  return { ...s, mice: s.mice.map((m) => ({ ...m, log: m.log.map((e) => ({ ...e, bytes: fromHex(e.bytes) })) })) };
}

function load(): VirtualHidSnapshot | null {
  try {
    const text = sessionStorage.getItem(STORAGE_KEY);
    return text ? unpack(JSON.parse(text) as Stored) : null;
  } catch (err) {
    console.error('virtual mouse: the saved room cannot be read, starting afresh', err);
    return null;
  }
}

function store(room: VirtualHid): void {
  // A full storage keeps the newest part of the log rather than losing the room.
  for (const keep of [Infinity, 1000, 100, 0]) {
    try {
      sessionStorage.setItem(STORAGE_KEY, JSON.stringify(pack(room.save(), keep)));
      return;
    } catch {
      // try again with less of the log
    }
  }
  console.error('virtual mouse: the room cannot be saved in sessionStorage');
}

declare global {
  interface Window {
    __virtualMouse?: VirtualMouseControl;
  }
}

/** Installs the mouse in this page; `options` apply only when the tab holds no saved room. */
export function installShim(options: VirtualHidOptions = {}): void {
  if (window.top !== window || window.__virtualMouse) return;
  let room = build(load());
  let timer: ReturnType<typeof setTimeout> | undefined;
  const saveNow = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    store(room);
  };
  const saveSoon = () => {
    if (timer === undefined) timer = setTimeout(saveNow, SAVE_DELAY_MS);
  };

  function build(saved: VirtualHidSnapshot | null): VirtualHid {
    const r = saved ? VirtualHid.fromSnapshot(saved) : new VirtualHid(options);
    r.onChange = () => saveSoon();
    return r;
  }

  Object.defineProperty(navigator, 'hid', { get: () => room.hid, configurable: true, enumerable: true });
  window.__virtualMouse = createControl(
    () => room,
    (fresh) => {
      room.dispose();
      room = new VirtualHid(fresh);
      room.onChange = () => saveSoon();
    },
    saveNow,
  );
  window.addEventListener('pagehide', saveNow);
  saveNow();
}
