import { describe, expect, it } from 'vitest';
import type { MacroAction } from '../device/types';
import {
  cycleValue, delayCellValue, confirmedDelay, digitsBounded, isRecordable, moveDialogResult, moveDialogStart,
  recordEvent, standardDelayValue, type RecordedEvent,
} from './macro-recorder';

const id = () => 'id';
const key = (down: boolean, timeStamp: number, o: Partial<{ code: string; key: string; repeat: boolean }> = {}): RecordedEvent => ({
  kind: 'key', down, code: 'KeyA', key: 'a', repeat: false, timeStamp, ...o,
});
const button = (down: boolean, timeStamp: number, onButtonElement = false): RecordedEvent => ({ kind: 'button', down, button: 2, timeStamp, onButtonElement });

function record(events: RecordedEvent[], useDelay: boolean, start: MacroAction[] = [], clickTime = 0) {
  let actions = start;
  let lastTime = clickTime;
  for (const ev of events.filter(isRecordable)) ({ actions, lastTime } = recordEvent(actions, ev, { lastTime, useDelay, delay: 50 }, id));
  return actions.map((a) => (a.type === 2 ? `delay ${a.delay}` : `${a.webCode} ${a.action}`));
}

describe('recorder', () => {
  it.each([
    ['standard delay, whatever the timing', true, ['KeyA keydown', 'delay 50', 'KeyA keyup']],
    ['real gaps in whole ms', false, ['KeyA keydown', 'delay 123', 'KeyA keyup']],
  ])('A pressed and released: %s', (_, useDelay, expected) => {
    expect(record([key(true, 1000.2), key(true, 1050, { repeat: true }), key(false, 1123.9)], useDelay)).toEqual(expected);
  });

  it('starts with a delay after existing actions, counted from the Record click', () => {
    const old: MacroAction = { id: 'x', type: 1, webCode: 'KeyB', action: 'keyup' };
    expect(record([button(true, 530), button(false, 600)], false, [old], 500)).toEqual(['KeyB keyup', 'delay 30', '2 mousedown', 'delay 70', '2 mouseup']);
  });

  it('ignores clicks on buttons and their icons, and bounds a long gap to 16000', () => {
    expect(record([button(true, 10, true), key(true, 20), key(false, 90020)], false)).toEqual(['KeyA keydown', 'delay 16000', 'KeyA keyup']);
  });

  // A key the mouse cannot play is never stored as usage 0: neither its press nor its release,
  // and the next gap still counts from the last key taken.
  it.each([
    ['left of Z on ISO keyboards', 'IntlBackslash', '<', ['KeyA keydown', 'delay 30', 'IntlBackslash keydown', 'delay 10', 'IntlBackslash keyup', 'delay 10', 'KeyA keyup']],
    ['Convert', 'Convert', 'Convert', ['KeyA keydown', 'delay 30', 'Convert keydown', 'delay 10', 'Convert keyup', 'delay 10', 'KeyA keyup']],
    ['a media key', 'MediaPlayPause', 'MediaPlayPause', ['KeyA keydown', 'delay 50', 'KeyA keyup']],
    ['a key with no code', '', 'Unidentified', ['KeyA keydown', 'delay 50', 'KeyA keyup']],
  ])('%s', (_, code, keyText, expected) => {
    expect(record([key(true, 0), key(true, 30, { code, key: keyText }), key(false, 40, { code, key: keyText }), key(false, 50)], false)).toEqual(expected);
  });

  it('tells a refused key by `refused`, leaving list and time as they were', () => {
    const start: MacroAction[] = [{ id: 'x', type: 1, webCode: 'KeyB', action: 'keydown' }];
    const r = recordEvent(start, key(true, 99, { code: 'LaunchMail' }), { lastTime: 7, useDelay: false, delay: 50 }, id);
    expect(r).toEqual({ actions: start, lastTime: 7, refused: true });
  });

  it('names an unnamed Shift the right Shift', () => {
    expect(record([key(true, 1, { code: '', key: 'Shift' })], false)).toEqual(['ShiftRight keydown']);
  });
});

describe('number boxes', () => {
  it.each([
    [delayCellValue, '20000', 16000], [delayCellValue, '', 0], [delayCellValue, 'x', 0], [delayCellValue, '-5', 0], [delayCellValue, '120', 120],
    [cycleValue, '300', 255], [cycleValue, '', 1], [cycleValue, '0', 1], [cycleValue, '12', 12],
    [standardDelayValue, '0', 1], [standardDelayValue, '', 1], [standardDelayValue, '20000', 16000], [standardDelayValue, 'abc', 1],
  ] as const)('%o of %j is %i', (fn, text, value) => {
    expect(fn(text)).toBe(value);
  });
  it('a confirmed empty delay becomes 50', () => {
    expect([confirmedDelay(0), confirmedDelay(7)]).toEqual([50, 7]);
  });
  it.each([['a1b2', 0, 15, '12'], ['99', 0, 15, '15'], ['', 1, 16000, ''], ['0', 1, 16000, '1']])('digits of %j in %i..%i', (text, lo, hi, out) => {
    expect(digitsBounded(text, lo, hi)).toBe(out);
  });
});

describe('movement dialog', () => {
  it.each([
    ['{x:-3,y:20}', 5, { sizeX: '3', sizeY: '15', left: true, up: false, delay: '5' }],
    ['x:-3,y:5', 5, { sizeX: '1', sizeY: '1', left: false, up: false, delay: '5' }],
    ['{x:1,y:1}', NaN, { sizeX: '1', sizeY: '1', left: false, up: false, delay: '10' }],
    ['{x:0,y:-1}', 99999, { sizeX: '0', sizeY: '1', left: false, up: true, delay: '16000' }],
  ])('opens %s with delay %d', (code, delay, values) => {
    expect(moveDialogStart(code, delay)).toEqual(values);
  });
  it.each([
    [{ sizeX: '20', sizeY: '3', left: true, up: true, delay: '0' }, { webCode: '{x:-15,y:-3}', delay: 1 }],
    [{ sizeX: '', sizeY: '0', left: true, up: true, delay: '' }, { webCode: '{x:0,y:0}', delay: 10 }],
  ])('confirms %o', (values, result) => {
    expect(moveDialogResult(values)).toEqual(result);
  });
});
