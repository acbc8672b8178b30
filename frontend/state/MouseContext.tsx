// MouseContext: the application state published to every screen. Screens subscribe with a
// selector (`useMouseContext(s => s.mouseKeys)`) so they re-render only for what they read,
// and call the published setters and operations; they keep no copy of the device settings.
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { createDefaultDeps } from './defaultDeps';
import { createMouseStore, type MouseStore } from './store';
import type { MouseContextValue, MouseStoreDeps } from './types';
import { useAppTranslation } from './useAppTranslation';

/** The store of the mounted provider; null outside it. */
export const MouseContext = createContext<MouseStore | null>(null);

export interface MouseContextProviderProps {
  children?: ReactNode;
  /** the device link and model to build the state over (tests); the real ones by default */
  deps?: MouseStoreDeps;
  /** an existing store to publish instead of a new one (tests) */
  store?: MouseStore;
}

/** Mounts the state, the profile and macro stores and the operations around its children. */
export function MouseContextProvider({ children, deps, store: given }: MouseContextProviderProps) {
  const { t } = useAppTranslation('common');
  const [store] = useState<MouseStore>(() => {
    const created = given ?? createMouseStore(deps ?? createDefaultDeps());
    created.setState({ t: (key: string) => t(key) });
    return created;
  });
  useEffect(() => {
    store.setState({ t: (key: string) => t(key) });
  }, [store, t]);
  return <MouseContext.Provider value={store}>{children}</MouseContext.Provider>;
}

const EMPTY = {} as MouseContextValue;
const emptyStore = {
  getState: () => EMPTY,
  getInitialState: () => EMPTY,
  setState: () => {},
  subscribe: () => () => {},
} as unknown as MouseStore;

/** The whole record (re-renders on every change), or the part a selector picks. Outside the provider the record is empty. */
export function useMouseContext(): MouseContextValue;
export function useMouseContext<T>(selector: (state: MouseContextValue) => T): T;
export function useMouseContext<T>(selector?: (state: MouseContextValue) => T): T | MouseContextValue {
  const store = useContext(MouseContext) ?? emptyStore;
  return useStore(store, selector ?? ((s: MouseContextValue) => s as unknown as T));
}

/** The store itself, for code that reads it when it runs (`getState()`). */
export function useMouseStore(): MouseStore | null {
  return useContext(MouseContext);
}
