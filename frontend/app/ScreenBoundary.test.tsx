// @vitest-environment jsdom
import { MantineProvider } from '@mantine/core';
import { Notifications, notifications } from '@mantine/notifications';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../locales/i18n';
import { MouseContextProvider, type MouseDeviceLike } from '../state';
import { writeText } from '../state/storage';
import { testStore } from '../state/testDeps';
import { ScreenBoundary } from './ScreenBoundary';
import { StorageFailureNotice } from './StorageNotice';

afterEach(() => {
  cleanup();
  notifications.clean();
  vi.restoreAllMocks();
  window.history.replaceState(null, '', '/');
});

function Faulty({ fail }: { fail: boolean }) {
  if (fail) throw new TypeError('profiles.forEach is not a function');
  return <div>fine</div>;
}

function show(children: React.ReactNode) {
  localStorage.setItem('lang', 'en_US');
  const store = testStore();
  store.setState({ deviceStatus: true, deviceName: 'VORNAX08', currentTab: 'mousekey', connectedMouse: {} as MouseDeviceLike });
  render(
    <MantineProvider>
      <Notifications />
      <MouseContextProvider store={store}>{children}</MouseContextProvider>
    </MantineProvider>,
  );
  return store;
}

describe('ScreenBoundary', () => {
  it('keeps a fault inside its screen, logs it and offers the way back to the home page', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    window.history.replaceState(null, '', '/?productName=VORNAX08');
    const store = show(
      <>
        <ScreenBoundary name="profile sidebar">
          <Faulty fail />
        </ScreenBoundary>
        <ScreenBoundary name="keys">
          <Faulty fail={false} />
        </ScreenBoundary>
      </>,
    );
    expect(await screen.findByText('This screen could not be shown')).toBeInTheDocument();
    expect(screen.getByText('fine')).toBeInTheDocument();
    expect(error.mock.calls.some((c) => String(c[0]).includes('profile sidebar') && c[1] instanceof TypeError)).toBe(true);

    act(() => fireEvent.click(screen.getByRole('button', { name: 'My device' })));
    expect(store.getState()).toMatchObject({ deviceStatus: false, connectedMouse: undefined, deviceName: '', currentTab: '' });
    expect(window.location.search).toBe('');
  });
});

describe('StorageFailureNotice', () => {
  it('says once that changes could not be saved, until a write succeeds again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    show(<StorageFailureNotice />);
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    act(() => {
      expect(writeText('a', 'x')).toBe(false);
      writeText('b', 'y');
    });
    expect(await screen.findAllByText('Changes could not be saved')).toHaveLength(1);
    setItem.mockRestore();
    act(() => {
      expect(writeText('a', 'x')).toBe(true);
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    act(() => void writeText('a', 'x'));
    expect(await screen.findAllByText('Changes could not be saved')).toHaveLength(2);
  });
});
