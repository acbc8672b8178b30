// The macro store inside the application state. It is keyed by DEVICE_ID from the start,
// so every change is written at once, also while a connect is still running.
import { cloneDeep } from 'es-toolkit';
import type { Macro, MacroAction } from '../device/types';
import { DEVICE_ID } from './deviceId';
import { EMPTY_MACRO, isFireKeyMacro, isStoredMacroList, macroKey, unbindMacro } from './macros';
import { readStoredList, writeText } from './storage';
import type { MacroStore, MouseContextValue, MouseStoreDeps, SetStateAction } from './types';

type Get = () => MouseContextValue;
type Set = (partial: Partial<MouseContextValue>) => void;

/** The valid stored list of a device id; an unreadable one is backed up and gives nothing. */
function storedList(deviceId: string): Macro[] | undefined {
  const stored = readStoredList(macroKey(deviceId), isStoredMacroList);
  return stored.kind === 'valid' ? stored.value : undefined;
}

export function createMacroStore(get: Get, set: Set, deps: MouseStoreDeps): MacroStore {
  const store = (): MacroStore => get().macro;

  /** Publishes a new list and writes it; an empty list is written too. */
  function commit(list: Macro[], extra: Partial<MacroStore> = {}): void {
    const macro = { ...store(), ...extra, macroList: list };
    set({ macro });
    if (macro.storeDeviceId) writeText(macroKey(macro.storeDeviceId), JSON.stringify(list));
  }

  function changeAt(index: number, change: (m: Macro) => Macro): Macro[] | undefined {
    const list = store().macroList;
    if (!list[index]) return undefined;
    const next = cloneDeep(list.map((m, i) => (i === index ? change(m) : m)));
    commit(next);
    return cloneDeep(next);
  }

  const api: MacroStore = {
    // The list is keyed by DEVICE_ID from the start, so it starts from what is stored there:
    // an edit made before the connect's initMacro then extends the stored list, never replaces it.
    macroList: storedList(DEVICE_ID) ?? [],
    storeDeviceId: DEVICE_ID,
    setMacroList(v: SetStateAction<Macro[]>) {
      const next = typeof v === 'function' ? v(store().macroList) : v;
      if (Array.isArray(next)) commit(next);
    },
    initMacro(deviceId: string) {
      const stored = storedList(deviceId);
      if (stored) {
        commit(stored, { storeDeviceId: deviceId });
        return stored;
      }
      // No usable stored list: the in-memory list stays; it is written under the new key
      // only once something changes, so a backed-up corrupt list is never silently replaced.
      set({ macro: { ...store(), storeDeviceId: deviceId } });
      return [];
    },
    createMacro(name: string) {
      commit([...store().macroList, { ...cloneDeep(EMPTY_MACRO), name }]);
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
      return changeAt(index, () => macro) ?? cloneDeep(store().macroList);
    },
    checkName(name: string) {
      return store().macroList.some((m) => m.name === name);
    },
    deleteMacro(index: number) {
      const list = store().macroList;
      if (!list[index]) return;
      commit(cloneDeep(list.filter((_, i) => i !== index)));
    },
    removeMacro(index: number) {
      const state = get();
      if (!state.macro.macroList[index]) return { macroList: state.macro.macroList, mouseKeys: state.mouseKeys };
      api.deleteMacro(index);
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
      return { macroList: get().macro.macroList, mouseKeys };
    },
    isFireKeyMacro(macro: Macro | undefined) {
      return isFireKeyMacro(macro, get().t('fireKey'));
    },
  };
  return api;
}
