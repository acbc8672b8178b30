import { afterEach, describe, expect, it, vi } from 'vitest';
import { getCommandKeyGroups, getKeyboardKeyGroups, getSystemKeyGroups, listAllKeyEntries, type KeyPlatform } from './key-catalogue';
import { codeToLabel, codeToUsage, getCodeLabel, getUsageLabel, hasUsage, kcLabels, kcUsages, usageLabels } from './key-codes';
import { getKeyActionLabel, getKeyRecordName, modifierNames } from './key-naming';

const EN: Record<string, string> = { '108_scrollup': 'Scroll Up', '123_disable': 'Disable', '134_homepage': 'Home', '530_macro': 'Macro' };
const t = (key: string) => EN[key] ?? key;

describe('group sets', () => {
  afterEach(() => vi.unstubAllGlobals());
  const shape = (groups: ReturnType<typeof getSystemKeyGroups>) => groups.map((g) => `${g.name}:${g.keycodes.length}`);
  it.each([
    ['windows', ['mouse:9', 'multimedia:6', 'efficiency:3', 'system:5'], ['edit:14', 'Windows:7', 'efficiency:3', 'other:1', 'dpi:3']],
    ['mac', ['mouse:9', 'multimedia:6', 'system:2'], ['edit:12', 'Mac:7', 'other:1', 'dpi:3']],
    ['other', ['mouse:9', 'multimedia:6'], ['other:1', 'dpi:3']],
  ] as [KeyPlatform, string[], string[]][])('on %s', (platform, system, command) => {
    expect(shape(getSystemKeyGroups(platform))).toEqual(system);
    expect(shape(getCommandKeyGroups(platform))).toEqual(command);
    expect(shape(getKeyboardKeyGroups())).toEqual(['keyboard:38']);
  });

  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X) Windows', '', 'edit:12'],
    ['Mozilla/5.0 (Windows NT 10.0)', '', 'edit:14'],
    ['Mozilla/5.0 (X11; Linux)', 'Win32', 'edit:14'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Linux', 'other:1'],
  ])('reads the platform from %j / %j', (userAgent, platform, first) => {
    vi.stubGlobal('navigator', { userAgent, platform });
    const groups = getCommandKeyGroups();
    expect(`${groups[0].name}:${groups[0].keycodes.length}`).toBe(first);
  });

  it('hands out fresh groups shown expanded, with numeric codes', () => {
    const first = getSystemKeyGroups('windows');
    first[0].show = false;
    first[0].keycodes[0].code1 = 99;
    const again = getSystemKeyGroups('windows');
    expect(again.every((g) => g.show)).toBe(true);
    expect(again[0].keycodes[0]).toEqual({ name: 'leftButton', desc: '', lang: '102_left', type: 0x20, code1: 1, code2: 0, code3: 0 });
  });

  it('the keyboard list offers letters, 0 and 1, and the named keys only', () => {
    expect(getKeyboardKeyGroups()[0].keycodes.map((k) => k.name).join(' ')).toBe(
      'A B C D E F G H I J K L M N O P Q R S T U V W X Y Z 0 1 Enter Space Backspace Tab Esc Delete Up Down Left Right',
    );
  });

  it('lists all 107 entries whatever the platform, named by translation key where one is set', () => {
    const all = listAllKeyEntries(t);
    expect(all).toHaveLength(107);
    expect(all.find((e) => e.code1 === 0x23 && e.code2 === 2)?.name).toBe('Home');
    expect(all.find((e) => e.code1 === 0x08 && e.code2 === 0x07)?.name).toBe('hideShowDesktop');
  });
});

describe('key code tables', () => {
  it('have the sizes and departures of the device', () => {
    expect([usageLabels.length, Object.keys(kcUsages).length, Object.keys(kcLabels).length]).toEqual([105, 140, 111]);
    expect([Object.keys(codeToUsage).length, Object.keys(codeToLabel).length]).toEqual([143, 114]);
    expect(usageLabels.map((r) => r.code)).toEqual([...usageLabels.map((r) => r.code)].sort((a, b) => a - b));
  });

  it.each([
    ['AudioVolumeMute', 168], ['AudioVolumeUp', 169], ['NumpadComma', 54], ['OSLeft', 227], ['MetaRight', 231],
    ['F13', 104], ['F24', 115], ['Numpad0', 98], ['KeyZ', 29], ['Digit0', 39], ['toString', undefined],
    // Keys a recorder meets on ISO, Japanese and Korean keyboards and editing keys: their usages.
    ['IntlBackslash', 0x64], ['KanaMode', 0x88], ['Convert', 0x8a], ['NonConvert', 0x8b], ['Lang1', 0x90], ['Lang5', 0x94],
    ['Open', 0x74], ['Find', 0x7e],
    // No usage a macro record can hold: other usage pages, no key at all, the mouse's own range, Power.
    ['MediaPlayPause', undefined], ['LaunchMail', undefined], ['BrowserBack', undefined], ['Fn', undefined],
    ['', undefined], ['Unidentified', undefined], ['NumpadParenLeft', undefined], ['Power', undefined],
  ])('codeToUsage[%s] is %s', (code, usage) => {
    expect(codeToUsage[code]).toBe(usage);
    expect(hasUsage(code)).toBe(usage !== undefined);
  });

  it.each([
    [0, ''], [50, ''], [102, ''], [4, 'A'], [39, '0'], [49, '\\'], [69, 'F12'], [98, 'Num 0'], [100, 'Intl \\'], [231, 'RGUI'],
  ])('getUsageLabel(%i) is %j', (usage, label) => {
    expect(getUsageLabel(usage)).toBe(label);
  });

  it.each([['', ''], ['F13', 'F13'], ['F14', ''], ['IntlYen', ''], ['Quote', '\' "'], ['NumpadDivide', '÷']])('getCodeLabel(%j) is %j', (code, label) => {
    expect(getCodeLabel(code)).toBe(label);
  });
});

describe('key naming', () => {
  it.each([
    [0x11, ['CTRL']], [0x0f, ['CTRL', 'WIN', 'ALT', 'SHIFT']], [0x22, ['SHIFT']], [0x80, ['WIN']], [0, []],
  ])('modifierNames(0x%s)', (bits, names) => {
    expect(modifierNames(bits)).toEqual(names);
  });

  it.each([
    ['KeyA', 'a', 'A'], ['Space', ' ', ' '], ['F1', 'F1', 'F1'], ['Enter', 'Enter', 'ENTER'], ['NumpadEnter', 'Enter', 'N.Ent'],
    ['ControlLeft', 'Control', 'CTRL'], ['Numpad1', '1', '1'], ['ArrowUp', 'ArrowUp', '↑'], ['AudioVolumeUp', 'AudioVolumeUp', 'Vol+'],
    ['F14', 'F14', 'F14'], ['Unidentified', '', ''],
  ])('getKeyActionLabel(%j, %j) is %j', (code, key, label) => {
    expect(getKeyActionLabel(code, key)).toBe(label);
  });

  it.each([
    ['the Windows entry before the Mac one', [0x10, 0x08, 0x2b, 0], 'taskbar'],
    ['the mouse group\'s disable', [0x20, 0, 0, 0], 'Disable'],
    ['a translated catalogue entry', [0x21, 0x38, 0x01, 0], 'Scroll Up'],
    ['an untranslated catalogue entry', [0x10, 0x08, 0x07, 0], 'hideShowDesktop'],
    ['a catalogue letter', [0x10, 0, 4, 0], 'A'],
    ['a combination', [0x10, 0x05, 0x04, 0], 'CTRL+ALT+A'],
    ['both Shift keys', [0x10, 0x22, 0x04, 0], 'SHIFT+A'],
    ['a key without a modifier', [0x10, 0, 0x39, 0], 'Caps Lock'],
    ['a usage without a label, with its modifier', [0x10, 0x02, 0x32, 0], 'SHIFT+0x32'],
    ['F13 by its number', [0x10, 0, 104, 0], '0x68'],
    ['a record without key', [0x10, 0, 0, 0], '0x0'],
    ['a macro reference', [0x70, 0, 1, 0], 'Macro1'],
    ['an unknown consumer usage', [0x30, 0x99, 0x09, 0], ''],
  ])('names %s', (_name, [type, c1, c2, c3], expected) => {
    expect(getKeyRecordName([], type, c1, c2, c3, t)).toBe(expected);
  });

  it('falls back to the given entries last', () => {
    const entries = [{ name: 'custom', desc: '', lang: '', type: 0x30, code1: 0x99, code2: 9, code3: 0 }];
    expect(getKeyRecordName(entries, 0x30, 0x99, 9, 0, t)).toBe('custom');
    expect(getKeyRecordName([{ ...entries[0], lang: '123_disable' }], 0x30, 0x99, 9, 0, t)).toBe('Disable');
  });
});
