// The home page: the chosen animated background, the header with its menus, the add-device
// button, the number of devices found and one card per usable mouse.
import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { Button, Loader } from '@mantine/core';
import { BackgroundScene } from '../backgrounds/BackgroundScene';
import { DeviceApi, DeviceMonitor, getHidBackend, HidRegistry, MouseDevice, type HidDeviceRecord } from '../device';
import { useAppTranslation, useMouseContext } from '../state';
import { getProductImage, isIpcShell, isWebViewShell } from '../platform';
import { useConnectGuard } from './connectGuard';
import {
  cardColorsFor,
  DEFAULT_BACKGROUND,
  readHomeBackground,
  storeHomeBackground,
  type BackgroundOption,
  type HomeBackground,
} from './homeBackgrounds';
import { cardAddress, HOME_CHOOSER_FILTER, scanDevices, type HomeDeviceEntry, type ScanLink } from './homeDevices';
import { preloadDevicePage } from './devicePage.lazy';
import { HomeHeader } from './HomeHeader';
import { PlusSquareIcon } from './icons';
import { whenIdle } from './lazyPart';

const RESCAN_DELAY_MS = 300;
const UNPLUG_RELOAD_MS = 300;

/** The real device link: the registry's permitted list and one protocol object per device. */
const deviceLink: ScanLink = {
  listDevices: (filters) => HidRegistry.devices(false, filters),
  async probe(record: HidDeviceRecord) {
    const mouse = new MouseDevice(new DeviceApi(record.address));
    const [connectMode, online] = await Promise.all([mouse.getConnectMode(), mouse.getDeviceOnline()]);
    return { connectMode, online: typeof online === 'number' ? online : undefined };
  },
};

/** Reloads the page at once on a plug and 300 ms after an unplug, while the home page is shown. */
function useReloadOnHotPlug() {
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onPlug = () => window.location.reload();
    const onUnplug = () => {
      timer ??= setTimeout(() => window.location.reload(), UNPLUG_RELOAD_MS);
    };
    const hid = getHidBackend();
    hid?.addEventListener('connect', onPlug);
    hid?.addEventListener('disconnect', onUnplug);
    DeviceMonitor.on('connect', onPlug);
    DeviceMonitor.on('remove', onUnplug);
    DeviceMonitor.startMonitoring();
    return () => {
      hid?.removeEventListener?.('connect', onPlug);
      hid?.removeEventListener?.('disconnect', onUnplug);
      DeviceMonitor.off('connect', onPlug);
      DeviceMonitor.off('remove', onUnplug);
      DeviceMonitor.stopMonitoring();
      if (timer) clearTimeout(timer);
    };
  }, []);
}

/** The scanned list with the busy flag, rescanning when the connection state changes. */
function useDeviceList() {
  const deviceStatus = useMouseContext((s) => s.deviceStatus);
  const mouseStatus = useMouseContext((s) => s.mouseStatus);
  const guard = useConnectGuard();
  const [devices, setDevices] = useState<HomeDeviceEntry[]>([]);
  const [busy, setBusy] = useState(false);
  const [scanCount, setScanCount] = useState(0);
  const rescanTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const alive = useRef(true);

  const scheduleRescan = useCallback(() => {
    clearTimeout(rescanTimer.current);
    rescanTimer.current = setTimeout(() => setScanCount((n) => n + 1), RESCAN_DELAY_MS);
  }, []);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      clearTimeout(rescanTimer.current);
    };
  }, []);

  // A connect under way owns the device's reports: skip the scan and scan again once it ends.
  useEffect(() => guard.subscribe((connecting) => {
    if (!connecting) setScanCount((n) => n + 1);
  }), [guard]);

  useEffect(() => {
    if (guard.connecting) return;
    setBusy(true);
    void scanDevices(deviceLink).then((list) => {
      if (!alive.current) return;
      setDevices(list);
      setBusy(false);
    });
  }, [scanCount, guard]);

  useEffect(() => scheduleRescan(), [deviceStatus, mouseStatus, scheduleRescan]);

  const requestNewDevice = useCallback(async () => {
    setBusy(true);
    try {
      const granted = await HidRegistry.requestDevice(HOME_CHOOSER_FILTER);
      if (granted) setScanCount((n) => n + 1);
    } catch (error) {
      console.error('设备授权失败:', error);
    } finally {
      if (alive.current) setBusy(false);
    }
  }, []);

  return { devices, busy, requestNewDevice };
}

function DeviceCard({ entry, onSelect }: { entry: HomeDeviceEntry; onSelect: (name: string) => void }) {
  const mouseColor = useMouseContext((s) => s.mouseColor);
  return (
    <button
      type="button"
      className="product-card pointer-events-auto flex w-60 flex-col items-center gap-4 rounded-2xl border-0"
      onClick={() => onSelect(entry.productName)}
      data-testid="device-card"
      data-address={entry.address}
    >
      <span className="w-full truncate text-center text-xl">{entry.productName}</span>
      <img src={getProductImage(entry.deviceId, mouseColor)} alt="Product image" style={{ width: 160 }} draggable={false} />
    </button>
  );
}

export function HomePage() {
  const { t } = useAppTranslation('');
  const setDeviceName = useMouseContext((s) => s.setDeviceName);
  const setCurrentTab = useMouseContext((s) => s.setCurrentTab);
  const guard = useConnectGuard();
  const [background, setBackground] = useState<HomeBackground>(DEFAULT_BACKGROUND);
  const { devices, busy, requestNewDevice } = useDeviceList();
  useReloadOnHotPlug();

  // The first render uses the default; the stored choice follows once mounted.
  useEffect(() => setBackground(readHomeBackground()), []);

  // Once the home page has settled, fetch the device page ahead so that opening it (and each of
  // its tabs) shows at once.
  useEffect(() => whenIdle(() => void preloadDevicePage().catch(() => {})), []);

  const setHomeBackground = (name: HomeBackground) => {
    setBackground(name);
    storeHomeBackground(name);
  };

  const selectDeviceCard = (name: string) => {
    if (!name) return;
    setDeviceName(name);
    setCurrentTab('home');
    window.history.replaceState(window.history.state, '', cardAddress(name));
    guard.nudge();
  };

  const colors = cardColorsFor(background);
  const rootStyle = { '--card-bg-color': colors.bgColor, '--card-shimmer-color': colors.shimmerColor } as CSSProperties;
  const currentBg: BackgroundOption = { name: background, label: t(`bg_${background}`) };
  const plainBrowser = !isWebViewShell() && !isIpcShell();

  return (
    <div className="home-page relative flex min-h-screen select-none flex-col" style={rootStyle} data-testid="home-page">
      <BackgroundScene name={background} />
      <HomeHeader currentBg={currentBg} onBgChange={(o) => setHomeBackground(o.name)} />
      <div className="relative z-10 flex flex-1 flex-col items-center gap-4 pointer-events-none">
        {!isIpcShell() && (
          <Button
            className="primary-btn pointer-events-auto"
            radius={8}
            size="md"
            leftSection={busy ? <Loader size={16} color="white" /> : <PlusSquareIcon />}
            disabled={busy}
            onClick={() => void requestNewDevice()}
            data-testid="add-device"
          >
            {busy ? t('operationing') : t('addDevice')}
          </Button>
        )}
        <p className="m-0 text-sm text-white" data-testid="device-count">
          {busy ? t('loading') : t('findDevice', { count: devices.length })}
        </p>
        <div className="flex min-h-[500px] w-full flex-wrap content-start justify-center">
          {devices.map((entry) => (
            <DeviceCard key={entry.address} entry={entry} onSelect={selectDeviceCard} />
          ))}
        </div>
        {plainBrowser && (
          <p className="m-0 pb-6 text-sm text-white/70" data-testid="browser-tip">
            {t('13_tip')}
          </p>
        )}
      </div>
    </div>
  );
}
