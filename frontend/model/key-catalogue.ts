// The fixed vocabulary of functions a button can be given, per platform, and the
// three group sets the assignment panel shows.
import { isMac, isWindows } from '../platform';
import type { KeyEntry, KeyGroup, KeyGroupType, TranslateFn } from './types';

/** An entry as the catalogue writes it: codes as "0x.." text, desc and lang optional. */
export interface KeyEntrySource {
  name: string;
  desc?: string;
  lang?: string;
  type: string;
  code1: string;
  code2: string;
  code3: string;
}

export interface KeyGroupSource {
  type: KeyGroupType;
  name: string;
  show: boolean;
  keycodes: readonly KeyEntrySource[];
}

type Extra = { lang?: string; desc?: string };
function k(name: string, type: string, code1: string, code2: string, extra: Extra = {}): KeyEntrySource {
  return Object.freeze({ name, ...extra, type, code1, code2, code3: '0x00' });
}
function g(type: KeyGroupType, name: string, keycodes: KeyEntrySource[]): KeyGroupSource {
  return Object.freeze({ type, name, show: true, keycodes: Object.freeze(keycodes) });
}

const KEYBOARD_DESC: Record<string, string> = {
  '0': '数字 0', '1': '数字 1', Enter: '回车键', Space: '空格键', Backspace: '退格键', Tab: 'Tab 键',
  Esc: 'Esc 键', Delete: '删除键', Up: '向上键', Down: '向下键', Left: '向左键', Right: '向右键',
};
const KEYBOARD_KEYS: [string, number][] = [
  ...Array.from({ length: 26 }, (_, i) => [String.fromCharCode(65 + i), 4 + i] as [string, number]),
  ['0', 0x27], ['1', 0x1e], ['Enter', 0x28], ['Space', 0x2c], ['Backspace', 0x2a], ['Tab', 0x2b], ['Esc', 0x29],
  ['Delete', 0x4c], ['Up', 0x52], ['Down', 0x51], ['Left', 0x50], ['Right', 0x4f],
];
const hex = (n: number) => '0x' + n.toString(16).padStart(2, '0');

const universal: readonly KeyGroupSource[] = Object.freeze([
  g('keyboard', 'keyboard', KEYBOARD_KEYS.map(([name, usage]) =>
    k(name, '0x10', '0x00', hex(usage), KEYBOARD_DESC[name] ? { desc: KEYBOARD_DESC[name] } : {}))),
  g('mouse', 'mouse', [
    k('leftButton', '0x20', '0x01', '0x00', { lang: '102_left' }),
    k('rightButton', '0x20', '0x02', '0x00', { lang: '104_right' }),
    k('middleButton', '0x20', '0x04', '0x00', { lang: '105_middle' }),
    k('forward', '0x20', '0x10', '0x00', { lang: '106_forward' }),
    k('backward', '0x20', '0x08', '0x00', { lang: '107_back' }),
    k('scrollUp', '0x21', '0x38', '0x01', { lang: '108_scrollup' }),
    k('scrollDown', '0x21', '0x38', '0xff', { lang: '109_scrolldown' }),
    k('DPI', '0x21', '0x55', '0x00', { lang: '110_dpi' }),
    k('forbidden', '0x20', '0x00', '0x00', { lang: '123_disable' }),
  ]),
  g('media', 'multimedia', [
    k('playPause', '0x30', '0xcd', '0x00', { lang: '129_play_pause' }),
    k('mute', '0x30', '0xe2', '0x00', { lang: '128_mute' }),
    k('previousTrack', '0x30', '0xb6', '0x00', { lang: '131_prev' }),
    k('nextTrack', '0x30', '0xb5', '0x00', { lang: '132_next' }),
    k('volumeUp', '0x30', '0xe9', '0x00', { lang: '126_add_volume' }),
    k('volumeDown', '0x30', '0xea', '0x00', { lang: '127_reduce_volume' }),
  ]),
]);

const ctrl = (name: string, usage: string, desc: string) => k(name, '0x10', '0x01', usage, { desc });
const cmd = (name: string, usage: string, desc: string) => k(name, '0x10', '0x08', usage, { desc });

const windows: readonly KeyGroupSource[] = Object.freeze([
  g('windows', 'Windows', [
    cmd('hideShowDesktop', '0x07', 'LWindows + D'),
    cmd('fileExplorer', '0x08', 'LWindows + E'),
    cmd('lockScreen', '0x0f', 'LWindows + L'),
    cmd('search', '0x16', 'LWindows + S'),
    cmd('taskbar', '0x2b', 'LWindows + Tab'),
    cmd('run', '0x15', 'LWindows + R'),
    cmd('windowsSettingsCenter', '0x0c', 'LWindows + I'),
  ]),
  g('efficiency', 'efficiency', [
    k('appSwitcher', '0x10', '0x04', '0x2b', { desc: 'Alt + Tab' }),
    k('closeWindow', '0x10', '0x04', '0x3d', { desc: 'Alt + F4' }),
    k('taskManager', '0x10', '0x03', '0x29', { desc: 'Ctrl + Shift + Esc' }),
  ]),
  g('system', 'system', [
    k('browserHomePage', '0x30', '0x23', '0x02', { lang: '134_homepage' }),
    k('browserRefresh', '0x30', '0x27', '0x02', { lang: '135_refresh' }),
    k('browserBackward', '0x30', '0x24', '0x02', { lang: '138_back' }),
    k('calculator', '0x30', '0x92', '0x01', { lang: '141_calculator' }),
    k('myComputer', '0x30', '0x94', '0x01', { lang: '142_computer' }),
  ]),
  g('edit', 'edit', [
    ctrl('cut', '0x1b', 'Ctrl + X'), ctrl('copy', '0x06', 'Ctrl + C'), ctrl('paste', '0x19', 'Ctrl + V'),
    ctrl('redo', '0x1c', 'Ctrl + Y'), ctrl('selectAll', '0x04', 'Ctrl + A'), ctrl('undo', '0x1d', 'Ctrl + Z'),
    ctrl('save', '0x16', 'Ctrl + S'), ctrl('find', '0x09', 'Ctrl + F'), ctrl('new', '0x11', 'Ctrl + N'),
    ctrl('closeItem', '0x1a', 'Ctrl + W'), ctrl('open', '0x12', 'Ctrl + O'), ctrl('zoomIn', '0x2e', 'Ctrl + ='),
    ctrl('zoomOut', '0x2d', 'Ctrl + -'), ctrl('resetting', '0x27', 'Ctrl + 0'),
  ]),
]);

const mac: readonly KeyGroupSource[] = Object.freeze([
  g('mac', 'Mac', [
    cmd('spotlight', '0x2c', 'Cmd + Space'),
    cmd('hideApp', '0x0b', 'Cmd + H'),
    cmd('quitApp', '0x14', 'Cmd + Q'),
    cmd('appSwitcher', '0x2b', 'Cmd + Tab'),
    k('forceQuit', '0x10', '0x0c', '0x29', { desc: 'Cmd + Option + Esc' }),
    cmd('preferences', '0x36', 'Cmd + ,'),
    k('missionControl', '0x10', '0x01', '0x52', { desc: 'Ctrl + Up' }),
  ]),
  g('edit', 'edit', [
    cmd('cut', '0x1b', 'Cmd + X'), cmd('copy', '0x06', 'Cmd + C'), cmd('paste', '0x19', 'Cmd + V'),
    cmd('selectAll', '0x04', 'Cmd + A'), cmd('undo', '0x1d', 'Cmd + Z'), cmd('save', '0x16', 'Cmd + S'),
    cmd('find', '0x09', 'Cmd + F'), cmd('closeItem', '0x1a', 'Cmd + W'), cmd('new', '0x11', 'Cmd + N'),
    cmd('open', '0x12', 'Cmd + O'), cmd('zoomIn', '0x2e', 'Cmd + ='), cmd('zoomOut', '0x2d', 'Cmd + -'),
  ]),
  g('system', 'system', [
    k('screenBrightnessUp', '0x30', '0x6f', '0x00', { lang: '144_screenBrightnessUp' }),
    k('screenBrightnessDown', '0x30', '0x70', '0x00', { lang: '145_screenBrightnessDown' }),
  ]),
]);

/** The catalogue's platform parts (source form, frozen). */
export const keyCatalogue = Object.freeze({ universal, windows, mac });

/** Groups of no platform, after the platform groups in the command list and in listAllKeyEntries. */
export const extraKeyGroups: readonly KeyGroupSource[] = Object.freeze([
  g('other', 'other', [k('forbidden', '0x20', '0x00', '0x00')]),
  g('dpi', 'dpi', [
    k('DPI +', '0xF0', '0x01', '0x01'),
    k('DPI -', '0xF0', '0x01', '0x02'),
    k('dpiSwitch', '0xF0', '0x01', '0x03'),
  ]),
]);

/** "0x2b" -> 43. */
export function parseHex(text: string): number {
  return parseInt(text, 16);
}

export function toKeyEntry(entry: KeyEntrySource): KeyEntry {
  return {
    name: entry.name,
    desc: entry.desc ?? '',
    lang: entry.lang ?? '',
    type: parseHex(entry.type),
    code1: parseHex(entry.code1),
    code2: parseHex(entry.code2),
    code3: parseHex(entry.code3),
  };
}

/** Fresh consumer copies of groups, each shown expanded. */
export function toKeyGroups(groups: readonly KeyGroupSource[]): KeyGroup[] {
  return groups.map((group) => ({ type: group.type, name: group.name, show: true, keycodes: group.keycodes.map(toKeyEntry) }));
}

export type KeyPlatform = 'windows' | 'mac' | 'other';

/** The platform by the host helpers' reading of the browser, asked afresh on every call. */
export function detectKeyPlatform(): KeyPlatform {
  if (isMac()) return 'mac';
  if (isWindows()) return 'windows';
  return 'other';
}

const ofTypes = (groups: readonly KeyGroupSource[], ...types: KeyGroupType[]) => groups.filter((gr) => types.includes(gr.type));

/** The system-functions list: mouse and multimedia, then the platform's own. */
export function getSystemKeyGroups(platform: KeyPlatform = detectKeyPlatform()): KeyGroup[] {
  const groups = ofTypes(universal, 'mouse', 'media');
  if (platform === 'windows') groups.push(...ofTypes(windows, 'efficiency', 'system'));
  else if (platform === 'mac') groups.push(...ofTypes(mac, 'system'));
  return toKeyGroups(groups);
}

/** The instructions list: the platform's edit and shortcut groups, then "other" and "dpi". */
export function getCommandKeyGroups(platform: KeyPlatform = detectKeyPlatform()): KeyGroup[] {
  const groups: KeyGroupSource[] = [];
  if (platform === 'windows') groups.push(...ofTypes(windows, 'edit'), ...ofTypes(windows, 'windows', 'efficiency'));
  else if (platform === 'mac') groups.push(...ofTypes(mac, 'edit'), ...ofTypes(mac, 'mac'));
  groups.push(...extraKeyGroups);
  return toKeyGroups(groups);
}

/** The keyboard-keys list. */
export function getKeyboardKeyGroups(): KeyGroup[] {
  return toKeyGroups(ofTypes(universal, 'keyboard'));
}

/** Every entry (universal, Windows, Mac, extra), named in the language of t, for naming key records. */
export function listAllKeyEntries(t: TranslateFn): KeyEntry[] {
  const parts = [universal, windows, mac, extraKeyGroups];
  return parts.flatMap((part) =>
    part.flatMap((group) =>
      group.keycodes.map((source) => {
        const entry = toKeyEntry(source);
        return entry.lang ? { ...entry, name: t(entry.lang) } : entry;
      }),
    ),
  );
}
