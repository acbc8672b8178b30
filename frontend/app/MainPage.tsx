// The router of the page: the home page, or the device page once the device named by the
// address's "productName" is connected. It connects the named device, follows history
// navigation and reloads the start page when a device is unplugged. The device page is a file
// of its own, fetched once the home page is idle and awaited before a connect starts.
import { Suspense, useEffect, useMemo, useReducer, useRef } from 'react';
import { DeviceMonitor, deviceFilters } from '../device';
import { useMouseContext, useMouseStore, type MouseStore } from '../state';
import { getQueryParam, getStartPageUrl, isIpcShell } from '../platform';
import { ConnectGuardContext, createConnectGuard } from './connectGuard';
import { HomePage } from './HomePage';
import { ScreenBoundary } from './ScreenBoundary';
import { LazyDevicePage, preloadDevicePage } from './devicePage.lazy';

function useStoreOfPage(): MouseStore {
  const store = useMouseStore();
  if (!store) throw new Error('MainPage is rendered outside MouseContextProvider');
  return store;
}

/** Where an unplug takes the window: the start page without a query. */
export function startPageAddress(): string {
  if (isIpcShell()) return getStartPageUrl() ?? `${window.location.origin}/`;
  return window.location.origin;
}

/** Takes the device name from the address when it differs from the state's. */
function useDeviceNameFromAddress() {
  const deviceName = useMouseContext((s) => s.deviceName);
  const setDeviceName = useMouseContext((s) => s.setDeviceName);
  const search = typeof window === 'undefined' ? '' : window.location.search;
  useEffect(() => {
    const fromAddress = getQueryParam('productName');
    if (fromAddress && fromAddress !== deviceName) setDeviceName(fromAddress);
  }, [search, deviceName, setDeviceName]);
}

/** Leaves the device page when history navigation reaches an address without the parameter. */
function usePopState() {
  const store = useStoreOfPage();
  useEffect(() => {
    const onPopState = () => {
      console.log('handlePopState');
      if (getQueryParam('productName')) return;
      const s = store.getState();
      s.disconnectMouse();
      s.setDeviceName('');
      s.setCurrentTab('');
    };
    window.addEventListener('popstate', onPopState);
    return () => window.removeEventListener('popstate', onPopState);
  }, [store]);
}

/** Any permitted device unplugged: forget the device and load the start page afresh. */
function useUnplugReload() {
  const store = useStoreOfPage();
  useEffect(() => {
    const handleUSBRemove = () => {
      store.getState().disconnectMouse();
      window.location.href = startPageAddress();
    };
    const handleUSBConnect = () => console.log('handleUSBConnect', false);
    DeviceMonitor.on('remove', handleUSBRemove);
    DeviceMonitor.on('connect', handleUSBConnect);
    DeviceMonitor.startMonitoring();
    return () => {
      DeviceMonitor.off('remove', handleUSBRemove);
      DeviceMonitor.off('connect', handleUSBConnect);
      DeviceMonitor.stopMonitoring();
    };
  }, [store]);
  // The home page stops monitoring when it unmounts; renewing it on every render keeps the
  // unplug noticed on the device page, in the same update.
  useEffect(() => {
    DeviceMonitor.startMonitoring();
  });
}

export function MainPage() {
  const store = useStoreOfPage();
  const deviceStatus = useMouseContext((s) => s.deviceStatus);
  const deviceName = useMouseContext((s) => s.deviceName);
  const currentTab = useMouseContext((s) => s.currentTab);
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  // The attempt mark lives in the guard (a ref-like value): clearing it renders nothing.
  const guardRef = useRef<ReturnType<typeof createConnectGuard> | null>(null);
  guardRef.current ??= createConnectGuard();
  const guard = guardRef.current;
  guard.onNudge = rerender;

  useDeviceNameFromAddress();
  usePopState();
  useUnplugReload();

  // Auto-connect: a render that finds a device named and none connected marks an attempt at
  // once, so the home page's scans of this same commit skip; the effect then starts it. Only
  // the attempt's own end clears the mark, and that end renders nothing here.
  const nameToConnect = deviceName || getQueryParam('productName') || '';
  if (nameToConnect && !deviceStatus && !guard.connecting) guard.mark();
  const started = useRef(false);
  useEffect(() => {
    if (!guard.connecting || started.current) return;
    if (!nameToConnect || deviceStatus) {
      guard.end();
      return;
    }
    started.current = true;
    // The device page's files first (fetched ahead once the home page was idle, so normally at
    // hand already): the page then shows in the very render in which the connect makes it due,
    // as part of the connect, instead of arriving after the connect has moved on.
    void preloadDevicePage()
      .catch((error: unknown) => console.error('device page not loaded', error))
      .then(() => store.getState().connectMouse([...deviceFilters], nameToConnect))
      .catch((error: unknown) => console.error('connect failed', error))
      .finally(() => {
        started.current = false;
        guard.end();
      });
  });

  const showDevice = !!currentTab && !!deviceName && deviceStatus;
  // The connect starts once the device page's files are loaded, so nothing suspends here; the
  // fallback only matters if that fetch failed, and then shows a blank window, no loading text.
  const content = useMemo(
    () => (
      <ScreenBoundary key={showDevice ? 'device' : 'home'} name={showDevice ? 'device page' : 'home page'}>
        {showDevice ? <Suspense fallback={null}><LazyDevicePage /></Suspense> : <HomePage />}
      </ScreenBoundary>
    ),
    [showDevice],
  );
  return <ConnectGuardContext.Provider value={guard}>{content}</ConnectGuardContext.Provider>;
}
