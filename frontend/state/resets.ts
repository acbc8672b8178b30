// Button resets, the factory restore and loading a stored profile into the state and mouse.
import { isPlainObject } from 'es-toolkit';
import type { KeyRecord, MouseConfig } from '../device/types';
import { KeyType } from '../device/types';
import type { DescriptorDefaults } from '../model/types';
import { loadDescriptorIntoState } from './connect';
import { isFireKeyMacro, removeFireKeyMacros } from './macros';
import type { Profile } from './profiles';
import { FACTORY_CONFIG_FIELDS } from './profileCheck';
import { removeKey } from './storage';
import type { MouseContextValue, MouseDeviceLike, MouseOperations, MouseStoreDeps } from './types';

type Get = () => MouseContextValue;
type Set = (partial: Partial<MouseContextValue>) => void;

export const FIRE_KEY_SETTINGS = ['fireKey_delayTime', 'fireKey_times'] as const;

export { FACTORY_CONFIG_FIELDS };

export function factoryConfig(config: MouseConfig): MouseConfig {
  const record = {} as Record<string, number>;
  for (const field of FACTORY_CONFIG_FIELDS) record[field] = config[field];
  return record as unknown as MouseConfig;
}

export function createResetOperations(
  get: Get,
  set: Set,
  _deps: MouseStoreDeps,
): Pick<MouseOperations, 'resetSingleKey' | 'resetAllMouseKeys' | 'restoreFactorySettings' | 'loadCustomProfile'> {
  const fireKeyText = () => get().t('fireKey');

  /**
   * The descriptor defaults through the device. Without a device, or without defaults for the
   * device id, the operation fails here, before it has changed anything.
   */
  async function defaultsOf(device: MouseDeviceLike | undefined, operation: string): Promise<DescriptorDefaults> {
    if (!device) throw new Error(`${operation}: no device`);
    const defaults = await device.loadDefaultConfig(get().deviceId);
    if (!defaults) throw new Error(`${operation}: no defaults for device ${get().deviceId}`);
    return defaults;
  }

  /** Puts the table into the state and into the edited profile of this moment. */
  function takeKeys(keys: KeyRecord[]): void {
    set({ mouseKeys: keys });
    get().profile.updateMouseKeys(get().profileIndex, keys);
  }

  /** Removes every fire-key macro (bindings updated everywhere) and the fire-key settings. */
  function dropFireKeyMacros(): boolean {
    const { changed } = removeFireKeyMacros(get().macro.macroList, fireKeyText(), (i) => get().macro.removeMacro(i));
    for (const key of FIRE_KEY_SETTINGS) removeKey(key);
    return changed;
  }

  async function resetSingleKey(device: MouseDeviceLike | undefined, position: number): Promise<void> {
    const defaults = await defaultsOf(device, 'resetSingleKey');
    const current = get().mouseKeys[position];
    const def = defaults.keys[position];
    if (!device || !current || !def) throw new Error(`resetSingleKey: no button at ${position}`);
    const reset: KeyRecord = { ...current, keyName: def.keyName, type: def.type, code1: def.code1, code2: def.code2, code3: def.code3 };
    takeKeys(get().mouseKeys.map((k, i) => (i === position ? reset : k)));
    const bound = current.type === KeyType.Macro ? get().macro.macroList[current.code1] : undefined;
    if (bound && isFireKeyMacro(bound, fireKeyText())) {
      const { macroList, mouseKeys } = get().macro.removeMacro(current.code1);
      await device.setMacro(macroList);
      await device.setMouseKeys(mouseKeys);
      return;
    }
    await device.setMouseKeys(get().mouseKeys);
  }

  async function resetAllMouseKeys(device: MouseDeviceLike | undefined): Promise<void> {
    const defaults = await defaultsOf(device, 'resetAllMouseKeys');
    if (!device) return;
    const changed = dropFireKeyMacros();
    console.log('resetAllMouseKeys', defaults.keys);
    takeKeys(defaults.keys.map((k) => ({ ...k })));
    await device.resetAllMouseKeys();
    if (changed) await device.setMacro(get().macro.macroList);
  }

  async function restoreFactorySettings(device: MouseDeviceLike | undefined): Promise<void> {
    const defaults = await defaultsOf(device, 'restoreFactorySettings');
    if (!device) return;
    const changed = dropFireKeyMacros();
    console.log('config', defaults.config);
    loadDescriptorIntoState(set, defaults);
    const config = factoryConfig(defaults.config);
    set({ dpiSyncData: true, mouseConfigInfo: config });
    get().profile.updateMouseConfig(get().profileIndex, config);
    await device.setMouseConfigData(config);
    await device.setLightMode(config.lighting_effect);
    takeKeys(defaults.keys.map((k) => ({ ...k })));
    await device.resetAllMouseKeys();
    if (changed) await device.setMacro(get().macro.macroList);
  }

  async function loadCustomProfile(profile: Profile): Promise<void> {
    // A stored profile is only known to be an object: parts that are not a six-key table or a
    // configuration block are not taken, so neither the screens nor the mouse get them.
    const keys = Array.isArray(profile.mouseKeys) && profile.mouseKeys.length >= 6 ? profile.mouseKeys : undefined;
    const config = isPlainObject(profile.defaultConfig) ? profile.defaultConfig : undefined;
    if (!keys || !config) console.warn('loadCustomProfile: profile lacks its keys or configuration', profile.name);
    set({ ...(config && { mouseConfigInfo: config }), ...(keys && { mouseKeys: keys }), dpiSyncData: true });
    const device = get().connectedMouse;
    if (!device) return;
    const logFailure = (error: unknown) => console.error('loadCustomProfile write failed:', error);
    // Queued in this order; the command channel sends them one after another.
    if (keys) device.setMouseKeys(keys).catch(logFailure);
    if (config) {
      device.setMouseConfigData(config).catch(logFailure);
      device.setLightMode(config.lighting_effect).catch(logFailure);
    }
  }

  return { resetSingleKey, resetAllMouseKeys, restoreFactorySettings, loadCustomProfile };
}
