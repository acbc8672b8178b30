// @vitest-environment jsdom
import { act, cleanup, render, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createI18n } from '../locales/i18n';
import { IPC_SHELL_MODULE, resetSettingsStore } from './settingsStore';
import { useAppTranslation } from './useAppTranslation';

const w = window as unknown as Record<string, unknown>;
const tables: Record<string, Record<string, string>> = { es_ES: { hello: 'Hola' }, en_US: { hello: 'Hello' } };

function setup() {
  const { instance } = createI18n(async (code) => tables[code] ?? {});
  const wrapper = ({ children }: { children: ReactNode }) => <I18nextProvider i18n={instance}>{children}</I18nextProvider>;
  return { instance, wrapper };
}

/** The web-view shell's invoke channel; gives the languages it was sent. */
function webViewHost(reject = false) {
  const invoke = vi.fn(async (_cmd: string, _args: { lang: string }) => {
    if (reject) throw null;
    return null;
  });
  w.__APP_HOST__ = {};
  w.__APP_HOST_INTERNALS__ = { invoke };
  return () => invoke.mock.calls.map(([cmd, args]) => `${cmd}:${args.lang}`);
}

/** The IPC shell's message object behind a module loader. */
function ipcShell(values: Record<string, unknown> = {}, canRemove = true) {
  const listeners: ((event: unknown, ...args: unknown[]) => void)[] = [];
  const sent: unknown[][] = [];
  const messenger = {
    sendSync: (_channel: string, key: string) => values[key],
    send: (...args: unknown[]) => void sent.push(args),
    on: (_channel: string, l: (event: unknown, ...args: unknown[]) => void) => void listeners.push(l),
    ...(canRemove && {
      removeListener: (_channel: string, l: (event: unknown, ...args: unknown[]) => void) => {
        listeners.splice(listeners.indexOf(l), 1);
      },
    }),
  };
  w.require = (name: string) => (name === IPC_SHELL_MODULE ? messenger : undefined);
  const emit = (key: string, value: unknown) => act(() => listeners.forEach((l) => l({}, key, value, undefined)));
  return { sent, emit, listeners };
}

beforeEach(() => {
  localStorage.clear();
  resetSettingsStore();
});
afterEach(() => {
  // Unmount before the DOM goes away: a table that loads late must not re-render a dead tree.
  cleanup();
  for (const key of ['__APP_HOST__', '__APP_HOST_INTERNALS__', 'require']) delete w[key];
  vi.unstubAllGlobals();
});

describe('language at start', () => {
  it('web-view shell, empty storage: Spanish, stored in all three keys, one host call per component', async () => {
    const calls = webViewHost();
    const { wrapper, instance } = setup();
    function Label() {
      const { t } = useAppTranslation();
      return <span>{t('hello')}</span>;
    }
    const view = render(<><Label /><Label /></>, { wrapper });
    await waitFor(() => expect(view.getAllByText('Hola')).toHaveLength(2));
    expect(calls()).toEqual(['update_tray_language:es_ES', 'update_tray_language:es_ES']);
    expect([localStorage.getItem('store_language'), localStorage.getItem('language'), localStorage.getItem('lang')]).toEqual(['"es_ES"', 'es_ES', 'es_ES']);
    expect([instance.language, document.documentElement.lang]).toEqual(['es_ES', 'es']);
  });

  it.each([
    ['language', 'de_DE', 'es_ES'],
    ['language', 'en', 'en_US'],
    ['store_language', '"de_DE"', 'es_ES'],
    ['store_language', '"en-GB"', 'en_US'],
    ['store_language', 'en_US', 'en_US'],
  ])('web-view shell with %s = %s starts in %s', (key, value, want) => {
    webViewHost();
    localStorage.setItem(key, value);
    const { result } = renderHook(() => useAppTranslation(), { wrapper: setup().wrapper });
    expect(result.current.lang).toBe(want);
  });

  it.each([
    ['zh_CN', 'fr-FR', 'es_ES'],
    ['en_US', 'es-ES', 'en_US'],
    ['', 'en-GB', 'en_US'],
    ['', 'zh-CN', 'es_ES'],
  ])('plain browser with lang %j and browser %s starts in %s, with no host call', (lang, browser, want) => {
    if (lang) localStorage.setItem('lang', lang);
    vi.stubGlobal('navigator', { ...navigator, language: browser });
    const { result } = renderHook(() => useAppTranslation(), { wrapper: setup().wrapper });
    expect(result.current.lang).toBe(want);
    expect(localStorage.getItem('language')).toBeNull();
  });
});

describe('changeLanguage', () => {
  it('web-view shell: the changing component sends the new code twice', async () => {
    const calls = webViewHost();
    const { result } = renderHook(() => useAppTranslation(), { wrapper: setup().wrapper });
    act(() => result.current.changeLanguage('en-US'));
    expect(result.current.lang).toBe('en_US');
    expect(calls()).toEqual(['update_tray_language:es_ES', 'update_tray_language:en_US', 'update_tray_language:en_US']);
    expect([localStorage.getItem('store_language'), localStorage.getItem('language'), localStorage.getItem('lang')]).toEqual(['"en_US"', 'en_US', 'en_US']);
    await waitFor(() => expect(result.current.t('hello')).toBe('Hello'));
  });

  it('a rejected host command is only a warning', async () => {
    webViewHost(true);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { result } = renderHook(() => useAppTranslation(), { wrapper: setup().wrapper });
    act(() => result.current.changeLanguage('en_US'));
    await waitFor(() => expect(warn).toHaveBeenCalledWith('update_tray_language failed:', null));
    expect(result.current.lang).toBe('en_US');
  });

  it('plain browser: the code is used as given and only "lang" is written', () => {
    const { result } = renderHook(() => useAppTranslation(), { wrapper: setup().wrapper });
    act(() => result.current.changeLanguage('en_US'));
    expect([localStorage.getItem('lang'), localStorage.getItem('language')]).toEqual(['en_US', null]);
  });
});

describe('IPC shell', () => {
  it('follows a "language" change of the shell and ignores other keys', () => {
    const shell = ipcShell({ language: 'es_ES' });
    const { result } = renderHook(() => useAppTranslation(), { wrapper: setup().wrapper });
    shell.emit('theme', 'en_US');
    expect(result.current.lang).toBe('es_ES');
    shell.emit('language', 'en-GB');
    expect(result.current.lang).toBe('en_US');
    expect(shell.sent).toContainEqual(['store-set', 'language', 'en_US']);
  });

  it.each([true, false])('keeps one subscription per component across changes (shell can remove listeners: %s)', async (canRemove) => {
    const shell = ipcShell({ language: 'es_ES' }, canRemove);
    const { result } = renderHook(() => useAppTranslation(), { wrapper: setup().wrapper });
    shell.emit('language', 'en_US');
    act(() => result.current.changeLanguage('es_ES'));
    await waitFor(() => expect(result.current.t('hello')).toBe('Hola'));
    shell.emit('language', 'en_US');
    await waitFor(() => expect(result.current.t('hello')).toBe('Hello'));
    expect(shell.listeners).toHaveLength(1);
  });

  it('tells the shell about a change', () => {
    const shell = ipcShell();
    const { result } = renderHook(() => useAppTranslation(), { wrapper: setup().wrapper });
    act(() => result.current.changeLanguage('en'));
    expect(shell.sent).toContainEqual(['app:language-changed', 'en_US']);
  });

  it('works from local storage when the message object cannot be had', () => {
    w.require = () => {
      throw new Error('no module');
    };
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem('language', 'en_US');
    const { result } = renderHook(() => useAppTranslation(), { wrapper: setup().wrapper });
    expect(result.current.lang).toBe('en_US');
    expect(error).toHaveBeenCalledWith('初始化 Store 失败:', expect.any(Error));
  });
});
