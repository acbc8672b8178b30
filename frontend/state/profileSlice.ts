// The profile store inside the application state. Every change gives readers a new list,
// moves `profileIndex` to the active profile and writes the list (when it is not empty).
import { cloneDeep } from 'es-toolkit';
import type { KeyRecord, MouseConfig } from '../device/types';
import {
  activateOnly,
  activeIndex,
  checkProfileImport,
  copyProfile,
  makeDefaultProfiles,
  profileKey,
  removeProfile,
  type Profile,
} from './profiles';
import { readFittingProfile } from './profileCheck';
import { readStoredList, readText, writeText, type WriteOptions } from './storage';
import type { MouseContextValue, MouseStoreDeps, ProfileStore, SetStateAction } from './types';

type Get = () => MouseContextValue;
type Set = (partial: Partial<MouseContextValue>) => void;

/** How long after a write the stored text is read back and checked. */
const READ_BACK_MS = 50;

/** The profile index that follows the active profile, or the given one when none is active. */
export function followActive(list: readonly Profile[], profileIndex: number): number {
  const active = activeIndex(list);
  return active >= 0 && active !== profileIndex ? active : profileIndex;
}

/** Writes a non-empty list under the device's key; false when storage refused it. */
function writeProfiles(deviceId: string, list: Profile[] | undefined, options: WriteOptions = {}): boolean {
  if (!deviceId || !list || list.length === 0) return true;
  const key = profileKey(deviceId);
  if (!writeText(key, JSON.stringify(list), options)) return false;
  setTimeout(() => {
    const stored = readText(key);
    if (stored === null) return;
    try {
      JSON.parse(stored);
    } catch (error) {
      console.error('解析 localStorage 失败:', error);
    }
  }, READ_BACK_MS);
  return true;
}

export function createProfileStore(get: Get, set: Set, deps: MouseStoreDeps): ProfileStore {
  const store = (): ProfileStore => get().profile;

  /** Publishes a new list, follows the active profile and writes the list. */
  function commit(list: Profile[], extra: Partial<ProfileStore> = {}): void {
    const profile = { ...store(), ...extra, profiles: list };
    set({ profile, profileIndex: followActive(list, get().profileIndex) });
    writeProfiles(profile.storeDeviceId, list);
  }

  /**
   * A change the user asked for and is told about: the list is written first and published only
   * when storage took it, so the screens never show a list that would be gone after a reload.
   * False (nothing changed) when the write failed; the caller shows its own failure notice.
   */
  function commitStored(list: Profile[]): boolean {
    if (!writeProfiles(store().storeDeviceId, list, { quiet: true })) return false;
    set({ profile: { ...store(), profiles: list }, profileIndex: followActive(list, get().profileIndex) });
    return true;
  }

  const api: ProfileStore = {
    profiles: [],
    storeDeviceId: '',
    setProfiles(v: SetStateAction<Profile[]>) {
      const next = typeof v === 'function' ? v(store().profiles) : v;
      if (Array.isArray(next)) commit(next);
    },
    initProfiles(deviceId: string) {
      // Stored profiles pass the import's checks: a value the mouse cannot hold never reaches it.
      const stored = readStoredList(profileKey(deviceId), (v) => readFittingProfile(v, deps.descriptor), { nonEmpty: true });
      if (stored.kind === 'valid') {
        // When the profile in force was among the unusable ones, the first one left takes its place.
        const list = stored.dropped.length > 0 && activeIndex(stored.value) < 0 ? activateOnly(stored.value, 0) : stored.value;
        commit(list, { storeDeviceId: deviceId });
        return true;
      }
      commit(makeDefaultProfiles(deps.descriptor), { storeDeviceId: deviceId });
      return undefined;
    },
    createProfile(name: string, fromIndex: number) {
      const list = store().profiles;
      if (!list[fromIndex]) return false;
      return commitStored(cloneDeep(copyProfile(list, name, fromIndex)));
    },
    renameProfile(index: number, name: string) {
      const list = store().profiles;
      if (!list[index]) return false;
      return commitStored(cloneDeep(list.map((p, i) => (i === index ? { ...p, name } : p))));
    },
    delProfile(index: number) {
      const list = store().profiles;
      if (list.length <= 1 || !list[index]) return false;
      return commitStored(cloneDeep(removeProfile(list, index)));
    },
    changeProfile(index: number, profile: Profile) {
      const list = store().profiles;
      if (!list[index]) return;
      const replaced = list.map((p, i) => (i === index ? profile : p));
      commit(cloneDeep(activateOnly(replaced, index)));
    },
    activeProfile(index: number) {
      const list = store().profiles;
      if (!list[index]) return;
      commit(cloneDeep(activateOnly(list, index)));
    },
    currentProfile() {
      const list = store().profiles;
      return list.find((p) => p.active) ?? list[0];
    },
    saveProfiles(list: Profile[] | undefined) {
      writeProfiles(store().storeDeviceId, list);
    },
    updateMouseKeys(index: number, keys: KeyRecord[]) {
      const list = store().profiles;
      if (index < 0 || index >= list.length) return;
      commit(list.map((p, i) => (i === index ? { ...p, mouseKeys: keys } : p)));
    },
    updateMouseConfig(index: number, fields: Partial<MouseConfig>) {
      const list = store().profiles;
      if (index < 0 || index >= list.length) return;
      commit(list.map((p, i) => (i === index ? { ...p, defaultConfig: { ...p.defaultConfig, ...fields } } : p)));
    },
    importProfileFile(fileName: string, text: string) {
      const state = get();
      const library = { macros: state.macro.macroList, t: state.t };
      const result = checkProfileImport(fileName, text, state.deviceName, store().profiles, deps.descriptor, library);
      if (result.ok && !commitStored(result.profiles)) return { ok: false, notice: { key: 'importFail', description: 'saveChangesFail' } };
      return result;
    },
  };
  return api;
}
