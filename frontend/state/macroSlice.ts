// The macro store inside the application state. It is keyed by DEVICE_ID from the start,
// so every change is written at once, also while a connect is still running.
import { cloneDeep } from 'es-toolkit';
import type { KeyRecord, Macro, MacroAction } from '../device/types';
import { KeyType } from '../device/types';
import { DEVICE_ID } from '../model/descriptor';
import {
  EMPTY_MACRO,
  fireKeyMacroIndices,
  isFireKeyMacro,
  macroHeldKey,
  macroImageText,
  macroKey,
  storedMacroReader,
  repointAfterDrop,
  unbindMacro,
} from './macros';
import { readStoredList, readText, writeText, type WriteOptions } from './storage';
import type { MacroStore, MouseContextValue, MouseStoreDeps, SetStateAction } from './types';

type Get = () => MouseContextValue;
type Set = (partial: Partial<MouseContextValue>) => void;

/**
 * The usable stored list of a device id and the positions of the elements left out of it
 * (highest first); an unreadable list is backed up and gives nothing.
 */
/** The image the mouse of a device id last acknowledged, or undefined when none is recorded. */
function heldImageOf(deviceId: string): string | undefined {
  const text = readText(macroHeldKey(deviceId));
  return text && /^[0-9a-f]+$/.test(text) ? text : undefined;
}

function storedList(deviceId: string): { list: Macro[]; dropped: number[] } | undefined {
  const stored = readStoredList(macroKey(deviceId), storedMacroReader());
  return stored.kind === 'valid' ? { list: stored.value, dropped: [...stored.dropped].reverse() } : undefined;
}

export function createMacroStore(get: Get, set: Set, deps: MouseStoreDeps): MacroStore {
  const store = (): MacroStore => get().macro;

  /** Writes a list under the store's key; an empty list is written too. False when storage refused it. */
  function write(deviceId: string, list: Macro[], options: WriteOptions = {}): boolean {
    return !deviceId || writeText(macroKey(deviceId), JSON.stringify(list), options);
  }

  /** Publishes a list as it is stored (a load), and writes it back. */
  function publishLoaded(list: Macro[], extra: Partial<MacroStore>): void {
    const macro = { ...store(), ...extra, macroList: list };
    set({ macro });
    write(macro.storeDeviceId, list);
  }

  /**
   * A change of the list: written first and published only when storage took it, so the library
   * never shows (and no caller sends the mouse) a list that would be gone after a reload. False,
   * with nothing changed, when the write failed.
   */
  function commit(list: Macro[], options: WriteOptions = {}): boolean {
    if (!write(store().storeDeviceId, list, options)) return false;
    set({ macro: { ...store(), macroList: list } });
    return true;
  }

  /** The new list, or undefined when the index names no macro or storage refused the list. */
  function changeAt(index: number, change: (m: Macro) => Macro, options: WriteOptions = {}): Macro[] | undefined {
    const list = store().macroList;
    if (!list[index]) return undefined;
    const next = cloneDeep(list.map((m, i) => (i === index ? change(m) : m)));
    return commit(next, options) ? cloneDeep(next) : undefined;
  }

  const api: MacroStore = {
    // The list is keyed by DEVICE_ID from the start, so it starts from what is stored there:
    // an edit made before the connect's initMacro then extends the stored list, never replaces it.
    macroList: storedList(DEVICE_ID)?.list ?? [],
    storeDeviceId: DEVICE_ID,
    droppedAtLoad: [],
    heldImage: heldImageOf(DEVICE_ID),
    setMacroList(v: SetStateAction<Macro[]>, options?: WriteOptions) {
      const next = typeof v === 'function' ? v(store().macroList) : v;
      return Array.isArray(next) && commit(next, options);
    },
    initMacro(deviceId: string) {
      const stored = storedList(deviceId);
      if (stored) {
        // Bindings name macros by position: those of the stored profiles and of the table move
        // with the macros that are left, and those to a macro left out go back to their defaults.
        if (stored.dropped.length > 0) api.refreshBindings((keys) => repointAfterDrop(keys, stored.dropped, deps.descriptor.DefaultProfile.mouseKeys, get().t));
        publishLoaded(stored.list, { storeDeviceId: deviceId, droppedAtLoad: stored.dropped, heldImage: heldImageOf(deviceId) });
        return stored.list;
      }
      // No usable stored list: the in-memory list stays; it is written under the new key
      // only once something changes, so a backed-up corrupt list is never silently replaced.
      set({ macro: { ...store(), storeDeviceId: deviceId, droppedAtLoad: [], heldImage: heldImageOf(deviceId) } });
      return [];
    },
    createMacro(name: string) {
      return commit([...store().macroList, { ...cloneDeep(EMPTY_MACRO), name }]);
    },
    changeMacroAction(index: number, actions: MacroAction[]) {
      changeAt(index, (m) => ({ ...m, actions }));
    },
    changeMacroName(index: number, name: string) {
      changeAt(index, (m) => ({ ...m, name }));
    },
    changeMacroType(index: number, type: number) {
      return changeAt(index, (m) => ({ ...m, type })) ?? cloneDeep(store().macroList);
    },
    changeMacro(index: number, macro: Macro) {
      // The editor tells the user of a failed save itself.
      return changeAt(index, () => macro, { quiet: true });
    },
    checkName(name: string) {
      return store().macroList.some((m) => m.name === name);
    },
    deleteMacro(index: number) {
      const list = store().macroList;
      if (!list[index]) return false;
      return commit(cloneDeep(list.filter((_, i) => i !== index)));
    },
    removeMacro(index: number) {
      const state = get();
      const unchanged = { macroList: state.macro.macroList, mouseKeys: state.mouseKeys, stored: false };
      // A macro that stays in the stored list keeps its bindings.
      if (!state.macro.macroList[index] || !api.deleteMacro(index)) return unchanged;
      const defaults = deps.descriptor.DefaultProfile.mouseKeys;
      const mouseKeys = unbindMacro(state.mouseKeys, index, defaults, state.t);
      set({ mouseKeys });
      const profiles = get().profile.profiles;
      if (profiles.length > 0) {
        // A stored profile is only known to be an object: one without a key list keeps what it has.
        const unbind = (p: (typeof profiles)[number]) =>
          Array.isArray(p.mouseKeys) ? { ...p, mouseKeys: unbindMacro(p.mouseKeys, index, defaults, state.t) } : p;
        get().profile.setProfiles(profiles.map(unbind));
      }
      return { macroList: get().macro.macroList, mouseKeys, stored: true };
    },
    refreshBindings(update: (keys: KeyRecord[]) => KeyRecord[], table?: KeyRecord[]) {
      const state = get();
      const mouseKeys = table ?? update(state.mouseKeys);
      set({ mouseKeys });
      const profiles = state.profile.profiles;
      if (profiles.length > 0) {
        // Every profile has its own keys updated; the edited one takes the given table, when one
        // is given. A stored profile without a key list keeps what it has.
        const next = profiles.map((p, i) => {
          if (table && i === state.profileIndex) return { ...p, mouseKeys };
          return Array.isArray(p.mouseKeys) ? { ...p, mouseKeys: update(p.mouseKeys) } : p;
        });
        state.profile.setProfiles(next);
      }
      return mouseKeys;
    },
    dropUnboundFireKeyMacros() {
      const state = get();
      const unchanged = { changed: false, macroList: state.macro.macroList, mouseKeys: state.mouseKeys };
      const profiles = state.profile.profiles;
      // Before the profiles are loaded nothing is known of their bindings.
      if (profiles.length === 0) return unchanged;
      const bound = new Set<number>();
      for (const table of [state.mouseKeys, ...profiles.map((p) => p.mouseKeys)]) {
        if (!Array.isArray(table)) continue;
        for (const key of table) if (key?.type === KeyType.Macro) bound.add(key.code1);
      }
      const unbound = fireKeyMacroIndices(state.macro.macroList, state.t('fireKey')).filter((i) => !bound.has(i));
      if (unbound.length === 0) return unchanged;
      // Highest first, so each index is still valid when its macro goes (or stays, when storage refused).
      let changed = false;
      for (const index of unbound) changed = api.removeMacro(index).stored || changed;
      return { changed, macroList: get().macro.macroList, mouseKeys: get().mouseKeys };
    },
    noteMacroWritten(image: ArrayLike<number>) {
      const heldImage = macroImageText(image);
      set({ macro: { ...store(), heldImage } });
      writeText(macroHeldKey(store().storeDeviceId), heldImage);
    },
    isFireKeyMacro(macro: Macro | undefined) {
      return isFireKeyMacro(macro, get().t('fireKey'));
    },
  };
  return api;
}
