// The settings store: a small key-value store shared with the desktop shells. In the IPC
// shell it goes through that shell's message object; everywhere else it lives in local
// storage under "store_" + key as JSON text.
import { readText, writeText } from './storage';

export type SettingsWatcher = (newValue: unknown, oldValue: unknown, key: string) => void;

export interface SettingsStore {
  get(key: string): unknown;
  set(key: string, value: unknown): void;
  /** subscribes to changes made elsewhere; gives a function that ends the subscription */
  watch(callback: SettingsWatcher): () => void;
}

/** The IPC shell's page-side message object, as its module loader gives it. */
export interface IpcMessenger {
  sendSync(channel: string, ...args: unknown[]): unknown;
  send(channel: string, ...args: unknown[]): void;
  on(channel: string, listener: (event: unknown, ...args: unknown[]) => void): void;
  removeListener?(channel: string, listener: (event: unknown, ...args: unknown[]) => void): void;
}

/** Module that the IPC shell's loader gives the message object under. */
export const IPC_SHELL_MODULE = 'ipc-shell';
export const SETTINGS_KEY_PREFIX = 'store_';

export function createLocalSettingsStore(): SettingsStore {
  return {
    get(key) {
      const raw = readText(SETTINGS_KEY_PREFIX + key);
      if (raw === null || raw === '') return undefined;
      try {
        return JSON.parse(raw);
      } catch {
        return raw;
      }
    },
    set(key, value) {
      let text: string | undefined;
      try {
        text = JSON.stringify(value);
      } catch {
        text = undefined;
      }
      writeText(SETTINGS_KEY_PREFIX + key, text ?? String(value));
    },
    watch() {
      return () => {};
    },
  };
}

export function createIpcSettingsStore(messenger: IpcMessenger): SettingsStore {
  return {
    get: (key) => messenger.sendSync('store-get', key),
    set: (key, value) => messenger.send('store-set', key, value),
    watch(callback) {
      const listener = (_event: unknown, key: unknown, newValue: unknown, oldValue: unknown) => {
        callback(newValue, oldValue, String(key));
      };
      messenger.on('store-changed', listener as (event: unknown, ...args: unknown[]) => void);
      return () => messenger.removeListener?.('store-changed', listener as (event: unknown, ...args: unknown[]) => void);
    },
  };
}

type LoaderWindow = { require?: (name: string) => unknown };

/** The IPC shell's message object; throws when the page cannot reach it. */
export function getIpcMessenger(): IpcMessenger {
  const loader = (window as unknown as LoaderWindow).require;
  if (typeof loader !== 'function') throw new Error('no module loader');
  const messenger = loader(IPC_SHELL_MODULE) as IpcMessenger | undefined;
  if (!messenger || typeof messenger.sendSync !== 'function' || typeof messenger.send !== 'function') {
    throw new Error('IPC message object unavailable');
  }
  return messenger;
}

let settingsStore: SettingsStore | undefined;

/**
 * The one settings store of the page, made on first use: the IPC form when the page has a
 * module loader, else the local form. A failed IPC attempt is logged and tried again next time.
 */
export function getSettingsStore(): SettingsStore | undefined {
  if (settingsStore) return settingsStore;
  const hasLoader = typeof window !== 'undefined' && typeof (window as unknown as LoaderWindow).require === 'function';
  if (!hasLoader) return (settingsStore = createLocalSettingsStore());
  try {
    return (settingsStore = createIpcSettingsStore(getIpcMessenger()));
  } catch (error) {
    console.error('初始化 Store 失败:', error);
    return undefined;
  }
}

/** Forgets the page's store (tests start each case afresh). */
export function resetSettingsStore(): void {
  settingsStore = undefined;
}
