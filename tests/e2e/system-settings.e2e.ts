// The system settings tab against the virtual mouse: the version row by connection and version,
// a firmware update of a small test image over the update channel (progress, notice, the flash,
// the restart), a missing image that must never reach the mouse, and the factory restore.
import { readFileSync } from 'node:fs';
import { expect, test, type Page } from '@playwright/test';
import type { MouseOptions } from '../../testing/virtual-mouse';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';
import { flashOf, updateChannelState, UPDATE_KIND, type UpdateChannelOptions } from '../../testing/virtual-mouse/update-channel';
import { deviceCards, openDevicePage, startInLanguage, tab, within } from './helpers/app';

const IMAGE = readFileSync(new URL('./fixtures/firmware-test.bin', import.meta.url));
const BASE = 0x0001_0000;

async function openSystemTab(page: Page, mouse: MouseOptions) {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [mouse] });
  await openDevicePage(page);
  await tab(page, 'System settings').click();
  await expect(versionRow(page)).toBeVisible();
}

const panel = (page: Page) => page.locator('[data-tab="mousesetting"]');
const versionRow = (page: Page) => panel(page).locator('[data-row="mouseVersion"]');
const restoreRow = (page: Page) => panel(page).locator('[data-row="restoreFactorySetting"]');
const updateMouse = (version: string, options: UpdateChannelOptions = {}): MouseOptions => ({
  preset: 'wired',
  state: { version },
  endpoints: [{ kind: UPDATE_KIND, options }],
});

/** The image address the shipped page asks for is answered with the test image of the test server. */
async function serveTestImage(page: Page) {
  await page.route('**/firmware/*.bin', (route) => route.continue({ url: new URL('/__fixtures__/firmware-test.bin', route.request().url()).href }));
}

async function confirmUpdate(page: Page) {
  await versionRow(page).getByRole('button', { name: 'Upgrade' }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByText('Are you sure you want to start firmware upgrade?', { exact: false })).toBeVisible();
  await dialog.getByRole('button', { name: 'Confirm upgrade' }).click();
  return dialog;
}

test.describe('system settings page', () => {
  test('a wired mouse at 0.9.9 is offered the update', async ({ page }) => {
    await openSystemTab(page, { preset: 'wired', state: { version: '0.9.9' } });
    await expect(versionRow(page).locator('[data-part="name"]')).toHaveText('Mouse firmware version:0.9.9');
    const tip = versionRow(page).locator('[data-part="tips"]');
    await expect(tip).toHaveText('Detected latest version：V1.0.0，Please update');
    await expect(tip).toHaveCSS('color', 'rgb(0, 102, 255)');
    await expect(versionRow(page).getByRole('button', { name: 'Upgrade' })).toBeEnabled();
  });

  test('a wired mouse at 1.0.0 is up to date', async ({ page }) => {
    await openSystemTab(page, { preset: 'wired', state: { version: '1.0.0' } });
    await expect(versionRow(page).locator('[data-part="tips"]')).toHaveText('The firmware is already up to date, no update is needed');
    await expect(versionRow(page).getByRole('button', { name: 'Latest' })).toBeDisabled();
  });

  test('a mouse on the receiver waits for the cable', async ({ page }) => {
    await openSystemTab(page, { preset: 'receiver', state: { version: '0.9.9' } });
    await expect(versionRow(page).getByRole('button', { name: 'Pending connection' })).toBeDisabled();
    await expect(versionRow(page).locator('[data-part="tips"]')).toHaveCSS('opacity', '0.5');
  });

  test('an update writes the test image into the flash, and the mouse restarts with its new version', async ({ page }) => {
    await serveTestImage(page);
    await openSystemTab(page, updateMouse('0.9.9', { restartAfterMs: 2500 }));
    const dialog = await confirmUpdate(page);
    await expect(dialog.getByRole('progressbar')).toBeVisible();
    await expect(dialog.getByTestId('firmware-progress-message')).toHaveText(/^\d+%$/);
    await expect(page.getByText('Firmware upgrade successful! The device will automatically restart')).toBeVisible({ timeout: within(15_000) });
    // The update has ended: the dialog offers its buttons again.
    await expect(dialog.getByRole('button', { name: 'Confirm upgrade' })).toBeVisible();

    const vm = virtualMouse(page);
    const mouse = (await vm.snapshot()).mice[0];
    const channel = updateChannelState(mouse)!;
    expect(Buffer.from(flashOf(channel, BASE, IMAGE.length))).toEqual(IMAGE);
    expect(channel.finishes).toEqual([expect.objectContaining({ length: IMAGE.length, ok: true })]);
    expect(channel.cutShort).toBe(0);
    expect(await vm.problems()).toEqual([]);

    // The restart unplugs the mouse (the page goes home) and plugs it back with the new version.
    await expect(page.getByTestId('home-page')).toBeVisible({ timeout: within(10_000) });
    await expect(deviceCards(page)).toHaveCount(1, { timeout: within(10_000) });
    expect((await vm.snapshot()).mice[0]).toMatchObject({ plugged: true, state: { version: '1.0.0' } });
    expect(updateChannelState((await vm.snapshot()).mice[0])!.restarts).toBe(1);
  });

  test('reports the mouse sends during an update (status, battery) do not stop it', async ({ page }) => {
    await serveTestImage(page);
    const battery = [0xaa, 0x30, 0, 0, 0, 0, 0, 0, 80, 0];
    const status = [0xaa, 0xfa, 0, 0, 0, 0, 0, 0, 0, 1, 4];
    await openSystemTab(page, {
      ...updateMouse('0.9.9', { restartAfterMs: 2500 }),
      // Each comes in the wait of a step, just before that step's reply.
      faults: [
        { kind: 'interleave', endpoint: 'update', command: 0x01, times: 1, report: status },
        { kind: 'interleave', endpoint: 'update', command: 0x03, times: 2, report: battery },
        { kind: 'interleave', endpoint: 'update', command: 0x05, times: 20, report: battery },
      ],
    });
    const dialog = await confirmUpdate(page);
    await expect(page.getByText('Firmware upgrade successful! The device will automatically restart')).toBeVisible({ timeout: 15_000 });
    await expect(dialog.getByRole('button', { name: 'Confirm upgrade' })).toBeVisible();

    const vm = virtualMouse(page);
    const mouse = (await vm.snapshot()).mice[0];
    expect(mouse.faults).toEqual([]);
    const channel = updateChannelState(mouse)!;
    expect(Buffer.from(flashOf(channel, BASE, IMAGE.length))).toEqual(IMAGE);
    expect(channel.finishes).toEqual([expect.objectContaining({ length: IMAGE.length, ok: true })]);
    expect(await vm.problems()).toEqual([]);
  });

  test('a missing image fails the update and nothing reaches the update channel', async ({ page }) => {
    await openSystemTab(page, updateMouse('0.9.9'));
    const dialog = await confirmUpdate(page);
    await expect(page.getByText('Firmware upgrade failed, please try again')).toBeVisible({ timeout: within(10_000) });
    await expect(dialog.getByRole('button', { name: 'Confirm upgrade' })).toBeVisible();
    expect((await virtualMouse(page).log()).filter((e) => e.endpoint === 'update')).toEqual([]);
  });

  test('the factory restore writes the configuration, the lighting and the buttons', async ({ page }) => {
    await openSystemTab(page, { preset: 'wired', state: { version: '1.0.0', lighting: 3 } });
    await virtualMouse(page).clearLog();
    await restoreRow(page).getByRole('button', { name: 'Restore' }).click();
    const dialog = page.getByRole('dialog');
    await expect(dialog.getByText('This operation will clear all settings.', { exact: false })).toBeVisible();
    await expect(dialog.getByRole('button', { name: 'Restore' })).toBeFocused();
    await dialog.getByRole('button', { name: 'Restore' }).click();
    await expect(page.getByText('Mouse reset')).toBeVisible();
    await expect(dialog).toBeHidden();
    const commands = (await virtualMouse(page).log()).filter((e) => e.endpoint === 'vendor').map((e) => e.command);
    expect(commands).toEqual([0x0f, 0x21, 0x09]);
    expect((await virtualMouse(page).state()).lighting).toBe(0);
  });

  test('a second confirm while the restore runs does nothing', async ({ page }) => {
    await openSystemTab(page, { preset: 'wired', state: { version: '1.0.0' } });
    const vm = virtualMouse(page);
    await vm.clearLog();
    // The mouse is slow to take the configuration block, so the restore is still running at the second click.
    await vm.addFault({ kind: 'late', command: 0x0f, delayMs: 300, times: 1 });
    await restoreRow(page).getByRole('button', { name: 'Restore' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: 'Restore' }).dblclick();
    await expect(page.getByText('Mouse reset')).toBeVisible();
    await expect(dialog).toBeHidden();
    await page.waitForTimeout(300);
    const commands = (await vm.log()).filter((e) => e.endpoint === 'vendor').map((e) => e.command);
    expect(commands).toEqual([0x0f, 0x21, 0x09]);
    await expect(page.getByText('Mouse reset')).toHaveCount(1);
  });
});
