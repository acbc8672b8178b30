// The page-side view of this program's host bridge, injected as `window.__APP_HOST__`
// (and its invoke channel `window.__APP_HOST_INTERNALS__`).

export interface SaveDialogOptions {
  defaultPath: string;
  filters: { name: string; extensions: string[] }[];
}

export interface AppHostBridge {
  core?: { invoke?(cmd: string, args?: Record<string, unknown>): Promise<unknown> };
  dialog?: { save?(options: SaveDialogOptions): Promise<string | null | undefined> };
  fs?: {
    writeTextFile?(path: string, text: string): Promise<unknown>;
    writeFile?(args: { path: string; contents: Uint8Array }): Promise<unknown>;
  };
}

export interface AppHostInternals {
  invoke?(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

type HostWindow = { __APP_HOST__?: AppHostBridge; __APP_HOST_INTERNALS__?: AppHostInternals };

export function appHost(): AppHostBridge | undefined {
  return typeof window === 'undefined' ? undefined : (window as unknown as HostWindow).__APP_HOST__ ?? undefined;
}

/** Invokes a host command through the invoke channel; rejects when there is none. */
export function invokeHost(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  const w = typeof window === 'undefined' ? undefined : (window as unknown as HostWindow);
  const internals = w?.__APP_HOST_INTERNALS__;
  const core = w?.__APP_HOST__?.core;
  try {
    if (typeof internals?.invoke === 'function') return Promise.resolve(internals.invoke(cmd, args));
    if (typeof core?.invoke === 'function') return Promise.resolve(core.invoke(cmd, args));
  } catch (error) {
    return Promise.reject(error);
  }
  return Promise.reject(new Error('host bridge missing'));
}

/** Tells the host the current language; a failure is only a warning. */
export function updateTrayLanguage(lang: string): void {
  invokeHost('update_tray_language', { lang }).catch((error: unknown) => {
    console.warn('update_tray_language failed:', error);
  });
}
