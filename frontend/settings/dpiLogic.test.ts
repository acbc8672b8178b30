import { describe, expect, it } from 'vitest';
import {
  chooseDpiLevel,
  commitDpiValue,
  initialDpiState,
  normalizeDpiValue,
  restoreDpiDefaults,
  selectReportedLevel,
  syncDpiFromConfig,
  type DpiLevel,
  type DpiRange,
} from './dpiLogic';

const range: DpiRange = {
  min: 200,
  max: 24000,
  dpi_step: 50,
  defaultCount: 6,
  defaultSelected: 1,
  sliderMarks: [200, 2000, 4000],
};
const values = [800, 1600, 2400, 3200, 5000, 12000];
const levels: DpiLevel[] = values.map((dpiValue, i) => ({ key: String(i), dpiValue, dpiColor: '#ff0000', dpiBgColor: '#ff00001a' }));
const record = {
  report_rate: 3,
  dpi_index: 1,
  dpi_flag: 6,
  dpi_count: 6,
  dpi1_value: 800,
  dpi2_value: 1600,
  dpi3_value: 2400,
  dpi4_value: 3200,
  dpi5_value: 5000,
  dpi6_value: 12000,
  scroll_flag: 1,
  lighting_effect: 4,
};
const start = () => initialDpiState(levels, range);
const shown = (s: ReturnType<typeof start>) => s.dpiGroups.map((g) => g.dpiValue);

describe('normalizeDpiValue rounds to the step, then clamps', () => {
  it.each([
    [1625, 1650],
    [1624, 1600],
    [1650, 1650],
    [24030, 24000],
    [30000, 24000],
    [120, 200],
    [0, 200],
    [-75, 200],
    [Number.NaN, 200],
  ])('%d -> %d', (value, expected) => {
    expect(normalizeDpiValue(value, range)).toBe(expected);
  });

  it('uses a step of 50 when the range has none', () => {
    expect(normalizeDpiValue(1625, { ...range, dpi_step: 0 })).toBe(1650);
  });
});

describe('initialDpiState', () => {
  it('selects the default level and shows its value', () => {
    expect(start()).toMatchObject({ selectedDpi: 1, curDpiValue: 1600, curDpiEditValue: 1600 });
  });
});

describe('commitDpiValue', () => {
  it('writes the selected level with every other field unchanged', () => {
    const change = commitDpiValue(start(), 1625, record);
    expect(change?.state).toMatchObject({ curDpiValue: 1650, curDpiEditValue: 1650 });
    expect(shown(change!.state)).toEqual([800, 1650, 2400, 3200, 5000, 12000]);
    expect(change?.record).toEqual({ ...record, dpi2_value: 1650 });
  });

  it('changes only the page without a configuration record', () => {
    const change = commitDpiValue(start(), 30000, null);
    expect(change?.record).toBeNull();
    expect(change?.state.curDpiValue).toBe(24000);
  });

  it.each([
    ['no levels', { ...start(), dpiGroups: [] }],
    ['level −1 selected', { ...start(), selectedDpi: -1 }],
    ['level 6 selected', { ...start(), selectedDpi: 6 }],
  ])('does nothing with %s', (_label, state) => {
    expect(commitDpiValue(state, 1000, record)).toBeNull();
  });
});

describe('syncDpiFromConfig', () => {
  it.each([
    ['the record in force', { dpi_index: 3 }, 3, 3200, values],
    ['an index past the count', { dpi_index: 5, dpi_count: 4 }, 3, 3200, values],
    ['a zero level keeps and shows the page value', { dpi_index: 1, dpi2_value: 0 }, 1, 1600, values],
    ['new level values', { dpi_index: 2, dpi3_value: 4000, dpi6_value: 16000 }, 2, 4000, [800, 1600, 4000, 3200, 5000, 16000]],
    ['a count of 0 selects no level', { dpi_index: 0, dpi_count: 0 }, -1, 800, values],
    ['an index of −1 selects no level', { dpi_index: -1 }, -1, 800, values],
  ])('%s', (_label, fields, selected, value, expectedLevels) => {
    const next = syncDpiFromConfig(start(), { ...record, ...fields });
    expect(next).toMatchObject({ selectedDpi: selected, curDpiValue: value, curDpiEditValue: value });
    expect(shown(next)).toEqual(expectedLevels);
  });

  it('changes nothing without a record', () => {
    const state = start();
    expect(syncDpiFromConfig(state, null)).toBe(state);
  });
});

describe('level choice and reported level', () => {
  it('a chosen level is written with only dpi_index changed', () => {
    const change = chooseDpiLevel(start(), '4', record);
    expect(change.state).toMatchObject({ selectedDpi: 4, curDpiValue: 5000 });
    expect(change.record).toEqual({ ...record, dpi_index: 4 });
  });

  it.each([
    [2, 2, 2400],
    [-1, -1, 800],
    [9, 9, 800],
  ])('a reported level %i selects %i and shows %i', (reported, selected, value) => {
    expect(selectReportedLevel(start(), reported)).toMatchObject({ selectedDpi: selected, curDpiValue: value });
  });

  it('a reported level changes nothing without levels', () => {
    const state = { ...start(), dpiGroups: [] };
    expect(selectReportedLevel(state, 3)).toBe(state);
  });
});

describe('restoreDpiDefaults', () => {
  it('writes the descriptor levels with the second in force and the count of six', () => {
    const edited = commitDpiValue(syncDpiFromConfig(start(), { ...record, dpi_index: 4 }), 9000, record)!.state;
    const change = restoreDpiDefaults(edited, range, levels, { ...record, dpi_count: 3, dpi_flag: 3, dpi5_value: 9000 });
    expect(change.state).toMatchObject({ selectedDpi: 1, curDpiValue: 1600 });
    expect(shown(change.state)).toEqual(values);
    expect(change.record).toEqual({ ...record, dpi_index: 1, dpi_count: 6, dpi_flag: 6 });
  });

  it('selects level 0 and the minimum when the descriptor has no levels', () => {
    const change = restoreDpiDefaults(start(), range, [], null);
    expect(change).toEqual({ state: expect.objectContaining({ selectedDpi: 0, curDpiValue: 200 }), record: null });
  });
});
