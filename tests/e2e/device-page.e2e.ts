// The device page against the virtual mouse: opening a card or the direct address, the connect
// on the wire, the tab view, the battery and connection indicators, leaving and unplugging.
import { expect, test, type Page } from '@playwright/test';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';
import { openDevicePage, openHome, pageTime, startInLanguage, tab, waitForHomeScans } from './helpers/app';

const PROFILES_KEY = 'ql_mouse_profiles_20251124094022';
const CONNECT_ORDER = [0x52, 0x03, 0x30, 0x08, 0x0e];

async function storedProfiles(page: Page): Promise<{ name: string; active: boolean }[]> {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '[]'), PROFILES_KEY);
}

/** The command bytes the mouse received, without repeats of the identity request. */
async function commands(page: Page): Promise<number[]> {
  const log = await virtualMouse(page).log();
  return log.filter((e) => e.command !== undefined).map((e) => e.command as number);
}

const batteryText = (page: Page) => page.getByTestId('battery-indicator');
const colourOf = (page: Page) => batteryText(page).evaluate((el) => getComputedStyle(el).color);

test('opening a card sets the address, connects in order and stores one active profile', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await openHome(page, 1);
  await virtualMouse(page).clearLog();
  await openDevicePage(page);
  expect(new URL(page.url()).search).toBe('?productName=VORNAX08');
  await expect.poll(async () => (await commands(page)).filter((c) => CONNECT_ORDER.includes(c))).toEqual(CONNECT_ORDER);
  await expect.poll(() => storedProfiles(page)).toHaveLength(1);
  const [profile] = await storedProfiles(page);
  expect(profile).toMatchObject({ name: 'onboardConfig', active: true });
  expect(await virtualMouse(page).problems()).toEqual([]);
});

test('a mouse whose replies come before each write settles connects without a lost reply', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, {
    mice: [{ preset: 'wired', replyDelayMs: 0, faults: [{ kind: 'early', settleMs: 20 }], state: { battery: { value: 64, charging: false } } }],
  });
  await openHome(page, 1);
  // The card shows after the home page's first scan; its second one is still to come.
  await waitForHomeScans(page);
  await virtualMouse(page).clearLog();
  await openDevicePage(page);
  // Each request once: a lost reply would repeat the identity request and leave the battery unread.
  await expect.poll(() => commands(page)).toEqual(CONNECT_ORDER);
  await expect(batteryText(page)).toHaveText('60%');
  expect(await virtualMouse(page).problems()).toEqual([]);
});

test('the direct address opens the device page', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await page.goto('/?productName=VORNAX08');
  await expect(page.getByTestId('device-page')).toBeVisible();
  await expect(tab(page, 'Key remapping')).toHaveAttribute('aria-selected', 'true');
  await expect.poll(async () => (await commands(page)).filter((c) => CONNECT_ORDER.includes(c))).toEqual(CONNECT_ORDER);
  // The home page, shown while the connect ran, scanned nothing: no online-status request.
  expect(await commands(page)).not.toContain(0xed);
});

test('a direct address with no permitted device stays on the home page without retrying', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired', granted: false }], chooser: 'reject' });
  await page.goto('/?productName=VORNAX08');
  await expect(page.getByTestId('home-page')).toBeVisible();
  await pageTime(page, 500);
  // One connect attempt and the home page's two scans ask for the chooser; a retry loop would ask on and on.
  expect((await virtualMouse(page).requests()).length).toBeLessThanOrEqual(4);
});

test('all four panels are mounted at once and the tabs switch without unmounting them', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await openDevicePage(page);
  const panels = page.locator('[data-tab]');
  await expect(panels).toHaveCount(4);
  await expect(tab(page, 'Key remapping')).toHaveAttribute('aria-selected', 'true');
  await expect(page.locator('[data-tab="mousekey"]')).toBeVisible();
  await expect(page.locator('[data-tab="mousedpi"]')).toBeHidden();
  for (const [name, key] of [['DPI', 'mousedpi'], ['Performance', 'mouseconfig'], ['System settings', 'mousesetting']]) {
    await tab(page, name).click();
    await expect(tab(page, name)).toHaveAttribute('aria-selected', 'true');
    await expect(page.locator(`[data-tab="${key}"]`)).toBeVisible();
    await expect(panels).toHaveCount(4);
  }
  const selectedColour = await tab(page, 'System settings').evaluate((el) => getComputedStyle(el).color);
  expect(selectedColour).toBe('rgb(0, 102, 255)');
  // The page never scrolls at the window's minimum size.
  expect(await page.evaluate(() => document.scrollingElement!.scrollHeight <= window.innerHeight)).toBe(true);
});

test.describe('battery and connection indicators', () => {
  test('a receiver: level buckets and colours follow the battery reports', async ({ page }) => {
    await startInLanguage(page, 'en_US');
    await installVirtualMouse(page, { mice: [{ preset: 'receiver', state: { battery: { value: 14, charging: false } } }] });
    await openDevicePage(page);
    await expect(batteryText(page)).toHaveText('10%');
    expect(await colourOf(page)).toBe('rgb(234, 94, 86)');
    await expect(page.getByTestId('connection-mode')).toHaveText('2.4G');
    await expect(page.getByTestId('connection-mode').getByRole('img')).toHaveAttribute('alt', '2.4G');
    const vm = virtualMouse(page);
    for (const [value, shown] of [[15, '20%'], [98, '90%'], [99, '100%']] as const) {
      await vm.sendBattery({ value, charging: false });
      await expect(batteryText(page)).toHaveText(shown);
    }
    expect(await colourOf(page)).toBe('rgb(255, 255, 255)');
    await vm.sendBattery({ value: 60, charging: true });
    await expect(batteryText(page)).toHaveText('Charging');
    await expect(batteryText(page).locator('[data-glyph="battery"]')).toHaveCount(1);
  });

  test('a cable: the charging glyph, red up to 20% and green above', async ({ page }) => {
    await startInLanguage(page, 'en_US');
    await installVirtualMouse(page, { mice: [{ preset: 'wired', state: { battery: { value: 20, charging: false } } }] });
    await openDevicePage(page);
    await expect(batteryText(page).locator('[data-glyph="charging"]')).toHaveCount(1);
    await expect(batteryText(page)).toHaveText('20%');
    expect(await colourOf(page)).toBe('rgb(234, 94, 86)');
    await virtualMouse(page).sendBattery({ value: 21, charging: false });
    await expect.poll(() => colourOf(page)).toBe('rgb(50, 170, 112)');
    await expect(batteryText(page)).toHaveText('20%');
    await expect(page.getByTestId('connection-mode')).toHaveText('Wired');
  });

  test('Bluetooth in Spanish', async ({ page }) => {
    await startInLanguage(page, 'es_ES');
    await installVirtualMouse(page, { mice: [{ preset: 'bluetooth' }] });
    await openDevicePage(page);
    await expect(page.getByTestId('connection-mode')).toHaveText('Conexión Bluetooth');
    await expect(tab(page, 'Botones')).toHaveAttribute('aria-selected', 'true');
    await expect(tab(page, 'Otros')).toBeVisible();
  });
});

test('back to home leaves the device page and keeps the mouse listed', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await openDevicePage(page);
  await page.getByTestId('device-back').click();
  await expect(page.getByTestId('home-page')).toBeVisible();
  expect(new URL(page.url()).search).toBe('');
  await expect(page.getByTestId('device-card')).toHaveCount(1);
  await openDevicePage(page);
  await expect(tab(page, 'Key remapping')).toHaveAttribute('aria-selected', 'true');
});

test('history back to an address without the device name shows the home page', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await openDevicePage(page);
  await page.evaluate(() => {
    history.pushState(null, '', '/');
    history.pushState(null, '', '/?productName=VORNAX08');
    history.back();
  });
  await expect(page.getByTestId('home-page')).toBeVisible();
});

test('plugging in another mouse while the device page is shown changes nothing', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await openDevicePage(page);
  await page.evaluate(() => ((window as unknown as { __beforePlug: boolean }).__beforePlug = true));
  await virtualMouse(page).add({ preset: 'receiver' });
  await pageTime(page, 300);
  await expect(page.getByTestId('device-page')).toBeVisible();
  expect(await page.evaluate(() => (window as unknown as { __beforePlug?: boolean }).__beforePlug)).toBe(true);
});

test('unplugging the mouse on the device page reloads the start page without a query', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await openDevicePage(page);
  await Promise.all([page.waitForURL((url) => url.search === '' && url.pathname === '/'), virtualMouse(page).unplug()]);
  await expect(page.getByTestId('home-page')).toBeVisible();
  await expect(page.getByTestId('device-count')).toHaveText('Found 0 devices');
});
