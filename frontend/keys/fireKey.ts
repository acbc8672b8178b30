// The fire key: a macro of left-button clicks at a set interval, bound to one button. Every
// fire-key macro plays the same (latest) interval and count.
import { encodeMacroImage } from '../device/macro-image';
import { KeyType, MacroActionTypes, MacroTypes, type KeyRecord, type Macro, type MacroAction } from '../device/types';
import { isFireKeyMacro } from '../state';

/** The tool's two numbers, one pair for all buttons. */
export interface FireKeySettings {
  /** click interval in ms */
  delayTime: number;
  /** number of clicks; 0 clicks for as long as the button is held */
  times: number;
}

export const FIRE_KEY_DEFAULTS: Readonly<FireKeySettings> = Object.freeze({ delayTime: 10, times: 1 });
export const FIRE_KEY_DELAY_STORE = 'fireKey_delayTime';
export const FIRE_KEY_TIMES_STORE = 'fireKey_times';

/** Bounds while typing, and of what is taken back from storage. */
export const FIRE_DELAY_BOUNDS = { min: 1, max: 16000 } as const;
export const FIRE_TIMES_BOUNDS = { min: 0, max: 100 } as const;
/** Widest stored values still taken back at mount (then bounded as while typing). */
const STORED_DELAY_RANGE = { min: 1, max: 100000 } as const;
const STORED_TIMES_RANGE = { min: 0, max: 10000 } as const;

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** A typed interval: a text that is no number gives 1; bounded to 1..16000. */
export function boundDelayText(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? FIRE_DELAY_BOUNDS.min : clamp(n, FIRE_DELAY_BOUNDS.min, FIRE_DELAY_BOUNDS.max);
}

/** A typed count: a text that is no number gives 0; bounded to 0..100. */
export function boundTimesText(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? FIRE_TIMES_BOUNDS.min : clamp(n, FIRE_TIMES_BOUNDS.min, FIRE_TIMES_BOUNDS.max);
}

function storedNumber(text: string | null, range: { min: number; max: number }, bounds: { min: number; max: number }): number | undefined {
  if (text === null) return undefined;
  const n = parseInt(text, 10);
  if (Number.isNaN(n) || n < range.min || n > range.max) return undefined;
  // A value wider than the typing bounds (written by hand) would not fit the mouse's macro.
  return clamp(n, bounds.min, bounds.max);
}

/** The settings taken back from storage at mount; a missing or unreadable value keeps its default. */
export function readFireKeySettings(storage: Pick<Storage, 'getItem'>): FireKeySettings {
  const settings = { ...FIRE_KEY_DEFAULTS };
  try {
    const delayTime = storedNumber(storage.getItem(FIRE_KEY_DELAY_STORE), STORED_DELAY_RANGE, FIRE_DELAY_BOUNDS);
    const times = storedNumber(storage.getItem(FIRE_KEY_TIMES_STORE), STORED_TIMES_RANGE, FIRE_TIMES_BOUNDS);
    if (delayTime !== undefined) settings.delayTime = delayTime;
    if (times !== undefined) settings.times = times;
  } catch (error) {
    console.error('读取火力键配置失败:', error);
  }
  return settings;
}

/** Keeps the settings after a successful save; a storage failure is logged only. */
export function storeFireKeySettings(storage: Pick<Storage, 'setItem'>, settings: FireKeySettings): void {
  try {
    storage.setItem(FIRE_KEY_DELAY_STORE, String(settings.delayTime));
    storage.setItem(FIRE_KEY_TIMES_STORE, String(settings.times));
  } catch (error) {
    console.error('保存火力键参数失败:', error);
  }
}

const click = (id: number, action: 'mousedown' | 'mouseup', delay: number): MacroAction => ({
  id,
  type: MacroActionTypes.MouseButton,
  action,
  webCode: '0',
  delay,
});

/**
 * The fire-key macro of the settings: held (type 2) for a count of 0, else played once (type 0)
 * as n press-release pairs with the interval after each release but the last.
 */
export function buildFireKeyMacro({ delayTime, times }: FireKeySettings, name: string): Macro {
  if (times <= 0) {
    return { name, type: MacroTypes.WhileHolding, actions: [click(0, 'mousedown', 0), click(1, 'mouseup', delayTime)] };
  }
  const actions: MacroAction[] = [];
  for (let i = 0; i < times; i++) {
    actions.push(click(2 * i, 'mousedown', 0));
    actions.push(click(2 * i + 1, 'mouseup', i === times - 1 ? 0 : delayTime));
  }
  return { name, type: MacroTypes.Cycle, actions };
}

/** The new macro list and button table of a fire-key save. */
export interface FireKeyPlan {
  macroList: Macro[];
  mouseKeys: KeyRecord[];
  /** index of the button's fire-key macro */
  target: number;
  /** indices of every fire-key macro of the new list, the target's included */
  fireIndices: number[];
}

/**
 * Bindings to the fire-key macros at `indices` take their macro's name and type (a rewrite
 * may change the type); every other record stays.
 */
export function refreshFireKeyBindings(keys: readonly KeyRecord[], list: readonly Macro[], indices: readonly number[]): KeyRecord[] {
  return keys.map((k) => {
    const m = k.type === KeyType.Macro && indices.includes(k.code1) ? list[k.code1] : undefined;
    return m ? { ...k, keyName: m.name, code3: m.type } : k;
  });
}

/**
 * Plans a fire-key save on the button at `position`: its own fire-key macro is rewritten in
 * place (or a new one appended), every other fire-key macro is rewritten with the same
 * settings and its bindings refreshed. Throws when the list would not fit the mouse, before
 * anything changes; undefined when no record has that position.
 */
export function planFireKey(
  keys: readonly KeyRecord[],
  list: readonly Macro[],
  position: number,
  settings: FireKeySettings,
  fireKeyText: string,
): FireKeyPlan | undefined {
  const record = keys.find((k) => k.index === position);
  if (!record) return undefined;
  const fireIndices = list.flatMap((m, i) => (isFireKeyMacro(m, fireKeyText) ? [i] : []));
  const fresh = () => buildFireKeyMacro(settings, fireKeyText);
  const own = record.type === KeyType.Macro && fireIndices.includes(record.code1) ? record.code1 : undefined;
  const target = own ?? list.length;
  const macroList = list.map((m, i) => (fireIndices.includes(i) ? fresh() : m));
  if (own === undefined) macroList.push(fresh());
  encodeMacroImage(macroList);
  const built = macroList[target];
  const mouseKeys = keys.map((k) => {
    if (k.index === position) return { ...k, keyName: built.name, type: KeyType.Macro, code1: target, code2: 0, code3: built.type };
    if (k.type === KeyType.Macro && k.code1 !== target && fireIndices.includes(k.code1)) {
      const m = macroList[k.code1];
      return { ...k, keyName: m.name, code3: m.type };
    }
    return k;
  });
  const all = fireIndices.includes(target) ? fireIndices : [...fireIndices, target];
  return { macroList, mouseKeys, target, fireIndices: all };
}
