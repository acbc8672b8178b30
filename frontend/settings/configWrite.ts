// The performance panel's write of one configuration change: re-read the mouse's DPI fields,
// merge, store, write. Writes are serialised, and each one merges from the state of the moment
// it runs, so a second choice made while a first is still on the wire ends in a record that
// holds both.
import { DPI_VALUE_FIELDS, type DpiFields } from './dpiLogic';

/** Fields that the panel takes fresh from the mouse before every write. */
export const MOUSE_DPI_FIELDS = ['dpi_index', 'dpi_count', ...DPI_VALUE_FIELDS] as const satisfies readonly (keyof DpiFields)[];

/**
 * The record to write: the state's record as it is after the mouse's read, in which the DPI
 * fields the mouse reported replace the state's (each separately; a field the reply lacks keeps
 * the state's value, no reply keeps all), and the change laid over that. A DPI field the state
 * changed while the read was under way (`before` is the record when the write began) is newer
 * than the mouse's answer and stays as the state has it.
 */
export function mergeConfigChange<R extends DpiFields>(
  stateRecord: R,
  mouseRecord: Partial<R> | null | undefined,
  change: Partial<R>,
  before: R = stateRecord,
): R {
  const merged: R = { ...stateRecord };
  if (mouseRecord) {
    for (const field of MOUSE_DPI_FIELDS) {
      const value = mouseRecord[field];
      if (value !== undefined && stateRecord[field] === before[field]) merged[field] = value as R[typeof field];
    }
  }
  return { ...merged, ...change };
}

/** What a write sees of the application state at one moment. */
export interface ConfigSnapshot<R> {
  mouse:
    | {
        getMouseConfigInfo(): Promise<R | null | undefined>;
        setMouseConfigData(record: R): Promise<unknown>;
      }
    | null
    | undefined;
  record: R | null | undefined;
  /** the profile being edited (its index); a write begun for one profile never lands in another */
  profile: unknown;
}

/** What one write needs of the application state. */
export interface ConfigWriteContext<R> {
  /** the state as it is when called: the write looks before and after the mouse's read */
  snapshot(): ConfigSnapshot<R>;
  /** Puts the record into the shared state and into the profile being edited. */
  store(record: R): void;
}

/** The state after the read, when it still belongs to the write's mouse and profile. */
function stillOurs<R>(ctx: ConfigWriteContext<R>, start: ConfigSnapshot<R>): R | undefined {
  const now = ctx.snapshot();
  if (now.mouse !== start.mouse || now.profile !== start.profile || !now.record) {
    console.warn('configuration write dropped: the profile or the device changed meanwhile');
    return undefined;
  }
  return now.record;
}

/**
 * Writes one change: nothing without a device or a record; else read, merge into the state as
 * it is after the read, store, write. When the profile (or the device) changed while the read was
 * under way, the write is dropped and nothing is stored. A failure along the way falls back to
 * the state's record with the change laid over it, stored and written in the same way.
 */
export async function writeConfigChange<R extends DpiFields>(ctx: ConfigWriteContext<R>, change: Partial<R>): Promise<void> {
  const start = ctx.snapshot();
  const { mouse, record } = start;
  if (!mouse || !record) {
    console.warn('connectedMouse or mouseConfigInfo is null');
    return;
  }
  try {
    const fromMouse = await mouse.getMouseConfigInfo();
    const now = stillOurs(ctx, start);
    if (!now) return;
    const merged = mergeConfigChange(now, fromMouse, change, record);
    ctx.store(merged);
    await mouse.setMouseConfigData(merged);
    console.log('配置更新成功:', change);
  } catch (error) {
    console.error('配置更新失败:', error);
    const now = stillOurs(ctx, start);
    if (!now) return;
    const fallback: R = { ...now, ...change };
    ctx.store(fallback);
    await mouse.setMouseConfigData(fallback);
  }
}

/**
 * Runs tasks one after another in the order they were given; a failing task does not stop the
 * ones after it. The returned promise settles when the given task has run.
 */
export function createSerialQueue(): <T>(task: () => Promise<T>) => Promise<T> {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(task: () => Promise<T>) => {
    const run = tail.then(task);
    tail = run.catch(() => undefined);
    return run;
  };
}
