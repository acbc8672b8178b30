// The compiled-in description of the one supported mouse and the chain from its
// model key to it. The descriptor is deep-frozen, and loadDefaultConfig hands
// out copies, so no screen can alter the factory defaults.
import r5Descriptor from './mouse_info_r5.json';
import { DEVICE_ID } from '../platform/deviceId';
import type { DescriptorDefaults, DescriptorEntry, DeviceDescriptor } from './types';

export { DEVICE_ID };

/** Device id -> descriptor entry id. */
export const DESCRIPTOR_IDS: Readonly<Record<string, string>> = Object.freeze({ [DEVICE_ID]: 'USB MOUSE' });

export const DESCRIPTOR_REGISTRY: readonly DescriptorEntry[] = Object.freeze([
  Object.freeze({ id: 'USB MOUSE', displayName: 'USB MOUSE', configFile: 'mouse_info_r5' }),
]);

function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const child of Object.values(value as Record<string, unknown>)) deepFreeze(child);
  }
  return value;
}

/** The descriptor, available at once from start-up. Read-only: build new records from it, never write into it. */
export const defaultDescriptor: DeviceDescriptor = deepFreeze(r5Descriptor as DeviceDescriptor);

/** The descriptor files compiled into the front end, by relative name. */
const DESCRIPTOR_FILES: Readonly<Record<string, DeviceDescriptor | undefined>> = Object.freeze({
  './mouse_info_r5.json': defaultDescriptor,
});

class ModuleNotFoundError extends Error {
  readonly code = 'MODULE_NOT_FOUND';
  constructor(name: string) {
    super(`Cannot find module '${name}'`);
  }
}

/** Loads the descriptor file of an entry. Fails (after a console line) when the file is missing or empty. */
export async function loadDescriptorFile(entry: DescriptorEntry): Promise<DeviceDescriptor> {
  try {
    const name = './' + entry.configFile + '.json';
    if (!Object.prototype.hasOwnProperty.call(DESCRIPTOR_FILES, name)) throw new ModuleNotFoundError(name);
    const file = DESCRIPTOR_FILES[name];
    if (!file) throw new Error('Invalid config file format for ' + entry.displayName);
    return file;
  } catch (error) {
    console.error('Failed to load config for ' + entry.displayName + ':', error);
    throw error;
  }
}

function findEntry(deviceId: string): DescriptorEntry {
  const id = deviceId && Object.prototype.hasOwnProperty.call(DESCRIPTOR_IDS, deviceId) ? DESCRIPTOR_IDS[deviceId] : undefined;
  const entry = id ? DESCRIPTOR_REGISTRY.find((e) => e.id === id) : undefined;
  if (!entry) throw new Error('No device descriptor for ' + JSON.stringify(deviceId));
  return entry;
}

function required<T>(value: T | undefined, field: string): T {
  if (value === undefined || value === null) throw new Error('Descriptor has no ' + field);
  return value;
}

/** The factory parts of a device's descriptor, as fresh copies; undefined (after a console line) when any step fails. */
export async function loadDefaultConfig(deviceId: string): Promise<DescriptorDefaults | undefined> {
  try {
    const descriptor = await loadDescriptorFile(findEntry(deviceId));
    const defaults: DescriptorDefaults = {
      keysLayout: required(descriptor.keysLayout, 'keysLayout'),
      keys: required(descriptor.DefaultProfile?.mouseKeys, 'DefaultProfile.mouseKeys'),
      config: required(descriptor.DefaultProfile?.defaultConfig, 'DefaultProfile.defaultConfig'),
      dpi: required(descriptor.dpi, 'dpi'),
      dpiConfig: required(descriptor.dpiConfig, 'dpiConfig'),
    };
    return structuredClone(defaults);
  } catch (error) {
    console.error('Failed to load mouse config:', error);
    return undefined;
  }
}
