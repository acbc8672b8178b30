// Pure rules of the battery and connection indicators: the shown level, the colour and the
// icon of each connection mode.
import { ConnectModes } from '../device/types';

export const BATTERY_LOW = '#EA5E56';
export const BATTERY_WIRED = '#32AA70';
export const BATTERY_NORMAL = '#ffffff';

/** Shown level for a percent: bands of ten from 15, 85..98 shows 90, 99..100 shows 100, else 10. */
export function batteryLevelBucket(percent: number): number {
  if (!Number.isInteger(percent) || percent < 0 || percent > 100) return 10;
  if (percent >= 99) return 100;
  if (percent >= 85) return 90;
  if (percent < 15) return 10;
  return Math.floor((percent - 5) / 10) * 10 + 10;
}

/** Red at 20% or less in every mode; above it green on a cable and white otherwise. */
export function batteryColor(value: number, mode: string): string {
  if (value <= 20) return BATTERY_LOW;
  return mode === ConnectModes.Wired ? BATTERY_WIRED : BATTERY_NORMAL;
}

export interface ModeIcon {
  image: string;
  alt: string;
  labelKey: string;
}

export const CONNECTION_MODE_ICONS: Readonly<Record<string, ModeIcon>> = {
  [ConnectModes.Wired]: { image: 'svgs/mode_usb.svg', alt: 'wired', labelKey: 'wiredConnect' },
  [ConnectModes.Receiver]: { image: 'svgs/mode_dongle.svg', alt: '2.4G', labelKey: '2.4GConnect' },
  [ConnectModes.Bluetooth]: { image: 'svgs/mode_bluetooth.svg', alt: 'bluetooth', labelKey: 'bluetoothConnect' },
};

/** For any other mode value, "USB" (no connect yet) included. */
export const DEFAULT_MODE_ICON: ModeIcon = { image: 'svgs/mode_dongle.svg', alt: 'connection', labelKey: '2.4GConnect' };

export function modeIconFor(mode: string): ModeIcon {
  return Object.hasOwn(CONNECTION_MODE_ICONS, mode) ? CONNECTION_MODE_ICONS[mode] : DEFAULT_MODE_ICON;
}
