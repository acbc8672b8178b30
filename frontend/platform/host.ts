// Which shell the front end runs in, where its files are, and small page helpers.
// Every function looks at the window afresh on each call; the module keeps no state.
import type { CSSProperties } from 'react';
import { DEVICE_ID } from './deviceId';

export { DEVICE_ID };

/** The pages fill the window; layouts drop their minimum widths and scrolling. */
export const FILL_WINDOW = true;

/** Style of the full-height boxes (page root, tab view, key settings page). */
export const fillWindowStyle: CSSProperties = { height: '100%', minHeight: 0 };

/** Marks of the other desktop shell, whose page talks to its process over messages. */
export const IPC_SHELL_BRIDGE = '__IPC_SHELL__';
export const IPC_SHELL_VERSION_KEY = 'ipc-shell';
export const IPC_SHELL_UA_TOKEN = 'ipcshell';

export type Platform = 'mac' | 'windows' | 'other' | 'unknown';

type AnyWindow = Record<string, unknown>;

function win(): AnyWindow | undefined {
  return typeof window === 'undefined' ? undefined : (window as unknown as AnyWindow);
}

function userAgent(): string {
  return typeof navigator === 'undefined' ? '' : String(navigator.userAgent ?? '');
}

/** True inside this program's own host, which injects `__APP_HOST__` into every page. */
export function isWebViewShell(): boolean {
  const w = win();
  return !!w && w.__APP_HOST__ != null;
}

/** True when any one of the IPC shell's four signs is present. */
export function isIpcShell(): boolean {
  const w = win();
  if (!w) return false;
  if (w[IPC_SHELL_BRIDGE] != null) return true;
  if (typeof w.require === 'function') return true;
  const versions = (w.process as { versions?: Record<string, unknown> } | undefined)?.versions;
  if (versions && typeof versions === 'object' && versions[IPC_SHELL_VERSION_KEY] != null) return true;
  return userAgent().toLowerCase().includes(IPC_SHELL_UA_TOKEN);
}

/**
 * The content-delivery base of a plain-browser build, from the build setting VITE_ASSET_BASE.
 * Its default is the empty text: paths then resolve against the page's own origin, so a
 * self-hosted build finds its files. A non-empty setting always ends with "/".
 */
export function contentDeliveryBase(raw: unknown = import.meta.env.VITE_ASSET_BASE): string {
  const base = typeof raw === 'string' ? raw.trim() : '';
  if (!base) return '';
  return base.endsWith('/') ? base : `${base}/`;
}

/** "./" in the IPC shell (tested first), "" in this host, the content-delivery base otherwise. */
export function getAssetBase(): string {
  if (isIpcShell()) return './';
  if (isWebViewShell()) return '';
  return contentDeliveryBase();
}

/** Every device is shown under the product name, whatever it is given. */
export function getProductName(_deviceName?: unknown, _extra?: unknown): string {
  return 'VORNAX08';
}

/**
 * The product picture of `DEVICE_ID`: the asset base followed by "/products/mouse.png".
 * A result beginning with "//" would be a protocol-relative address naming another host
 * ("//products/..."), so one leading slash is dropped in that case.
 */
export function getProductImage(deviceId: string, _colour?: string): string | undefined {
  if (deviceId !== DEVICE_ID) return undefined;
  const path = `${getAssetBase()}/products/mouse.png`;
  return path.startsWith('//') ? path.slice(1) : path;
}

/** A query parameter of the page address, decoded once more; null when absent or empty. */
export function getQueryParam(name: string, search?: string): string | null {
  const query = search ?? (typeof location === 'undefined' ? '' : location.search);
  const value = new URLSearchParams(query).get(name);
  if (!value) return null;
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

/** For a page loaded from a "file:" address: "index.html" in the page's folder; else null. */
export function getStartPageUrl(href?: string): string | null {
  const address = href ?? (typeof location === 'undefined' ? '' : location.href);
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.protocol !== 'file:') return null;
  const folder = url.pathname.slice(0, url.pathname.lastIndexOf('/') + 1);
  return `file://${url.host}${folder}index.html`;
}

/** The operating system, from the user-agent and platform texts. */
export function detectPlatform(): Platform {
  if (typeof navigator === 'undefined' || navigator == null) return 'unknown';
  const ua = userAgent().toLowerCase();
  const platform = String(navigator.platform ?? '').toLowerCase();
  if (/mac|iphone|ipad|ipod/.test(ua) || platform.includes('mac')) return 'mac';
  if (ua.includes('windows') || platform.includes('win')) return 'windows';
  return 'other';
}

export function isMac(): boolean {
  return detectPlatform() === 'mac';
}

export function isWindows(): boolean {
  return detectPlatform() === 'windows';
}
