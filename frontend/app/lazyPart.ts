// A part of the page fetched as its own file on first use. `preload` fetches it ahead (after
// the home page is idle), so that a later first show renders at once instead of suspending.
import { createElement, lazy, useState, type ComponentType } from 'react';

export type LazyPart<P extends object = object> = ComponentType<P> & {
  /** Starts the fetch (once) and settles with the loaded component. */
  preload(): Promise<ComponentType<P>>;
};

export function lazyPart<P extends object = object>(load: () => Promise<ComponentType<P>>): LazyPart<P> {
  let loaded: ComponentType<P> | undefined;
  let pending: Promise<ComponentType<P>> | undefined;
  const preload = () => {
    pending ??= load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        // A failed fetch may be tried again by the next use.
        pending = undefined;
        throw error;
      },
    );
    return pending;
  };
  const Suspending = lazy(async () => ({ default: await preload() }));
  function Part(props: P) {
    // Chosen once per mounted instance: switching from the suspending wrapper to the loaded
    // component later would remount the part and lose its state.
    const [Component] = useState<ComponentType<P>>(() => loaded ?? Suspending);
    return createElement(Component, props);
  }
  return Object.assign(Part, { preload });
}

/** Runs `task` once the page is idle (or after `fallbackMs` where the page cannot tell). */
export function whenIdle(task: () => void, fallbackMs = 1000): () => void {
  const w = window as Window & {
    requestIdleCallback?: (cb: () => void, options?: { timeout: number }) => number;
    cancelIdleCallback?: (id: number) => void;
  };
  if (typeof w.requestIdleCallback === 'function') {
    const id = w.requestIdleCallback(task, { timeout: 3 * fallbackMs });
    return () => w.cancelIdleCallback?.(id);
  }
  const id = setTimeout(task, fallbackMs);
  return () => clearTimeout(id);
}
