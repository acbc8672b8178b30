// The system settings tab: beside the product picture, the mouse's firmware version with the
// offer of an update (wired mice only) and the factory restore, each with its dialog. The page
// holds one firmware update manager for as long as the device page is shown.
import { useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { Button, Group, Modal, Text, Title } from '@mantine/core';
import { ConnectModes } from '../device/types';
import { FirmwareUpdateDialog, FirmwareUpdateManager, IDLE_PROGRESS, showsSameProgress, type FirmwareProgress } from '../firmware';
import { MousePicture } from '../keys/MousePicture';
import { useAppTranslation, useMouseContext, useMouseStore } from '../state';
import { getAssetBase, getQueryParam } from '../platform';
import { showNotice } from './notices';
import './system-settings.css';

/** The newest firmware the page knows of. */
export const LATEST_FIRMWARE_VERSION = '1.0.0';
/** What the page's state holds until its first update after mounting. */
const INITIAL_LATEST_VERSION = '1.5.0';
const RESULT_NOTICE_MS = 5000;
const RESTORE_NOTICE_MS = 3000;
const PROGRESS_RESET_MS = 3000;

/**
 * The address of the firmware image: the build setting VITE_FIRMWARE_IMAGE when set, else the
 * image under the asset base. A missing image is answered with a page, which the loader refuses.
 */
export function firmwareImagePath(setting: unknown = import.meta.env.VITE_FIRMWARE_IMAGE): string {
  const configured = typeof setting === 'string' ? setting.trim() : '';
  return configured || `${getAssetBase()}firmware/K917_A_3395_OVRENT_W640_260309_V2.2.5(1).bin`;
}

/** 1 when b is newer than a, -1 when older, 0 when equal, part by part as numbers. */
export function compareVersionParts(a: string, b: string): 1 | 0 | -1 {
  const parts = (v: string) => String(v ?? '').split('.').map((p) => Number(p) || 0);
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = pa[i] ?? 0;
    const y = pb[i] ?? 0;
    if (x !== y) return y > x ? 1 : -1;
  }
  return 0;
}

export interface SettingRow {
  key: 'mouseVersion' | 'restoreFactorySetting';
  name: string;
  tips: string;
  btn: string;
  status: 'normal' | 'disable';
  /** the version tip is the update offer */
  offer?: boolean;
}

/** The two rows for a connection mode, a mouse version and the latest version. */
export function buildSettingRows(t: (key: string) => string, connectMode: string, deviceVersion: string, latest: string): SettingRow[] {
  const upToDate = compareVersionParts(deviceVersion, latest) <= 0;
  const wired = connectMode === ConnectModes.Wired;
  const offer = `${t('latestVersion')}：V${latest}，${t('pleaseUpdate')}`;
  return [
    {
      key: 'mouseVersion',
      name: `${t('mouseFirmwareVersion')}${deviceVersion}`,
      tips: upToDate ? t('noNeedUpdate') : offer,
      btn: wired ? t(upToDate ? 'latest' : 'upgradeNow') : t('toBeConnected'),
      status: wired && !upToDate ? 'normal' : 'disable',
      offer: !upToDate,
    },
    {
      key: 'restoreFactorySetting',
      name: t('restoreFactorySetting'),
      tips: t('restoreFactoryTip'),
      btn: t('factoryRecovery'),
      status: 'normal',
    },
  ];
}

function SettingRowView({ row, onClick }: { row: SettingRow; onClick: (row: SettingRow) => void }) {
  const isVersion = row.key === 'mouseVersion';
  const tipStyle: CSSProperties = {
    color: isVersion && row.offer ? '#0066FF' : '#fff',
    opacity: isVersion ? (row.status === 'normal' ? 1 : 0.5) : 0.5,
  };
  return (
    <div className="system-settings-row" data-row={row.key}>
      <div className="system-settings-row-text">
        <div className="system-settings-name" data-part="name">
          {row.name}
        </div>
        <div className="system-settings-tips" style={tipStyle} data-part="tips">
          {row.tips}
        </div>
      </div>
      <Button
        className="system-settings-button"
        classNames={{ label: 'system-settings-button-label' }}
        disabled={row.status === 'disable'}
        onClick={() => onClick(row)}
        data-part="button"
      >
        {row.btn}
      </Button>
    </div>
  );
}

function RestoreDialog({ open, busy, onClose, onConfirm }: { open: boolean; busy: boolean; onClose: () => void; onConfirm: () => void }) {
  const { t } = useAppTranslation();
  return (
    <Modal opened={open} onClose={onClose} centered size={400} padding="lg" radius="md" withCloseButton={false} data-testid="restore-dialog">
      <Title order={3} ta="center" c="white" fw={700} mb="md">
        {t('restoreFactorySetting')}
      </Title>
      <Text c="white" ta="center">
        {t('resetConfirm')}
      </Text>
      <Group justify="center" mt="xl" gap="md">
        <Button variant="outline" color="gray" c="white" onClick={onClose}>
          {t('cancel')}
        </Button>
        <Button color="red" onClick={onConfirm} loading={busy} data-autofocus data-testid="restore-confirm">
          {t('restore')}
        </Button>
      </Group>
    </Modal>
  );
}

/** The ids of the connected mouse's protocol object (-1 when it has none). */
function deviceIds(mouse: object): { vendorId: number; productId: number } {
  const { vendorId, productId } = mouse as { vendorId?: unknown; productId?: unknown };
  return {
    vendorId: typeof vendorId === 'number' ? vendorId : -1,
    productId: typeof productId === 'number' ? productId : -1,
  };
}

/** The page's firmware update: its one manager, the dialog state and the result notices. */
function useFirmwareUpdate() {
  const { t } = useAppTranslation();
  const store = useMouseStore();
  const [manager] = useState(() => new FirmwareUpdateManager());
  const [isUpdating, setIsUpdating] = useState(false);
  const [progress, setProgress] = useState<FirmwareProgress>(IDLE_PROGRESS);
  const resetTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    // A record that shows as the current one does leaves the state as it is: no redraw of the
    // page for each of an update's blocks.
    manager.setProgressCallback((next) => setProgress((shown) => (showsSameProgress(shown, next) ? shown : next)));
    return () => {
      manager.setProgressCallback(null);
      if (resetTimer.current) clearTimeout(resetTimer.current);
    };
  }, [manager]);

  const start = async () => {
    const s = store?.getState();
    const mouse = s?.connectedMouse;
    if (!s || !mouse || !manager) return;
    // The progress reset of an earlier update must not blank this one.
    if (resetTimer.current) clearTimeout(resetTimer.current);
    setIsUpdating(true);
    setProgress({ percent: 0, message: '', status: 'loading' });
    const { vendorId, productId } = deviceIds(mouse);
    const productName = getQueryParam('productName') ?? '';
    const path = firmwareImagePath();
    console.log('firmwarePath_____', vendorId, productId, productName, s.deviceName, path);
    try {
      const ok = await manager.startUpdate(vendorId, productId, productName, path);
      showNotice({
        status: ok ? 'success' : 'error',
        title: t(ok ? 'firmwareUpdateSuccess' : 'firmwareUpdateFail'),
        duration: RESULT_NOTICE_MS,
      });
    } catch (error) {
      console.error(error);
    }
    setIsUpdating(false);
    resetTimer.current = setTimeout(() => setProgress(IDLE_PROGRESS), PROGRESS_RESET_MS);
  };

  const cancel = () => {
    manager.cancel();
    setIsUpdating(false);
  };

  return { isUpdating, progress, start, cancel };
}

export function SystemSettingsPage() {
  const { t, lang } = useAppTranslation();
  const connectMode = useMouseContext((s) => s.connectMode);
  const deviceVersion = useMouseContext((s) => s.deviceVersion);
  const store = useMouseStore();
  const [latest, setLatest] = useState(INITIAL_LATEST_VERSION);
  const [restoreOpen, setRestoreOpen] = useState(false);
  const [restoring, setRestoring] = useState(false);
  const restoreRunning = useRef(false);
  const [updateOpen, setUpdateOpen] = useState(false);
  const firmware = useFirmwareUpdate();

  useEffect(() => setLatest(LATEST_FIRMWARE_VERSION), []);

  const rows = useMemo(() => buildSettingRows(t, connectMode ?? '', deviceVersion ?? '', latest), [t, lang, connectMode, deviceVersion, latest]);

  const onSettingRowClick = (row: SettingRow) => {
    if (row.key === 'mouseVersion') setUpdateOpen(true);
    else setRestoreOpen(true);
  };

  // One restore at a time: a second confirm while one runs does nothing.
  const restoreFactory = async () => {
    const s = store?.getState();
    if (!s || restoreRunning.current) return;
    restoreRunning.current = true;
    setRestoring(true);
    try {
      await s.restoreFactorySettings(s.connectedMouse);
    } catch (error) {
      // Without a device (or its defaults) nothing was restored: say so, and keep the dialog open.
      console.error(error);
      showNotice({ status: 'error', title: t('restoreFactorySetting'), description: t('setFail'), duration: RESTORE_NOTICE_MS });
      return;
    } finally {
      restoreRunning.current = false;
      setRestoring(false);
    }
    showNotice({ status: 'success', title: t('restoreFactorySetting'), description: t('mouseReset'), duration: RESTORE_NOTICE_MS });
    setRestoreOpen(false);
  };

  const closeUpdate = () => {
    setUpdateOpen(false);
    if (firmware.isUpdating) firmware.cancel();
  };

  return (
    <div className="system-settings-page" data-panel="system-settings">
      <MousePicture />
      <div className="transition-btn system-settings-rows">
        {rows.map((row, i) => (
          <div key={row.key} className="system-settings-row-group">
            <SettingRowView row={row} onClick={onSettingRowClick} />
            {i === 0 && rows.length > 1 && (
              <div className="system-settings-upgrade-tip" data-part="upgrade-tip">
                {t('upgradeTip')}
              </div>
            )}
          </div>
        ))}
      </div>
      <RestoreDialog open={restoreOpen} busy={restoring} onClose={() => setRestoreOpen(false)} onConfirm={() => void restoreFactory()} />
      <FirmwareUpdateDialog
        isOpen={updateOpen}
        onClose={closeUpdate}
        onConfirm={() => void firmware.start()}
        isUpdating={firmware.isUpdating}
        updateProgress={firmware.progress}
        title={t('upgrade')}
        description={t('upgradeConfirm')}
        confirmText={t('confirmUpgrade')}
        cancelText={t('cancel')}
      />
    </div>
  );
}
