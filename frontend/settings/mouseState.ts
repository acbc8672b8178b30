// How the settings screens reach the application state and the translations: a selector hook
// for what they render, a reader for what their handlers use when they run (never a value
// captured at render), and the lookup of user texts.
import { useCallback } from 'react';
import { useAppTranslation, useMouseContext, useMouseStore, type MouseContextValue } from '../state';

export type MouseState = MouseContextValue;
export type ReadMouseState = () => MouseState;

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

/**
 * Shows a user text (a profile name) as typed unless it is exactly a translation key: no
 * namespace, nesting or placeholder parsing of the text itself, so "a:b" and "{{x}}" show as
 * they are, while "onboardConfig" or "wave" show their text.
 */
export function useUserText(): (text: string) => string {
  const { t, i18n } = useSettingsTranslation();
  return useCallback(
    (text: string) => {
      if (!text || !i18n.exists(text, { nsSeparator: false, keySeparator: false })) return text;
      return t(text, { nsSeparator: false, keySeparator: false, interpolation: { skipOnVariables: true } });
    },
    [t, i18n],
  );
}
