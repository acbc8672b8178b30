// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import '../locales/i18n';
import { MouseContextProvider } from '../state';
import { testStore } from '../state/testDeps';
import { MainPage } from './MainPage';

vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);

describe('MainPage auto-connect', () => {
  it('makes one attempt for a named device that cannot be found, not one per render', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const pick = vi.fn(async () => undefined);
    const store = testStore(pick);
    window.history.replaceState(null, '', '/?productName=VORNAX08');
    render(
      <MantineProvider>
        <MouseContextProvider store={store}>
          <MainPage />
        </MouseContextProvider>
      </MantineProvider>,
    );
    // The attempt starts once the device page's files are loaded.
    await waitFor(() => expect(pick).toHaveBeenCalledTimes(1), { timeout: 10_000 });
    await act(async () => {
      await new Promise((r) => setTimeout(r, 400));
    });
    expect(store.getState().deviceName).toBe('VORNAX08');
    expect(pick).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('home-page')).toBeInTheDocument();

    // Renders that follow (a menu opened, the rescans) start no new attempt on their own.
    act(() => screen.getByTestId('background-menu').click());
    await act(async () => {
      await new Promise((r) => setTimeout(r, 400));
    });
    expect(pick).toHaveBeenCalledTimes(1);
    window.history.replaceState(null, '', '/');
  }, 20_000); // the device page's modules load first, which takes a while on a busy machine
});
