import { describe, expect, it } from 'vitest';
import { ConnectModes } from '../device/types';
import { batteryBarWidth } from './BatteryIcon';
import { batteryColor, batteryLevelBucket, modeIconFor } from './batteryLevels';

describe('batteryLevelBucket', () => {
  it.each([
    [0, 10], [14, 10], [15, 20], [24, 20], [25, 30], [44, 40], [45, 50], [64, 60],
    [65, 70], [84, 80], [85, 90], [98, 90], [99, 100], [100, 100],
    [-1, 10], [101, 10], [150, 10], [14.5, 10], [50.5, 10], [Number.NaN, 10],
  ])('%d%% shows %d%%', (percent, shown) => {
    expect(batteryLevelBucket(percent)).toBe(shown);
  });
});

describe('batteryColor', () => {
  it.each([
    [0, ConnectModes.Receiver, '#EA5E56'],
    [20, ConnectModes.Wired, '#EA5E56'],
    [21, ConnectModes.Wired, '#32AA70'],
    [150, ConnectModes.Wired, '#32AA70'],
    [21, ConnectModes.Bluetooth, '#ffffff'],
    [150, 'USB', '#ffffff'],
  ])('%d%% in mode %s is %s', (value, mode, colour) => {
    expect(batteryColor(value, mode)).toBe(colour);
  });
});

describe('connection mode icons', () => {
  it.each([
    [ConnectModes.Wired, 'svgs/mode_usb.svg', 'wired', 'wiredConnect'],
    [ConnectModes.Receiver, 'svgs/mode_dongle.svg', '2.4G', '2.4GConnect'],
    [ConnectModes.Bluetooth, 'svgs/mode_bluetooth.svg', 'bluetooth', 'bluetoothConnect'],
    ['USB', 'svgs/mode_dongle.svg', 'connection', '2.4GConnect'],
    ['toString', 'svgs/mode_dongle.svg', 'connection', '2.4GConnect'],
  ])('%s', (mode, image, alt, labelKey) => {
    expect(modeIconFor(mode)).toEqual({ image, alt, labelKey });
  });
});

describe('battery bar width', () => {
  it.each([[0, 0], [50, 7.5], [100, 15], [150, 15], [-5, 0]])('%d%% is %d units', (value, width) => {
    expect(batteryBarWidth(value)).toBe(width);
  });
});
