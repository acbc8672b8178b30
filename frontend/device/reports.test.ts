import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DeviceMonitor } from './device-monitor';
import { FakeDevice, FakeHid, reply } from './fake-device.testkit';
import { setHidBackend } from './hid-registry';
import { decodeVersionText, dispatchReport } from './reports';
import type { ReportListener, ReportListenerName } from './types';

/** Listeners that record (name#n, record) when called. */
function recorder(...names: ReportListenerName[]) {
  const calls: [string, unknown][] = [];
  const listeners = names.map((name, i) => ({ name, fb: (r: unknown) => calls.push([`${name}#${i}`, r]) }) as ReportListener);
  return { calls, listeners };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('report dispatcher', () => {
  it.each([
    ['status', reply(0xfa, { 8: 0, 9: 2, 10: 4 }), ['statu', 'statu'], [['statu#0', { dpi: 1, reportRate: 3 }]]],
    ['status marked 0xD0', reply(0xfa, { 8: 0xd0, 9: 2, 10: 4 }), ['statu'], []],
    ['battery', reply(0x30, { 8: 64, 9: 1 }), ['battery', 'battery'], [['battery#0', { battery: 64, charge_flag: 1 }]]],
    ['version to every version listener', reply(0x03, { 23: 0x31, 24: 0x78, 25: 0x33 }), ['version', 'statu', 'version_temp'],
      [['version#0', { version: '1.0.3' }], ['version_temp#2', { version: '1.0.3' }]]],
    ['dongle version from byte 2', [0xaa, 0x04, 0x41, 0x00, 0x42], ['dongle_version_temp', 'dongle_version'],
      [['dongle_version_temp#0', { dongleVersion: 'A\0B' }], ['dongle_version#1', { dongleVersion: 'A\0B' }]]],
    ['online status', reply(0xed, { 8: 2 }), ['mouse_status'], [['mouse_status#0', { mouse_status: 2 }]]],
    ['match', [0x13, 0xe2], ['match', 'match'], [['match#0', {}]]],
    ['an unknown report', [0xaa, 0x99, 1, 2], ['statu', 'battery', 'version', 'match'], []],
    ['a short status report, with no field rather than NaN', [0xaa, 0xfa, 0, 0, 0, 0, 0, 0, 0, 3], ['statu'], [['statu#0', { dpi: 2 }]]],
    ['a short battery report', [0xaa, 0x30], ['battery'], [['battery#0', {}]]],
  ] as const)('%s', (_name, bytes, names, expected) => {
    const { calls, listeners } = recorder(...names);
    dispatchReport(bytes, listeners);
    expect(calls).toEqual(expected);
  });

  it('walks the list as it stood on arrival, even when a listener replaces it', () => {
    const calls: string[] = [];
    let list: ReportListener[] = [];
    list = [
      { name: 'version_temp', fb: () => { calls.push('temp'); list = list.filter((l) => l.name !== 'version_temp'); } },
      { name: 'version', fb: () => calls.push('persistent') },
    ];
    dispatchReport(reply(0x03), list);
    expect(calls).toEqual(['temp', 'persistent']);
    expect(list.map((l) => l.name)).toEqual(['version']);
  });

  it('keeps calling the other listeners when one throws', () => {
    const seen: string[] = [];
    dispatchReport(reply(0x03, { 23: 0x32 }), [
      { name: 'version', fb: () => { throw new Error('boom'); } },
      { name: 'version_temp', fb: (r) => seen.push(r.version) },
    ]);
    expect(seen).toEqual(['2.0.0']);
    expect(console.error).toHaveBeenCalled();
  });

  it.each([
    [[0x31, 0x32, 0x33], '1.2.3'],
    [[0x39, 0x2f, 0x3a], '9.0.0'],
    [[], '0.0.0'],
  ])('version bytes %j read %s', (digits, text) => {
    const bytes = new Array(23).fill(0).concat(digits);
    expect(decodeVersionText(bytes)).toBe(text);
  });
});

describe('DeviceMonitor', () => {
  let hid: FakeHid;
  beforeEach(() => {
    hid = new FakeHid();
    setHidBackend(hid);
  });
  afterEach(() => {
    DeviceMonitor.stopMonitoring();
    setHidBackend(undefined);
  });

  it('passes each event once however often monitoring starts, and none while stopped', () => {
    const removed: unknown[] = [];
    const connected: unknown[] = [];
    const onRemove = (d: unknown) => removed.push(d);
    const onConnect = (d: unknown) => connected.push(d);
    DeviceMonitor.on('remove', onRemove);
    DeviceMonitor.on('connect', onConnect);
    const device = new FakeDevice();
    DeviceMonitor.startMonitoring();
    DeviceMonitor.startMonitoring();
    DeviceMonitor.startMonitoring();
    hid.fire('disconnect', device);
    hid.fire('connect', device);
    expect([removed, connected]).toEqual([[device], [device]]);
    DeviceMonitor.stopMonitoring();
    hid.fire('disconnect', device);
    expect(removed).toHaveLength(1);
    DeviceMonitor.startMonitoring();
    hid.fire('disconnect', device);
    expect(removed).toHaveLength(2);
    DeviceMonitor.off('remove', onRemove);
    DeviceMonitor.off('connect', onConnect);
    hid.fire('disconnect', device);
    expect(removed).toHaveLength(2);
  });
});
