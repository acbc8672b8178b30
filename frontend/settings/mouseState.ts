// How the settings screens reach the application state and the translations: a selector hook
// for what they render, a reader for what their handlers use when they run (never a value
// captured at render). User texts are shown through the state's `useUserText`.
import { useCallback } from 'react';
import { useAppTranslation, useMouseContext, useMouseStore, type MouseContextValue, type ReadState } from '../state';

export type MouseState = MouseContextValue;
export type ReadMouseState = ReadState;

/** The part of the state a screen renders; it re-renders only when that part changes. */
export function useMouseState<T>(selector: (state: MouseState) => T): T {
  return useMouseContext(selector);
}

const EMPTY = {} as MouseState;

/** A reader of the whole state as it is when called. Outside the provider the record is empty. */
export function useReadMouseState(): ReadMouseState {
  const store = useMouseStore();
  return useCallback(() => (store ? store.getState() : EMPTY), [store]);
}

/** The screens' translation hook (the default namespace). */
export function useSettingsTranslation() {
  return useAppTranslation('');
}
