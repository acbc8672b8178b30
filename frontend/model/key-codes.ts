// Fixed tables between keyboard-event key codes, HID keyboard usages (page 0x07)
// and the labels shown to the user. Built once at load, never changed.

export interface UsageLabel {
  code: number;
  key: string;
}

const letters = Array.from({ length: 26 }, (_, i) => String.fromCharCode(65 + i));

function buildUsageLabels(): UsageLabel[] {
  const named: Record<number, string> = {
    40: 'Enter', 41: 'Esc', 42: 'Backspace', 43: 'Tab', 44: 'Space', 45: '-', 46: '=', 47: '[', 48: ']',
    49: '\\', 51: ';', 52: "'", 53: '`', 54: ',', 55: '.', 56: '/', 57: 'Caps Lock',
    70: 'Print Screen', 71: 'Scroll Lock', 72: 'Pause', 73: 'Insert', 74: 'Home', 75: 'Page Up',
    76: 'Delete', 77: 'End', 78: 'Page Down', 79: '→', 80: '←', 81: '↓', 82: '↑', 83: 'Num Lock',
    84: 'Num /', 85: 'Num *', 86: 'Num -', 87: 'Num +', 88: 'Num Enter', 99: 'Num .', 100: 'Intl \\', 101: 'Menu',
    224: 'LCTRL', 225: 'LSHIFT', 226: 'LALT', 227: 'LGUI', 228: 'RCTRL', 229: 'RSHIFT', 230: 'RALT', 231: 'RGUI',
  };
  const rows = new Map<number, string>();
  letters.forEach((l, i) => rows.set(4 + i, l));
  for (let i = 1; i <= 9; i++) rows.set(29 + i, String(i));
  rows.set(39, '0');
  for (let i = 1; i <= 12; i++) rows.set(57 + i, 'F' + i);
  for (let i = 1; i <= 9; i++) rows.set(88 + i, 'Num ' + i);
  rows.set(98, 'Num 0');
  for (const [usage, label] of Object.entries(named)) rows.set(Number(usage), label);
  return [...rows.entries()].sort((a, b) => a[0] - b[0]).map(([code, key]) => Object.freeze({ code, key }));
}

/** HID usage -> long key label, in increasing usage order (105 rows; usage 50 has none). */
export const usageLabels: readonly UsageLabel[] = Object.freeze(buildUsageLabels());
export const usageLabelMap: ReadonlyMap<number, string> = new Map(usageLabels.map((r) => [r.code, r.key]));

/** The label of a usage, or "". */
export function getUsageLabel(usage: number): string {
  return usageLabelMap.get(usage) ?? '';
}

/** Key codes outside the letter, function-key and keypad-digit rules: code, short name, usage, key-cap label. */
const OTHER_CODES: readonly (readonly [string, string, number, string | null])[] = [
  ['Digit1', 'KC_1', 30, '1 !'], ['Digit2', 'KC_2', 31, '2 @'], ['Digit3', 'KC_3', 32, '3 #'],
  ['Digit4', 'KC_4', 33, '4 $'], ['Digit5', 'KC_5', 34, '5 %'], ['Digit6', 'KC_6', 35, '6 ^'],
  ['Digit7', 'KC_7', 36, '7 &'], ['Digit8', 'KC_8', 37, '8 *'], ['Digit9', 'KC_9', 38, '9 ('],
  ['Digit0', 'KC_0', 39, '0 )'],
  ['Comma', 'KC_COMM', 54, ', <'], ['Period', 'KC_DOT', 55, '. >'], ['Semicolon', 'KC_SCLN', 51, '; :'],
  ['Quote', 'KC_QUOT', 52, '\' "'], ['BracketLeft', 'KC_LBRC', 47, '[ {'], ['BracketRight', 'KC_RBRC', 48, '] }'],
  ['Backspace', 'KC_BSPC', 42, 'BACKSPACE'], ['Backquote', 'KC_GRV', 53, '`'], ['Slash', 'KC_SLSH', 56, '/ ?'],
  ['Backslash', 'KC_BSLS', 49, '\\ |'], ['Minus', 'KC_MINS', 45, '- _'], ['Equal', 'KC_EQL', 46, '= +'],
  ['IntlRo', 'KC_RO', 135, '/'], ['IntlYen', 'KC_JYEN', 137, null],
  ['AltLeft', 'KC_LALT', 226, 'ALT'], ['AltRight', 'KC_RALT', 230, 'ALT'], ['CapsLock', 'KC_CAPS', 57, 'CAPS'],
  ['ControlLeft', 'KC_LCTL', 224, 'CTRL'], ['ControlRight', 'KC_RCTL', 228, 'CTRL'],
  ['MetaLeft', 'KC_LGUI', 227, 'WIN'], ['MetaRight', 'KC_RGUI', 231, 'WIN'],
  ['OSLeft', 'KC_LGUI', 227, 'WIN'], ['OSRight', 'KC_RGUI', 231, 'WIN'],
  ['ShiftLeft', 'KC_LSFT', 225, 'SHIFT'], ['ShiftRight', 'KC_RSFT', 229, 'SHIFT'],
  ['ContextMenu', 'KC_APP', 101, 'MENU'], ['Enter', 'KC_ENT', 40, 'ENTER'], ['Space', 'KC_SPC', 44, 'SPACE'],
  ['Tab', 'KC_TAB', 43, 'TAB'], ['Delete', 'KC_DEL', 76, 'DEL'], ['End', 'KC_END', 77, 'END'],
  ['Help', 'KC_HELP', 117, 'Help'], ['Home', 'KC_HOME', 74, 'HOME'], ['Insert', 'KC_INS', 73, 'INS'],
  ['PageDown', 'KC_PGDN', 78, 'PGDN'], ['PageUp', 'KC_PGUP', 75, 'PGUP'],
  ['ArrowDown', 'KC_DOWN', 81, '↓'], ['ArrowLeft', 'KC_LEFT', 80, '←'], ['ArrowRight', 'KC_RGHT', 79, '→'],
  ['ArrowUp', 'KC_UP', 82, '↑'], ['Escape', 'KC_ESC', 41, 'ESC'], ['PrintScreen', 'KC_PSCR', 70, 'PR'],
  ['ScrollLock', 'KC_SLCK', 71, 'SC'],
  // The device takes these three numbers as they are, not the keyboard page's Mute/Volume usages.
  ['AudioVolumeUp', 'KC_VOLU', 169, 'Vol+'], ['AudioVolumeDown', 'KC_VOLD', 170, 'Vol-'],
  ['AudioVolumeMute', 'KC_MUTE', 168, 'Mute'],
  ['Pause', 'KC_PAUS', 72, 'PS'], ['NumLock', 'KC_NLCK', 83, 'N.Lck'], ['NumpadAdd', 'KC_PPLS', 87, '+'],
  ['NumpadComma', 'KC_COMM', 54, ', <'], ['NumpadDecimal', 'KC_PDOT', 99, '.'], ['NumpadDivide', 'KC_PSLS', 84, '÷'],
  ['NumpadEnter', 'KC_PENT', 88, 'N.Ent'], ['NumpadEqual', 'KC_PEQL', 103, '='], ['NumpadMultiply', 'KC_PAST', 85, '×'],
  ['NumpadSubtract', 'KC_PMNS', 86, '-'],
  // Keys of ISO, Japanese and Korean layouts and the editing keys of some keyboards, each with
  // its keyboard-page usage, so a macro that records them plays them. Their key text names them.
  ['IntlBackslash', 'KC_NUBS', 100, null], ['KanaMode', 'KC_INT2', 136, null], ['Convert', 'KC_INT4', 138, null],
  ['NonConvert', 'KC_INT5', 139, null], ['Lang1', 'KC_LANG1', 144, null], ['Lang2', 'KC_LANG2', 145, null],
  ['Lang3', 'KC_LANG3', 146, null], ['Lang4', 'KC_LANG4', 147, null], ['Lang5', 'KC_LANG5', 148, null],
  ['Open', 'KC_EXEC', 116, null], ['Select', 'KC_SLCT', 119, null], ['Again', 'KC_AGIN', 121, null],
  ['Undo', 'KC_UNDO', 122, null], ['Cut', 'KC_CUT', 123, null], ['Copy', 'KC_COPY', 124, null],
  ['Paste', 'KC_PSTE', 125, null], ['Find', 'KC_FIND', 126, null],
];

function allCodes(): (readonly [string, string, number, string | null])[] {
  const rows: (readonly [string, string, number, string | null])[] = [];
  letters.forEach((l, i) => rows.push(['Key' + l, 'KC_' + l, 4 + i, l]));
  for (let i = 1; i <= 24; i++) rows.push(['F' + i, 'KC_F' + i, i <= 12 ? 57 + i : 91 + i, i <= 13 ? 'F' + i : null]);
  for (let i = 1; i <= 9; i++) rows.push(['Numpad' + i, 'KC_P' + i, 88 + i, 'Num ' + i]);
  rows.push(['Numpad0', 'KC_P0', 98, 'Num 0']);
  return rows.concat(OTHER_CODES);
}

const CODE_ROWS = allCodes();

function frozenRecord<V>(pairs: Iterable<readonly [string, V]>): Readonly<Record<string, V>> {
  const out: Record<string, V> = Object.create(null);
  for (const [k, v] of pairs) out[k] = v;
  return Object.freeze(out);
}

/** Short key name -> HID usage (140 names). */
export const kcUsages = frozenRecord(CODE_ROWS.map(([, kc, usage]) => [kc, usage] as const));
/** Short key name -> key-cap label (111 names). */
export const kcLabels = frozenRecord(
  CODE_ROWS.filter((r) => r[3] !== null).map(([, kc, , label]) => [kc, label as string] as const),
);
/**
 * Key code -> HID usage (143 codes), through its short name. Codes not here have no usage a
 * macro record can hold: media, browser and launch keys are on other usage pages, Fn has none,
 * and the keypad's extra keys sit at 0xB0 and above, where the mouse gives numbers meanings
 * of its own (168 to 170 are its volume keys). Power is left out too: a macro would switch the
 * computer off.
 */
export const codeToUsage: Readonly<Record<string, number>> = frozenRecord(CODE_ROWS.map(([code, kc]) => [code, kcUsages[kc]] as const));
/** Key code -> key-cap label (114 codes), through its short name. */
export const codeToLabel: Readonly<Record<string, string>> = frozenRecord(
  CODE_ROWS.filter(([, kc]) => kc in kcLabels).map(([code, kc]) => [code, kcLabels[kc]] as const),
);

/** Whether a key code has a usage the mouse can play; "" and unknown codes have none. */
export function hasUsage(code: unknown): code is string {
  return typeof code === 'string' && Object.hasOwn(codeToUsage, code);
}

/** The key-cap label of a key code, or "". */
export function getCodeLabel(code: string): string {
  return codeToLabel[code] ?? '';
}
