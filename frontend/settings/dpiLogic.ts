// Pure state rules of the DPI page: the page state, how it is taken from a configuration record,
// the commit of a new level value (rounding to the step before clamping to the range), the choice
// of a level, the restore of the defaults, and the record each of them writes.
import type { DpiConfig } from '../model/types';

/** The fields of a DPI level that the page uses. */
export interface DpiLevel {
  key: string;
  dpiValue: number;
  dpiColor: string;
  dpiBgColor: string;
}

/** The DPI range and defaults that the page uses: the descriptor's. */
export type DpiRange = DpiConfig;

/** The DPI fields of a configuration record; every other field passes through the page unchanged. */
export interface DpiFields {
  dpi_index?: number;
  dpi_count?: number;
  dpi_flag?: number;
  dpi1_value?: number;
  dpi2_value?: number;
  dpi3_value?: number;
  dpi4_value?: number;
  dpi5_value?: number;
  dpi6_value?: number;
}

/** The page's own state. */
export interface DpiPageState<G extends DpiLevel = DpiLevel> {
  dpiGroups: G[];
  dpiConfig: DpiRange;
  selectedDpi: number;
  curDpiValue: number;
  curDpiEditValue: number;
}

/** Level n (from 0) lives in dpi{n+1}_value; the record has six of them. */
export const DPI_VALUE_FIELDS = [
  'dpi1_value',
  'dpi2_value',
  'dpi3_value',
  'dpi4_value',
  'dpi5_value',
  'dpi6_value',
] as const satisfies readonly (keyof DpiFields)[];

/** Value shown when the selected level does not exist. */
export const NO_LEVEL_VALUE = 800;

const DEFAULT_STEP = 50;

function levelField(index: number): (typeof DPI_VALUE_FIELDS)[number] | undefined {
  return Number.isInteger(index) && index >= 0 ? DPI_VALUE_FIELDS[index] : undefined;
}

/** True when `index` names an existing level. */
export function hasLevel(groups: readonly DpiLevel[], index: number): boolean {
  return Number.isInteger(index) && index >= 0 && index < groups.length;
}

/** Initial page state: the descriptor's levels with its default level selected. */
export function initialDpiState<G extends DpiLevel>(groups: G[], config: DpiRange): DpiPageState<G> {
  const value = groups[config.defaultSelected]?.dpiValue ?? config.min;
  return {
    dpiGroups: groups,
    dpiConfig: config,
    selectedDpi: config.defaultSelected,
    curDpiValue: value,
    curDpiEditValue: value,
  };
}

/**
 * A typed or slid value as a level may hold it: not a number becomes `min`; then rounded to the
 * nearest multiple of the step (a half goes up), then clamped to [min, max].
 */
export function normalizeDpiValue(value: number, config: DpiRange): number {
  if (typeof value !== 'number' || Number.isNaN(value)) return config.min;
  const step = config.dpi_step || DEFAULT_STEP;
  const rounded = Math.floor(value / step + 0.5) * step;
  return Math.min(config.max, Math.max(config.min, rounded));
}

/** A copy of `record` with `dpi_index` = `selected` and every level's value field set from `groups`. */
export function buildDpiRecord<R extends DpiFields>(record: R, selected: number, groups: readonly DpiLevel[]): R {
  const next: R = { ...record, dpi_index: selected };
  groups.forEach((group, i) => {
    const field = levelField(i);
    if (field) next[field] = group.dpiValue;
  });
  return next;
}

/**
 * Takes the page state from a configuration record (sends nothing): the selected level is the
 * smaller of `dpi_index` and `dpi_count` − 1; each level takes the record's non-zero value; the
 * shown value is the selected level's value, or 800 when that level does not exist.
 */
export function syncDpiFromConfig<G extends DpiLevel>(state: DpiPageState<G>, record: DpiFields | null | undefined): DpiPageState<G> {
  if (!record) return state;
  const index = Number(record.dpi_index);
  const count = Number(record.dpi_count);
  const selected = Number.isFinite(index) && Number.isFinite(count) ? Math.min(index, count - 1) : -1;
  const dpiGroups = state.dpiGroups.map((group, i) => {
    const field = levelField(i);
    const value = field ? record[field] : undefined;
    return typeof value === 'number' && value !== 0 ? { ...group, dpiValue: value } : group;
  });
  // A zero field was not taken into the level, so the level's kept value is shown instead.
  const value = hasLevel(dpiGroups, selected) ? dpiGroups[selected].dpiValue : NO_LEVEL_VALUE;
  return { ...state, dpiGroups, selectedDpi: selected, curDpiValue: value, curDpiEditValue: value };
}

/** The page selects the level the mouse reports; nothing is written. */
export function selectReportedLevel<G extends DpiLevel>(state: DpiPageState<G>, mouseDpi: number): DpiPageState<G> {
  if (state.dpiGroups.length === 0) return state;
  const value = state.dpiGroups[mouseDpi]?.dpiValue ?? NO_LEVEL_VALUE;
  return { ...state, selectedDpi: mouseDpi, curDpiValue: value, curDpiEditValue: value };
}

/** Result of a user action: the next page state and, when the mouse is to be written, the record. */
export interface DpiChange<G extends DpiLevel, R> {
  state: DpiPageState<G>;
  record: R | null;
}

/**
 * Commits a new value for the selected level. Nothing happens without levels, and nothing while
 * the selected level does not exist (a status report can select −1 or an index past the levels).
 * The record is built only when there is a configuration record to copy.
 */
export function commitDpiValue<G extends DpiLevel, R extends DpiFields>(
  state: DpiPageState<G>,
  value: number,
  config: R | null | undefined,
): DpiChange<G, R> | null {
  if (!hasLevel(state.dpiGroups, state.selectedDpi)) return null;
  const next = normalizeDpiValue(value, state.dpiConfig);
  const dpiGroups = state.dpiGroups.map((group, i) => (i === state.selectedDpi ? { ...group, dpiValue: next } : group));
  const nextState = { ...state, dpiGroups, curDpiValue: next, curDpiEditValue: next };
  return { state: nextState, record: config ? buildDpiRecord(config, state.selectedDpi, dpiGroups) : null };
}

/** Chooses a level by its radio value; the choice is written with every other field unchanged. */
export function chooseDpiLevel<G extends DpiLevel, R extends DpiFields>(
  state: DpiPageState<G>,
  radioValue: string,
  config: R | null | undefined,
): DpiChange<G, R> {
  const index = Number.parseInt(radioValue, 10);
  const value = state.dpiGroups[index]?.dpiValue ?? NO_LEVEL_VALUE;
  const nextState = { ...state, selectedDpi: index, curDpiValue: value, curDpiEditValue: value };
  return { state: nextState, record: config && hasLevel(state.dpiGroups, index) ? { ...config, dpi_index: index } : null };
}

/** Typing in the selected level's box moves only the shown number until the commit. */
export function typeDpiValue<G extends DpiLevel>(state: DpiPageState<G>, value: number, levelIndex: number): DpiPageState<G> {
  if (levelIndex !== state.selectedDpi || typeof value !== 'number' || Number.isNaN(value)) return state;
  return { ...state, curDpiEditValue: value };
}

/** Dragging the slider moves the shown value, never below `min`, until the drag ends. */
export function slideDpiValue<G extends DpiLevel>(state: DpiPageState<G>, value: number): DpiPageState<G> {
  const next = Math.max(value, state.dpiConfig.min);
  return { ...state, curDpiValue: next, curDpiEditValue: next };
}

/**
 * Puts the descriptor's levels back: its level count, its default level (clamped to the levels)
 * and its values; the record also takes `dpi_count` = `dpi_flag` = the default count.
 */
export function restoreDpiDefaults<G extends DpiLevel, R extends DpiFields>(
  state: DpiPageState<G>,
  info: DpiRange,
  groups: G[],
  config: R | null | undefined,
): DpiChange<G, R> {
  const count = info.defaultCount;
  const selected = groups.length ? Math.min(Math.max(info.defaultSelected, 0), groups.length - 1) : 0;
  const value = groups[selected]?.dpiValue ?? state.dpiConfig.min;
  const nextState = { ...state, dpiGroups: groups, selectedDpi: selected, curDpiValue: value, curDpiEditValue: value };
  const record = config ? { ...buildDpiRecord(config, selected, groups), dpi_count: count, dpi_flag: count } : null;
  return { state: nextState, record };
}
