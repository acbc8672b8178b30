// The performance tab against the virtual mouse: polling rate on the cable and on a receiver,
// the lighting effect with its wire order, the wheel direction, and two quick choices.
import { expect, test, type Page } from '@playwright/test';
import { decodeConfig, FACTORY_CONFIG, type PresetName } from '../../testing/virtual-mouse';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';
import { openDevicePage, pageTime, startInLanguage, tab } from './helpers/app';

async function openPerformanceTab(page: Page, preset: PresetName, config: Partial<typeof FACTORY_CONFIG> = {}) {
  await installVirtualMouse(page, { mice: [{ preset, state: { config } }] });
  await openDevicePage(page);
  await tab(page, /Performance|Rendimiento/).click();
  await expect(page.locator('[data-tab="mouseconfig"] .setting-card')).toHaveCount(3);
  await virtualMouse(page).clearLog();
}

const commands = async (page: Page) => (await virtualMouse(page).log()).map((e) => e.command);
const lastWrite = async (page: Page) => {
  const writes = (await virtualMouse(page).log()).filter((e) => e.command === 0x0f);
  return writes.length ? decodeConfig(writes.at(-1)!.bytes) : undefined;
};
const panel = (page: Page) => page.locator('[data-tab="mouseconfig"]');

test.describe('performance panel', () => {
  test('on the cable the polling rate shows only 1000, chosen, and choosing it sends nothing', async ({ page }) => {
    await openPerformanceTab(page, 'wired');
    const radios = panel(page).locator('.setting-card').nth(1).getByRole('radio');
    await expect(radios).toHaveCount(1);
    const only = panel(page).getByRole('radio', { name: '1000' });
    await expect(only).toBeChecked();
    await only.click();
    await pageTime(page, 200);
    expect(await commands(page)).toEqual([]);
  });

  test('on a receiver a polling rate is read, merged and written', async ({ page }) => {
    await openPerformanceTab(page, 'receiver');
    await expect(panel(page).locator('.setting-card').nth(1).getByRole('radio')).toHaveCount(4);
    // The mouse's level changes behind the page's back; the write must carry the mouse's DPI fields.
    await virtualMouse(page).setState({ config: { dpi_index: 3, dpi4_value: 4000 } });
    await panel(page).getByRole('radio', { name: '500' }).check();
    await expect.poll(() => commands(page)).toEqual([0x0e, 0x0f]);
    expect(await lastWrite(page)).toMatchObject({ ...FACTORY_CONFIG, report_rate: 2, dpi_index: 3, dpi4_value: 4000 });
  });

  test('a status report with another rate moves the polling selection', async ({ page }) => {
    await openPerformanceTab(page, 'receiver');
    await virtualMouse(page).sendStatus({ report_rate: 0 });
    await expect(panel(page).getByRole('radio', { name: '125' })).toBeChecked();
  });

  test('a lighting effect sends the lighting command, then the read and the write', async ({ page }) => {
    await openPerformanceTab(page, 'wired');
    const button = panel(page).locator('.effect-menu-button');
    await expect(button).toHaveText('Wave');
    await button.click();
    await panel(page).getByRole('button', { name: 'Neon' }).click();
    await expect.poll(() => commands(page)).toEqual([0x21, 0x0e, 0x0f]);
    await expect(button).toHaveText('Neon');
    const vm = await virtualMouse(page).state();
    expect(vm.lighting).toBe(1);
    expect(await lastWrite(page)).toMatchObject({ ...FACTORY_CONFIG, lighting_effect: 1 });
  });

  test('a read the mouse leaves unanswered still writes, with the DPI fields of the state', async ({ page }) => {
    await openPerformanceTab(page, 'receiver');
    const vm = virtualMouse(page);
    await vm.setState({ config: { dpi_index: 5 } });
    await vm.addFault({ kind: 'silent', command: 0x0e, times: 1 });
    await panel(page).getByRole('radio', { name: '125' }).check();
    await expect.poll(() => commands(page)).toEqual([0x0e, 0x0f]);
    expect(await lastWrite(page)).toMatchObject({ ...FACTORY_CONFIG, report_rate: 0, dpi_index: 1 });
  });

  test('without a valid configuration record an effect sends only the lighting command', async ({ page }) => {
    // A block with a first level of 0 is not taken at connect.
    await openPerformanceTab(page, 'wired', { dpi1_value: 0 });
    const button = panel(page).locator('.effect-menu-button');
    await button.click();
    await panel(page).getByRole('button', { name: 'Touring Flash' }).click();
    await expect(button).toHaveText('Touring Flash');
    await expect.poll(() => commands(page)).toEqual([0x21]);
    await pageTime(page, 200);
    expect(await commands(page)).toEqual([0x21]);
  });

  test('an effect code outside the list shows "Wave" and highlights no item', async ({ page }) => {
    await openPerformanceTab(page, 'wired', { lighting_effect: 9 });
    const button = panel(page).locator('.effect-menu-button');
    await expect(button).toHaveText('Wave');
    await button.click();
    await expect(panel(page).locator('.effect-menu-item[data-selected]')).toHaveCount(0);
  });

  test('the wheel direction is written, and two quick choices both reach the last record', async ({ page }) => {
    await startInLanguage(page, 'es_ES');
    await openPerformanceTab(page, 'receiver');
    await panel(page).getByRole('radio', { name: 'Dirección inversa' }).check();
    await panel(page).getByRole('radio', { name: '250' }).check();
    await expect.poll(async () => (await commands(page)).filter((c) => c === 0x0f).length).toBe(2);
    expect(await lastWrite(page)).toMatchObject({ ...FACTORY_CONFIG, scroll_flag: 1, report_rate: 1 });
    expect(await commands(page)).toEqual([0x0e, 0x0f, 0x0e, 0x0f]);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('ql_mouse_profiles_20251124094022') ?? '[]'));
    expect(stored[0].defaultConfig).toMatchObject({ scroll_flag: 1, report_rate: 1 });
  });

  test('a profile switch while the read is under way drops the write: neither profile takes the other one\'s record', async ({ page }) => {
    await openPerformanceTab(page, 'receiver');
    const STORE_KEY = 'ql_mouse_profiles_20251124094022';
    // A second profile with its own configuration.
    await page.getByTestId('create-profile').click();
    await page.getByTestId('create-profile-name').fill('B');
    await page.getByTestId('create-profile-ok').click();
    await expect(page.getByTestId('profile-row')).toHaveCount(2);
    await page.evaluate((key) => {
      const list = JSON.parse(localStorage.getItem(key)!);
      list[1].defaultConfig = { ...list[1].defaultConfig, report_rate: 1, dpi1_value: 1200 };
      localStorage.setItem(key, JSON.stringify(list));
    }, STORE_KEY);
    await page.reload();
    await expect(page.getByTestId('profile-row')).toHaveCount(2);
    await expect.poll(async () => (await commands(page)).includes(0x0e)).toBe(true);
    await page.waitForTimeout(250);
    await tab(page, /Performance|Rendimiento/).click();
    const vm = virtualMouse(page);
    await vm.clearLog();

    // The mouse takes 400 ms to answer the read; the user switches to B meanwhile.
    await vm.addFault({ kind: 'late', command: 0x0e, delayMs: 400, times: 1 });
    await panel(page).getByRole('radio', { name: '500' }).check();
    await expect.poll(() => commands(page)).toEqual([0x0e]);
    await page.getByTestId('profile-row').nth(1).locator('.profile-row-name').click();
    await expect.poll(() => commands(page)).toEqual([0x0e, 0x09, 0x0f, 0x21]);
    await page.waitForTimeout(600);
    expect(await commands(page)).toEqual([0x0e, 0x09, 0x0f, 0x21]);
    expect(await lastWrite(page)).toMatchObject({ report_rate: 1, dpi1_value: 1200 });
    const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)!), STORE_KEY);
    expect(stored.map((p: { defaultConfig: { report_rate: number } }) => p.defaultConfig.report_rate)).toEqual([3, 1]);
    await expect(panel(page).getByRole('radio', { name: '250' })).toBeChecked();
  });
});
