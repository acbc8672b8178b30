// The device page and its four tab panels, each a file of its own, kept out of the start
// page's script: the home page shows none of them.
import { lazyPart } from './lazyPart';

export const LazyDevicePage = lazyPart(() => import('./DevicePage').then((m) => m.DevicePage));

export const LazyKeySettingsPage = lazyPart(() => import('../keys/KeySettingsPage').then((m) => m.KeySettingsPage));
export const LazyDpiPage = lazyPart(() => import('../settings/DpiPage').then((m) => m.DpiPage));
export const LazyPerformancePanel = lazyPart(() => import('../settings/PerformancePanel').then((m) => m.PerformancePanel));
export const LazySystemSettingsPage = lazyPart(() =>
  import('../settings/SystemSettingsPage').then((m) => m.SystemSettingsPage),
);

/** Fetches the device page and every panel; settles when all are loaded. */
export function preloadDevicePage(): Promise<unknown> {
  return Promise.all(
    [LazyDevicePage, LazyKeySettingsPage, LazyDpiPage, LazyPerformancePanel, LazySystemSettingsPage].map((part) => part.preload()),
  );
}
