// The translation hook of every screen: the library's lookup plus this instance's language,
// the language choice at start, the apply step and `changeLanguage`.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation, type UseTranslationOptions } from 'react-i18next';
import type { i18n as I18n } from 'i18next';
import { DEFAULT_LANGUAGE, htmlLangOf, normalizeLanguage } from './languages';
import { isIpcShell, isWebViewShell } from '../platform';
import { updateTrayLanguage } from './hostBridge';
import { getIpcMessenger, getSettingsStore } from './settingsStore';
import { readText, writeText } from './storage';

const isDesktopShell = () => isWebViewShell() || isIpcShell();

const asText = (value: unknown): string => (value == null ? '' : String(value));

/** The language a new hook instance starts with. */
export function initialLanguage(): string {
  if (isDesktopShell()) {
    const store = getSettingsStore();
    const stored = asText(store?.get('language'));
    if (stored) return normalizeLanguage(stored);
    const code = normalizeLanguage(readText('language') || DEFAULT_LANGUAGE);
    store?.set('language', code);
    return code;
  }
  const lang = readText('lang');
  if (lang) return normalizeLanguage(lang);
  return normalizeLanguage(typeof navigator === 'undefined' ? '' : navigator.language);
}

function switchLibrary(i18n: I18n, code: string): void {
  i18n.changeLanguage(code).catch((error: unknown) => console.warn('changeLanguage failed:', error));
  if (typeof document !== 'undefined') document.documentElement.lang = htmlLangOf(code);
}

/** Keeps a language in storage and tells the shells about it. */
function applyLanguage(i18n: I18n, code: string): void {
  switchLibrary(i18n, code);
  writeText('lang', code);
  if (isDesktopShell()) {
    getSettingsStore()?.set('language', code);
    writeText('language', code);
  }
  if (isWebViewShell()) updateTrayLanguage(code);
}

function announceToIpcShell(code: string): void {
  try {
    getIpcMessenger().send('app:language-changed', code);
  } catch {
    // The shell may not be reachable; the change stands all the same.
  }
}

export function useAppTranslation(namespace?: string, options?: UseTranslationOptions<undefined>) {
  const result = useTranslation(namespace || undefined, options);
  const { i18n } = result;
  const [lang, setLang] = useState(initialLanguage);
  // Bumped by changeLanguage so the apply step runs again even for the same code.
  const [applyCount, setApplyCount] = useState(0);

  // The library hands out a new wrapper of its instance after every language change; keying the
  // apply step on it would make every older instance re-apply its stale language.
  const i18nRef = useRef(i18n);
  i18nRef.current = i18n;
  useEffect(() => {
    if (lang) applyLanguage(i18nRef.current, lang);
  }, [lang, applyCount]);

  // One subscription per mounted instance: resubscribing on every new instance wrapper would
  // pile up listeners where the shell's message object cannot remove one.
  useEffect(() => {
    if (!isIpcShell()) return;
    const store = getSettingsStore();
    if (!store) return;
    return store.watch((newValue, _old, key) => {
      if (key !== 'language' || !asText(newValue)) return;
      const code = normalizeLanguage(asText(newValue));
      setLang(code);
      switchLibrary(i18nRef.current, code);
    });
  }, []);

  const changeLanguage = useCallback(
    (code: string) => {
      const next = isDesktopShell() ? normalizeLanguage(code) : code;
      setLang(next);
      switchLibrary(i18n, next);
      if (isDesktopShell()) {
        getSettingsStore()?.set('language', next);
        writeText('language', next);
      }
      if (isIpcShell()) announceToIpcShell(next);
      if (isWebViewShell()) updateTrayLanguage(next);
      setApplyCount((n) => n + 1);
    },
    [i18n],
  );

  return { ...result, lang, changeLanguage };
}

const WHOLE_KEY = { nsSeparator: false, keySeparator: false } as const;

/**
 * Shows a user text (a profile or macro name) as typed unless it is exactly a translation key:
 * no namespace, nesting or placeholder parsing of the text itself, so "a:b" and "{{x}}" show as
 * they are, while "onboardConfig" or "wave" show their text. The key callouts show a record's
 * name through it too (a function's name is a key, a macro's is user text).
 */
export function useUserText(): (text: string) => string {
  const { t, i18n } = useAppTranslation('');
  return useCallback(
    (text: string) => {
      if (!text || !i18n.exists(text, WHOLE_KEY)) return text;
      return t(text, { ...WHOLE_KEY, interpolation: { skipOnVariables: true } });
    },
    [t, i18n],
  );
}
