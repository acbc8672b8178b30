// The performance panel's write of one configuration change: re-read the mouse's DPI fields,
// merge, store, write. Writes are serialised, and each one merges from the state of the moment
// it runs, so a second choice made while a first is still on the wire ends in a record that
// holds both.
import { DPI_VALUE_FIELDS, type DpiFields } from './dpiLogic';

/** Fields that the panel takes fresh from the mouse before every write. */
export const MOUSE_DPI_FIELDS = ['dpi_index', 'dpi_count', ...DPI_VALUE_FIELDS] as const satisfies readonly (keyof DpiFields)[];

/**
 * A copy of the state's record in which the DPI fields the mouse reported replace the state's
 * (each separately; a field the reply lacks keeps the state's value, no reply keeps all), and
 * the change laid over that.
 */
export function mergeConfigChange<R extends DpiFields>(stateRecord: R, mouseRecord: Partial<R> | null | undefined, change: Partial<R>): R {
  const merged: R = { ...stateRecord };
  if (mouseRecord) {
    for (const field of MOUSE_DPI_FIELDS) {
      const value = mouseRecord[field];
      if (value !== undefined) merged[field] = value as R[typeof field];
    }
  }
  return { ...merged, ...change };
}

/** What one write needs of the application state, read when the write runs. */
export interface ConfigWriteContext<R> {
  mouse: {
    getMouseConfigInfo(): Promise<R | null | undefined>;
    setMouseConfigData(record: R): Promise<unknown>;
  } | null | undefined;
  record: R | null | undefined;
  /** Puts the record into the shared state and into the profile being edited. */
  store(record: R): void;
}

/**
 * Writes one change: nothing without a device or a record; else read, merge, store, write. A
 * failure along the way falls back to the state's record with the change laid over it, stored
 * and written in the same way.
 */
export async function writeConfigChange<R extends DpiFields>(ctx: ConfigWriteContext<R>, change: Partial<R>): Promise<void> {
  const { mouse, record } = ctx;
  if (!mouse || !record) {
    console.warn('connectedMouse or mouseConfigInfo is null');
    return;
  }
  try {
    const fromMouse = await mouse.getMouseConfigInfo();
    const merged = mergeConfigChange(record, fromMouse, change);
    ctx.store(merged);
    await mouse.setMouseConfigData(merged);
    console.log('配置更新成功:', change);
  } catch (error) {
    console.error('配置更新失败:', error);
    const fallback: R = { ...record, ...change };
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
