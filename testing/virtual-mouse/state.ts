// The mouse's own state, as plain JSON-able data: what the firmware reads and writes, what the
// tests inspect, and what the in-page shim keeps in sessionStorage across reloads.

/** The configuration block as named fields (the same names the front end uses). */
export interface ConfigBlock {
  /** polling-rate index, 0-based (wire byte − 1) */
  report_rate: number;
  /** selected DPI level, 0-based (wire byte − 1) */
  dpi_index: number;
  dpi_count: number;
  dpi1_value: number;
  dpi2_value: number;
  dpi3_value: number;
  dpi4_value: number;
  dpi5_value: number;
  dpi6_value: number;
  scroll_flag: number;
  lod_value: number;
  sensor_flag: number;
  key_respond: number;
  sleep_light: number;
  highspeed_mode: number;
  /** high nibble of byte 54 */
  wakeup_flag: number;
  /** low nibble of byte 54 */
  move_light_flag: number;
  lighting_effect: number;
}

/** One slot of the button table: the four bytes type, code1, code2, code3. */
export type KeySlot = [number, number, number, number];

/** A piece of a macro image as the mouse received it. */
export interface MacroPiece {
  address: number;
  length: number;
  /** the checksum in the frame matched the piece */
  checksumOk: boolean;
}

export interface MacroState {
  /** bytes staged by 0x0D pieces since the last commit, by image address (null = not written) */
  staged: (number | null)[];
  pieces: MacroPiece[];
  /** the image in force after the last good commit (bank 0), or [] before any */
  image: number[];
  /** good commits so far */
  commits: number;
  /** commits refused (a bad or missing piece) */
  refusedCommits: number;
}

export interface MouseState {
  /** the 14 identity characters answered to 0x52 */
  identity: string;
  /** firmware version digits, e.g. "1.0.7" (three ASCII digits on the wire) */
  version: string;
  /** receiver version text, or null when the device has no receiver (0x04 goes unanswered) */
  dongleVersion: string | null;
  battery: { value: number; charging: boolean };
  /** byte 8 of the online reply: 2 online, 1 offline */
  online: number;
  /** eleven slots of command 0x09 */
  keys: KeySlot[];
  config: ConfigBlock;
  /** the last effect set with 0x21 */
  lighting: number;
  macros: MacroState;
}

export const IDENTITY = '20251124094022';

/** Factory configuration block. */
export const FACTORY_CONFIG: Readonly<ConfigBlock> = Object.freeze({
  report_rate: 3,
  dpi_index: 1,
  dpi_count: 6,
  dpi1_value: 800,
  dpi2_value: 1600,
  dpi3_value: 2400,
  dpi4_value: 3200,
  dpi5_value: 5000,
  dpi6_value: 12000,
  scroll_flag: 0,
  lod_value: 1,
  sensor_flag: 0,
  key_respond: 8,
  sleep_light: 20,
  highspeed_mode: 0,
  wakeup_flag: 1,
  move_light_flag: 0,
  lighting_effect: 0,
});

/** Factory button table: left, right, middle, backward, forward, DPI, wheel up/down, two fixed slots, empty. */
export const FACTORY_KEYS: readonly Readonly<KeySlot>[] = Object.freeze([
  [0x20, 0x01, 0x00, 0x00],
  [0x20, 0x02, 0x00, 0x00],
  [0x20, 0x04, 0x00, 0x00],
  [0x20, 0x08, 0x00, 0x00],
  [0x20, 0x10, 0x00, 0x00],
  [0x21, 0x55, 0x00, 0x00],
  [0x21, 0x38, 0x01, 0x00],
  [0x21, 0x38, 0xff, 0x00],
  [0x21, 0xaa, 0x00, 0x00],
  [0x21, 0x61, 0x00, 0x00],
  [0x00, 0x00, 0x00, 0x00],
].map((s) => Object.freeze(s as KeySlot)));

/** Partial state accepted wherever a mouse is described (presets, tests, the page's control object). */
export interface MouseStateInit {
  identity?: string;
  version?: string;
  dongleVersion?: string | null;
  battery?: Partial<MouseState['battery']>;
  online?: number;
  keys?: KeySlot[];
  config?: Partial<ConfigBlock>;
  lighting?: number;
  macroImage?: number[];
}

/** A fresh state with the factory values, then `init` laid over it. */
export function createState(init: MouseStateInit = {}): MouseState {
  const state: MouseState = {
    identity: IDENTITY,
    version: '1.0.7',
    dongleVersion: null,
    battery: { value: 80, charging: false },
    online: 2,
    keys: FACTORY_KEYS.map((s) => [...s] as KeySlot),
    config: { ...FACTORY_CONFIG },
    lighting: 0,
    macros: { staged: [], pieces: [], image: [], commits: 0, refusedCommits: 0 },
  };
  return applyState(state, init);
}

/** Lays `init` over `state` (in place) and gives it back. */
export function applyState(state: MouseState, init: MouseStateInit): MouseState {
  if (init.identity !== undefined) state.identity = init.identity;
  if (init.version !== undefined) state.version = init.version;
  if (init.dongleVersion !== undefined) state.dongleVersion = init.dongleVersion;
  if (init.battery) state.battery = { ...state.battery, ...init.battery };
  if (init.online !== undefined) state.online = init.online;
  if (init.keys) {
    state.keys = FACTORY_KEYS.map((s, i) => [...(init.keys?.[i] ?? s)] as KeySlot);
  }
  if (init.config) state.config = { ...state.config, ...init.config };
  if (init.lighting !== undefined) state.lighting = init.lighting;
  if (init.macroImage) state.macros.image = [...init.macroImage];
  return state;
}
