// @vitest-environment jsdom
import { MantineProvider } from '@mantine/core';
import { Notifications, notifications } from '@mantine/notifications';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import en from '../locales/en_US.json';
import '../locales/i18n';
import { MouseContextProvider, type MouseDeviceLike } from '../state';
import { testStore } from '../state/testDeps';
import type { FirmwareProgress } from '../firmware';
import { buildSettingRows, compareVersionParts, firmwareImagePath, SystemSettingsPage } from './SystemSettingsPage';

/** Stands in for the update manager: each update waits until the test settles it. */
const fakeManager = vi.hoisted(() => ({
  calls: [] as unknown[][],
  progress: null as ((p: FirmwareProgress) => void) | null,
  settle: (_ok: boolean) => {},
}));
vi.mock('../firmware', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../firmware')>()),
  FirmwareUpdateManager: class {
    setProgressCallback(cb: ((p: FirmwareProgress) => void) | null) {
      fakeManager.progress = cb;
    }
    startUpdate(...args: unknown[]) {
      fakeManager.calls.push(args);
      return new Promise<boolean>((resolve) => (fakeManager.settle = resolve));
    }
    cancel() {}
  },
}));

const WIRED = '有线连接';
const RECEIVER = '2.4G连接';
const BLUETOOTH = '蓝牙连接';
const tEn = (key: string) => (en as Record<string, string>)[key] ?? key;

afterEach(() => {
  cleanup();
  notifications.clean();
});

describe('compareVersionParts', () => {
  it.each([
    ['1.0.0', '1.0.0', 0],
    ['0.9.9', '1.0.0', 1],
    ['2.2.5', '1.0.0', -1],
    ['2.9.9', '2.10.0', 1],
    ['1.0', '1.0.0', 0],
    ['1.0.0.1', '1.0.0', -1],
    ['1.x.0', '1.0.0', 0],
    ['', '0.0.1', 1],
  ])('%s against %s gives %d', (a, b, result) => {
    expect(compareVersionParts(a, b)).toBe(result);
  });
});

describe('setting rows', () => {
  const offer = 'Detected latest version：V1.0.0，Please update';
  it.each([
    [WIRED, '0.9.9', offer, 'Upgrade', 'normal'],
    [WIRED, '1.0.0', 'The firmware is already up to date, no update is needed', 'Latest', 'disable'],
    [WIRED, '2.2.5', 'The firmware is already up to date, no update is needed', 'Latest', 'disable'],
    [RECEIVER, '0.9.9', offer, 'Pending connection', 'disable'],
    [BLUETOOTH, '1.0.0', 'The firmware is already up to date, no update is needed', 'Pending connection', 'disable'],
    ['USB', '0.9.9', offer, 'Pending connection', 'disable'],
  ])('%s at %s', (mode, version, tips, btn, status) => {
    const [row, restore] = buildSettingRows(tEn, mode, version, '1.0.0');
    expect(row).toMatchObject({ key: 'mouseVersion', name: `Mouse firmware version:${version}`, tips, btn, status });
    expect(restore).toMatchObject({ key: 'restoreFactorySetting', name: 'Restore factory settings', btn: 'Restore', status: 'normal' });
  });
});

describe('firmwareImagePath', () => {
  it('takes the build setting, else the image under the asset base', () => {
    expect(firmwareImagePath('/images/fw.bin')).toBe('/images/fw.bin');
    expect(firmwareImagePath('')).toBe('firmware/K917_A_3395_OVRENT_W640_260309_V2.2.5(1).bin');
  });
});

// Commits of the page's tree (a React profiler around it).
const commits = { count: 0 };

function showPage(state: { connectMode: string; deviceVersion: string }, restore?: (d: MouseDeviceLike | undefined) => Promise<void>) {
  localStorage.setItem('lang', 'en_US');
  const store = testStore();
  store.setState({ ...state, connectedMouse: { vendorId: 0xa8a4, productId: 0x2255 } as unknown as MouseDeviceLike });
  if (restore) store.setState({ restoreFactorySettings: restore });
  render(
    <MantineProvider>
      <Notifications />
      <MouseContextProvider store={store}>
        <Profiler id="page" onRender={() => commits.count++}>
          <SystemSettingsPage />
        </Profiler>
      </MouseContextProvider>
    </MantineProvider>,
  );
  return store;
}

const part = (row: string, name: string) => document.querySelector(`[data-row="${row}"] [data-part="${name}"]`) as HTMLElement;

// Rendering the kit's dialogs in jsdom is slow on a busy machine.
describe('SystemSettingsPage', { timeout: 20000 }, () => {
  it.each([
    [WIRED, '0.9.9', 'rgb(0, 102, 255)', '1', false],
    [WIRED, '1.0.0', 'rgb(255, 255, 255)', '0.5', true],
    [RECEIVER, '0.9.9', 'rgb(0, 102, 255)', '0.5', true],
  ])('%s at %s: tip colour %s, opacity %s', async (mode, version, color, opacity, disabled) => {
    showPage({ connectMode: mode, deviceVersion: version });
    await waitFor(() => expect(part('mouseVersion', 'name')).toHaveTextContent(`Mouse firmware version:${version}`));
    const tips = part('mouseVersion', 'tips');
    expect([tips.style.color, tips.style.opacity]).toEqual([color, opacity]);
    expect((part('mouseVersion', 'button') as HTMLButtonElement).disabled).toBe(disabled);
    expect(part('restoreFactorySetting', 'tips').style.opacity).toBe('0.5');
    expect(screen.getByText(/To ensure a stable online upgrade/)).toBeInTheDocument();
  });

  it('restores on confirm, shows the notice and closes the dialog', async () => {
    const restore = vi.fn(async () => {});
    showPage({ connectMode: WIRED, deviceVersion: '1.0.0' }, restore);
    await waitFor(() => expect(part('restoreFactorySetting', 'button')).toHaveTextContent('Restore'));
    fireEvent.click(part('restoreFactorySetting', 'button'));
    await screen.findByText(/This operation will clear all settings/);
    await act(async () => fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Restore' })));
    expect(restore).toHaveBeenCalledTimes(1);
    expect(await screen.findByText('Mouse reset')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText(/This operation will clear all settings/)).toBeNull());
  });

  const openRestore = async () => {
    await waitFor(() => expect(part('restoreFactorySetting', 'button')).toHaveTextContent('Restore'));
    fireEvent.click(part('restoreFactorySetting', 'button'));
    await screen.findByText(/This operation will clear all settings/);
    return within(screen.getByRole('dialog')).getByRole('button', { name: 'Restore' });
  };

  it('without a device the restore fails: the failure notice shows and the dialog stays open', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = showPage({ connectMode: WIRED, deviceVersion: '1.0.0' });
    store.setState({ connectedMouse: undefined });
    const keysBefore = store.getState().mouseKeys;
    await act(async () => fireEvent.click(await openRestore()));
    expect(await screen.findByText('Set failed')).toBeInTheDocument();
    expect(screen.queryByText('Mouse reset')).toBeNull();
    expect(screen.getByText(/This operation will clear all settings/)).toBeInTheDocument();
    expect(store.getState().mouseKeys).toBe(keysBefore);
  });

  it('a second confirm while a restore runs does nothing', async () => {
    let finish = () => {};
    const restore = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    showPage({ connectMode: WIRED, deviceVersion: '1.0.0' }, restore);
    const confirm = await openRestore();
    await act(async () => fireEvent.click(confirm));
    await act(async () => fireEvent.click(confirm));
    expect(restore).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    expect(await screen.findByText('Mouse reset')).toBeInTheDocument();
  });

  it('runs an update through the manager, shows each result, and a new update keeps its progress', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    showPage({ connectMode: WIRED, deviceVersion: '0.9.9' });
    await waitFor(() => expect(part('mouseVersion', 'button')).toHaveTextContent('Upgrade'));
    fireEvent.click(part('mouseVersion', 'button'));
    const confirm = async () => {
      const dialog = await screen.findByRole('dialog');
      fireEvent.click(within(dialog).getByRole('button', { name: 'Confirm upgrade' }));
      await waitFor(() => expect(within(dialog).queryByRole('button')).toBeNull());
      return dialog;
    };
    const dialog = await confirm();
    expect(fakeManager.calls.at(-1)).toEqual([0xa8a4, 0x2255, '', 'firmware/K917_A_3395_OVRENT_W640_260309_V2.2.5(1).bin']);
    act(() => fakeManager.progress!({ percent: 50.5, message: '50%', status: 'updating' }));
    expect(within(dialog).getByTestId('firmware-progress-message')).toHaveTextContent('50%');
    // The transfer reports after each block: the page redraws when what it shows changes (React
    // may run it once more after a change before it sees that nothing did), not 400 times.
    const before = commits.count;
    for (let i = 1; i <= 400; i++) {
      const percent = 50.5 + i / 200;
      act(() => fakeManager.progress!({ percent, message: `${Math.floor(percent)}%`, status: 'updating' }));
    }
    expect(within(dialog).getByTestId('firmware-progress-message')).toHaveTextContent('52%');
    expect(commits.count - before).toBeLessThan(10);
    await act(async () => fakeManager.settle(true));
    expect(await screen.findByText('Firmware upgrade successful! The device will automatically restart')).toBeInTheDocument();

    // A second update within the first one's 3000 ms progress reset keeps its own progress.
    await confirm();
    act(() => fakeManager.progress!({ percent: 10, message: '10%', status: 'updating' }));
    await act(() => new Promise((r) => setTimeout(r, 3200)));
    expect(within(dialog).getByTestId('firmware-progress-message')).toHaveTextContent('10%');
    await act(async () => fakeManager.settle(false));
    expect(await screen.findByText('Firmware upgrade failed, please try again')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Confirm upgrade' })).toBeInTheDocument();
  });
});
