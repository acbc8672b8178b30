// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import '../locales/i18n';
import { MouseContextProvider } from '../state';
import { testStore } from '../state/testDeps';
import { MainPage } from './MainPage';

vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);

// The device page's files: at hand at once unless a test holds them back.
const devicePageFiles = vi.hoisted(() => ({ load: (): Promise<unknown> => Promise.resolve() }));
vi.mock('./devicePage.lazy', () => ({
  LazyDevicePage: () => <div data-testid="device-page" />,
  preloadDevicePage: () => devicePageFiles.load(),
}));

describe('MainPage auto-connect', () => {
  afterEach(cleanup);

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
  });

  it('starts the connect only once the device page\'s files are loaded', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let arrive!: () => void;
    const files = new Promise<void>((resolve) => (arrive = resolve));
    devicePageFiles.load = () => files;
    const pick = vi.fn(async () => undefined);
    window.history.replaceState(null, '', '/?productName=VORNAX08');
    render(
      <MantineProvider>
        <MouseContextProvider store={testStore(pick)}>
          <MainPage />
        </MouseContextProvider>
      </MantineProvider>,
    );
    await act(async () => {
      await new Promise((r) => setTimeout(r, 100));
    });
    expect(pick).not.toHaveBeenCalled();
    await act(async () => arrive());
    await waitFor(() => expect(pick).toHaveBeenCalledTimes(1));
    window.history.replaceState(null, '', '/');
    devicePageFiles.load = () => Promise.resolve();
  });
});
