// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createI18n } from '../locales/i18n';
import { MouseContextProvider, useMouseContext, useMouseStore } from './MouseContext';
import { resetSettingsStore } from './settingsStore';
import { testDeps } from './testDeps';

beforeEach(() => {
  localStorage.clear();
  resetSettingsStore();
});
afterEach(cleanup);

describe('MouseContextProvider', () => {
  it('publishes the state with its translation lookup; selectors re-render only for their part', async () => {
    const { instance } = createI18n(async () => ({ fireKey: 'Tecla de disparo' }));
    const renders = { tab: 0 };
    function Tab() {
      renders.tab++;
      return <span data-testid="tab">{useMouseContext((s) => s.currentTab)}</span>;
    }
    function FireKey() {
      const t = useMouseContext((s) => s.t);
      return <span data-testid="fire">{t('fireKey')}</span>;
    }
    let store: ReturnType<typeof useMouseStore> = null;
    function Grab() {
      store = useMouseStore();
      return null;
    }
    render(
      <I18nextProvider i18n={instance}>
        <MouseContextProvider deps={testDeps()}>
          <Tab />
          <FireKey />
          <Grab />
        </MouseContextProvider>
      </I18nextProvider>,
    );
    await waitFor(() => expect(screen.getByTestId('fire')).toHaveTextContent('Tecla de disparo'));
    expect(screen.getByTestId('tab')).toHaveTextContent('home');
    const before = renders.tab;
    act(() => store!.getState().setSelKeyIndex(3));
    expect(renders.tab).toBe(before);
    act(() => store!.getState().setCurrentTab('mousedpi'));
    expect(screen.getByTestId('tab')).toHaveTextContent('mousedpi');
    expect(store!.getState().t('fireKey')).toBe('Tecla de disparo');
  });

  it('gives an empty record outside the provider', () => {
    function Outside() {
      const all = useMouseContext();
      return <span data-testid="out">{Object.keys(all).length}</span>;
    }
    render(<Outside />);
    expect(screen.getByTestId('out')).toHaveTextContent('0');
  });
});
