// The home page against the virtual mouse: first start, languages, the device list, the chooser,
// the background menu and the context menu.
import { expect, test, type Page } from '@playwright/test';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';
import { deviceCards, hostCalls, openHome, pageTime, simulateAppHost, startInLanguage } from './helpers/app';

function storage(page: Page, keys: string[]) {
  return page.evaluate((ks) => Object.fromEntries(ks.map((k) => [k, localStorage.getItem(k)])), keys);
}

test.describe('first start with empty storage', () => {
  test('a plain browser starts in the browser language and shows the browser note', async ({ page }) => {
    await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
    await openHome(page, 1);
    await expect(page.getByTestId('add-device')).toHaveText('Add new device');
    await expect(page.getByTestId('device-count')).toHaveText('Found 1 devices');
    await expect(page.getByTestId('browser-tip')).toHaveText('Only supports Chrome and Edge browsers');
    await expect(page.getByTestId('background-menu')).toHaveText('Romantic Starry Sky');
    await expect(page.getByTestId('language-menu')).toHaveText('English');
    expect(await storage(page, ['lang', 'language'])).toEqual({ lang: 'en_US', language: null });
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
  });

  test('the desktop host starts in Spanish, stores the language and tells the tray', async ({ page }) => {
    await simulateAppHost(page);
    await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
    await openHome(page, 1);
    await expect(page.getByTestId('add-device')).toHaveText('Agregar nuevo dispositivo');
    await expect(page.getByTestId('device-count')).toHaveText('Se encontraron 1 dispositivos');
    await expect(page.getByTestId('background-menu')).toHaveText('Cielo estrellado romántico');
    await expect(page.getByTestId('browser-tip')).toHaveCount(0);
    expect(await storage(page, ['lang', 'language', 'store_language'])).toEqual({
      lang: 'es_ES',
      language: 'es_ES',
      store_language: '"es_ES"',
    });
    const tray = (await hostCalls(page)).filter((c) => c.cmd === 'update_tray_language');
    expect(tray.length).toBeGreaterThan(0);
    expect(tray.every((c) => JSON.stringify(c.args) === '{"lang":"es_ES"}')).toBe(true);
  });
});

const listCases = [
  { name: 'a receiver whose mouse is off gives no card', mice: [{ preset: 'receiver' as const, state: { online: 1 } }], cards: 0 },
  { name: 'a receiver whose mouse is on gives a card', mice: [{ preset: 'receiver' as const }], cards: 1 },
  { name: 'cable and receiver give two cards of one name', mice: [{ preset: 'wired' as const }, { preset: 'receiver' as const }], cards: 2 },
  { name: 'a foreign device gives no card', mice: [{ preset: 'foreign' as const }], cards: 0 },
];

for (const c of listCases) {
  test(`device list: ${c.name}`, async ({ page }) => {
    await startInLanguage(page, 'en_US');
    await installVirtualMouse(page, { mice: c.mice });
    await openHome(page);
    // The rescan 300 ms after the first scan has started (the count shows again once it ends).
    await pageTime(page, 350);
    await expect(deviceCards(page)).toHaveCount(c.cards);
    await expect(page.getByTestId('device-count')).toHaveText(`Found ${c.cards} devices`);
    if (c.cards) await expect(deviceCards(page).first()).toContainText('VORNAX08');
  });
}

test('the add-device chooser asks for the vendor collection only and lists the granted mouse', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  // Without a user action the chooser refuses, as in a real browser.
  await installVirtualMouse(page, { mice: [{ preset: 'wired', granted: false }], chooser: 'reject' });
  await openHome(page);
  await expect(page.getByTestId('device-count')).toHaveText('Found 0 devices');
  const vm = virtualMouse(page);
  await vm.setChooser('first');
  await page.getByTestId('add-device').click();
  await expect(deviceCards(page)).toHaveCount(1);
  const requests = await vm.requests();
  expect(requests.at(-1)?.filters).toEqual([{ usagePage: 0xff01, usage: 0x10 }]);
});

test('a refused chooser changes nothing', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired', granted: false }], chooser: 'cancel' });
  await openHome(page);
  await expect(page.getByTestId('device-count')).toHaveText('Found 0 devices');
  await page.getByTestId('add-device').click();
  await expect(page.getByTestId('add-device')).toHaveText('Add new device');
  await expect(deviceCards(page)).toHaveCount(0);
});

test('the background choice is stored and restored; an unknown stored name leaves the starry sky', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [] });
  await openHome(page);
  await page.getByTestId('background-menu').click();
  const options = page.getByRole('radio');
  await expect(options).toHaveCount(6);
  await expect(page.getByRole('radiogroup')).toContainText(
    'Underwater WorldRomantic Starry SkyDeep Sea JellyfishFireworksParticle StormWinter Snow',
  );
  // Clicked, not check()ed: the menu closes on the choice (see backgrounds.e2e.ts).
  await page.getByRole('radio', { name: 'Winter Snow' }).click();
  await expect(page.getByRole('radiogroup')).toBeHidden();
  await expect(page.getByTestId('background-menu')).toHaveText('Winter Snow');
  expect(await storage(page, ['ql-mouse-home-bg'])).toEqual({ 'ql-mouse-home-bg': 'snow' });

  await page.reload();
  await expect(page.getByTestId('background-menu')).toHaveText('Winter Snow');
  await expect(page.locator('canvas')).toHaveCount(1);

  await page.evaluate(() => localStorage.setItem('ql-mouse-home-bg', 'aurora'));
  await page.reload();
  await expect(page.getByTestId('background-menu')).toHaveText('Romantic Starry Sky');
  expect(await storage(page, ['ql-mouse-home-bg'])).toEqual({ 'ql-mouse-home-bg': 'aurora' });
});

test('switching the language changes every text, reaches the tray twice and survives a reload', async ({ page }) => {
  await simulateAppHost(page);
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await openHome(page, 1);
  const before = (await hostCalls(page)).length;
  await page.getByTestId('language-menu').click();
  await expect(page.getByRole('radio', { name: 'Español' })).toBeChecked();
  await page.getByRole('radio', { name: 'English' }).click();
  await expect(page.getByTestId('add-device')).toHaveText('Add new device');
  await expect(page.getByTestId('language-menu')).toHaveText('English');
  const after = (await hostCalls(page)).slice(before).filter((c) => c.cmd === 'update_tray_language');
  expect(after.filter((c) => JSON.stringify(c.args) === '{"lang":"en_US"}').length).toBeGreaterThanOrEqual(2);
  expect(await storage(page, ['lang', 'language', 'store_language'])).toEqual({
    lang: 'en_US',
    language: 'en_US',
    store_language: '"en_US"',
  });
  await page.reload();
  await expect(page.getByTestId('add-device')).toHaveText('Add new device');
  expect(await page.evaluate(() => document.documentElement.lang)).toBe('en');
});

test('the scene below the content receives the pointer while every control stays clickable', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await openHome(page, 1);
  const under = await page.evaluate(() => {
    const at = (x: number, y: number) => document.elementFromPoint(x, y)?.tagName.toLowerCase();
    return { empty: at(200, 500), header: at(700, 40) };
  });
  expect(under).toEqual({ empty: 'canvas', header: 'canvas' });
  await page.getByTestId('background-menu').click();
  await expect(page.getByRole('radiogroup')).toBeVisible();
});

test.describe('context menu', () => {
  const rightClickPrevented = (page: Page) =>
    page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    });

  test('is blocked in the desktop host', async ({ page }) => {
    await simulateAppHost(page);
    await installVirtualMouse(page, { mice: [] });
    await openHome(page);
    expect(await rightClickPrevented(page)).toBe(true);
  });

  test('stays in a plain browser', async ({ page }) => {
    await installVirtualMouse(page, { mice: [] });
    await openHome(page);
    expect(await rightClickPrevented(page)).toBe(false);
  });
});

test('plugging in a mouse reloads the home page and lists it', async ({ page }) => {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await openHome(page, 1);
  await page.evaluate(() => ((window as unknown as { __beforePlug: boolean }).__beforePlug = true));
  await Promise.all([page.waitForEvent('load'), virtualMouse(page).add({ preset: 'receiver' })]);
  await expect(deviceCards(page)).toHaveCount(2);
  expect(await page.evaluate(() => (window as unknown as { __beforePlug?: boolean }).__beforePlug)).toBeUndefined();
});

// The boot script alone (the page's scripts blocked): the first language it stores.
for (const [locale, stored, htmlLang] of [['zh-TW', 'zh_CN', 'zh'], ['de-DE', 'en_US', 'en']] as const) {
  test.describe(`boot script in a ${locale} browser`, () => {
    test.use({ locale });
    test(`stores ${stored} and sets the page language ${htmlLang}`, async ({ page }) => {
      await page.route('**/assets/*.js', (route) => route.abort());
      await page.goto('/');
      expect(await page.evaluate(() => [localStorage.getItem('lang'), document.documentElement.lang, document.documentElement.dataset.theme])).toEqual([
        stored,
        htmlLang,
        'dark',
      ]);
      await expect(page.getByText('Loading...')).toBeVisible();
    });
  });
}
