// @vitest-environment jsdom
import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../locales/i18n';
import { defaultDescriptor } from '../model';
import { MouseContextProvider, type MouseDeviceLike } from '../state';
import { testStore } from '../state/testDeps';
import { PerformancePanel } from './PerformancePanel';

afterEach(cleanup);

describe('PerformancePanel', () => {
  it('a mouse whose read and write both fail leaves the choice shown and the failure in the console only', async () => {
    localStorage.setItem('lang', 'en_US');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const fail = () => Promise.reject(new Error('device gone'));
    const mouse = { getMouseConfigInfo: vi.fn(fail), setMouseConfigData: vi.fn(fail), setLightMode: vi.fn(async () => true) };
    const store = testStore();
    store.setState({
      connectedMouse: mouse as unknown as MouseDeviceLike,
      connectMode: '2.4G连接',
      mouseConfigInfo: { ...defaultDescriptor.DefaultProfile.defaultConfig },
    });
    render(
      <MantineProvider>
        <MouseContextProvider store={store}>
          <PerformancePanel />
        </MouseContextProvider>
      </MantineProvider>,
    );
    fireEvent.click(await screen.findByRole('radio', { name: 'Reverse' }, { timeout: 5000 }));
    // The read fails, then the fallback write fails too; that failure must not escape as an
    // unhandled rejection (vitest fails the run on one).
    await waitFor(() => expect(error).toHaveBeenCalledTimes(2));
    expect(mouse.setMouseConfigData).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('radio', { name: 'Reverse' })).toBeChecked();
    expect(store.getState().mouseConfigInfo?.scroll_flag).toBe(1);
  });
});
