// The profile sidebar against the virtual mouse: create (with its name checks), rename, delete,
// switch (and its wire order), import and export, with their notices.
import { expect, test, type Page } from '@playwright/test';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';
import { openDevicePage, pageTime, startInLanguage, waitForConnect } from './helpers/app';

const STORE_KEY = 'ql_mouse_profiles_20251124094022';

interface StoredProfile {
  name: string;
  active: boolean;
  mouseKeys: { type: number; code1: number }[];
  defaultConfig: Record<string, number>;
}

async function openSidebar(page: Page) {
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await openDevicePage(page);
  await expect(rows(page)).toHaveCount(1);
}

const rows = (page: Page) => page.getByTestId('profile-row');
const stored = (page: Page) =>
  page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '[]') as StoredProfile[], STORE_KEY);
const notice = (page: Page, text: string) => page.locator('.settings-notice').filter({ hasText: text });

async function createProfile(page: Page, name: string) {
  await page.getByTestId('create-profile').click();
  await page.getByTestId('create-profile-name').fill(name);
  await page.getByTestId('create-profile-ok').click();
}

async function openRowMenu(page: Page, index: number) {
  // Let an earlier row's menu close first, so only this row's items are on the page.
  await page.mouse.move(700, 800);
  await expect(page.locator('.profile-menu')).toHaveCount(0);
  // The menu opens on the pointer entering its button. Right after a dialog closes, a loaded
  // machine can deliver that entry while the dialog's fading overlay still covers the row, and the
  // menu never sees it: leave and enter again until it opens.
  await expect(async () => {
    await page.mouse.move(700, 800);
    await rows(page).nth(index).getByTestId('profile-menu').hover();
    await expect(page.locator('.profile-menu')).toBeVisible({ timeout: 1500 });
  }).toPass();
}

async function rowMenu(page: Page, index: number, item: string) {
  await openRowMenu(page, index);
  await page.getByRole('menuitem', { name: item }).click();
}

test.describe('profile sidebar', () => {
  test('create checks the name, copies the edited profile and sends nothing', async ({ page }) => {
    await openSidebar(page);
    await virtualMouse(page).clearLog();
    await page.getByTestId('create-profile').click();
    const field = page.getByTestId('create-profile-name');
    const error = page.locator('.profile-name-error');
    for (const [typed, text] of [
      ['   ', 'The name cannot be left blank'],
      ['a/b', '配置名称不能包含特殊字符'],
      ['onboardConfig', 'The name already exists, please re-enter'],
      ['Work', ''],
    ] as const) {
      await field.fill(typed);
      await expect(error).toHaveText(text);
    }
    await expect(page.locator('.profile-name-counter')).toHaveText('4/20');
    await page.getByTestId('create-profile-ok').click();
    await expect(notice(page, 'Configuration created successfully')).toBeVisible();
    await expect(rows(page)).toHaveText(['Onboard configuration', 'Work']);
    const list = await stored(page);
    expect(list.map((p) => [p.name, p.active])).toEqual([['onboardConfig', true], ['Work', false]]);
    expect(list[1].defaultConfig).toEqual(list[0].defaultConfig);
    expect(await virtualMouse(page).log()).toEqual([]);
  });

  test('names show as typed unless they are exactly a translation key', async ({ page }) => {
    await openSidebar(page);
    await createProfile(page, 'wave');
    await createProfile(page, '{{x}}');
    await rowMenu(page, 2, 'Rename');
    // The rename path has no character check, so a name with a colon can be stored.
    await page.getByTestId('rename-profile-name').fill('a:b');
    await page.getByTestId('rename-profile-ok').click();
    await createProfile(page, '{{x}}');
    await expect(rows(page)).toHaveText(['Onboard configuration', 'Wave', 'a:b', '{{x}}']);
    expect((await stored(page)).map((p) => p.name)).toEqual(['onboardConfig', 'wave', 'a:b', '{{x}}']);
  });

  test('rename and delete: the first row refuses both, the active row cannot be deleted', async ({ page }) => {
    await openSidebar(page);
    await createProfile(page, 'Work');
    await createProfile(page, 'Play');
    await expect(rows(page)).toHaveCount(3);

    await openRowMenu(page, 0);
    await expect(page.getByRole('menuitem', { name: 'Rename' })).toBeDisabled();
    await expect(page.getByRole('menuitem', { name: 'Delete' })).toBeDisabled();
    await page.mouse.move(0, 0);

    await rowMenu(page, 1, 'Rename');
    const field = page.getByTestId('rename-profile-name');
    await expect(field).toHaveValue('Work');
    await field.fill('Play');
    await expect(page.getByText('IsHave')).toBeVisible();
    await expect(page.getByTestId('rename-profile-ok')).toBeDisabled();
    await field.fill('a/b');
    await page.getByTestId('rename-profile-ok').click();
    await expect(notice(page, 'Name modification successful')).toBeVisible();
    await expect(rows(page).nth(1)).toHaveText('a/b');

    await rows(page).nth(2).locator('.profile-row-name').click();
    await expect(rows(page).nth(2)).toHaveAttribute('data-active', 'true');
    await rowMenu(page, 2, 'Delete');
    await expect(notice(page, "Can't delete in-use configuration schemes")).toBeVisible();

    await rowMenu(page, 1, 'Delete');
    await expect(page.getByRole('dialog')).toContainText('Are you sure you want to delete "a/b"?');
    await page.getByTestId('delete-profile-ok').click();
    await expect(notice(page, 'Deleted')).toBeVisible();
    await expect(rows(page)).toHaveText(['Onboard configuration', 'Play']);
    expect((await stored(page)).map((p) => [p.name, p.active])).toEqual([['onboardConfig', false], ['Play', true]]);
  });

  test('a switch sends the buttons, the configuration and the lighting, in that order', async ({ page }) => {
    await openSidebar(page);
    await createProfile(page, 'Work');
    // Give the copy its own configuration and a remapped right button.
    await page.evaluate((key) => {
      const list = JSON.parse(localStorage.getItem(key)!);
      list[1].defaultConfig = { ...list[1].defaultConfig, dpi_index: 4, lighting_effect: 5 };
      list[1].mouseKeys[1] = { ...list[1].mouseKeys[1], type: 0x20, code1: 0x04 };
      localStorage.setItem(key, JSON.stringify(list));
    }, STORE_KEY);
    const vm = virtualMouse(page);
    await vm.clearLog();
    await page.reload();
    await expect(rows(page)).toHaveCount(2);
    // Let the reconnect finish (the configuration read is its last) before watching.
    await waitForConnect(page);
    await vm.clearLog();

    await rows(page).nth(1).locator('.profile-row-name').click();
    await expect.poll(async () => (await vm.log()).map((e) => e.command)).toEqual([0x09, 0x0f, 0x21]);
    const state = await vm.state();
    expect(state.config).toMatchObject({ dpi_index: 4, lighting_effect: 5 });
    expect(state.keys[1]).toEqual([0x20, 0x04, 0, 0]);
    expect(state.lighting).toBe(5);
    await expect(rows(page).nth(1)).toHaveAttribute('data-active', 'true');
    // The DPI tab follows the loaded profile.
    await page.getByRole('tab', { name: 'DPI' }).click();
    await expect(page.locator('.dpi-level').nth(4)).toHaveAttribute('data-selected', 'true');

    // Clicking the active row again does nothing.
    await vm.clearLog();
    await rows(page).nth(1).locator('.profile-row-name').click();
    await pageTime(page, 200);
    expect(await vm.log()).toEqual([]);
  });

  test('a built-in name stored translated by an older version shows as stored until the list mounts again', async ({ page }) => {
    await openSidebar(page);
    await page.evaluate((key) => {
      const list = JSON.parse(localStorage.getItem(key)!);
      list[0].name = '板载配置';
      localStorage.setItem(key, JSON.stringify(list));
    }, STORE_KEY);
    // A fresh page: the list mounts empty and the connect loads the stored one after it.
    await page.goto('/');
    await openDevicePage(page);
    await expect(rows(page)).toHaveText(['板载配置']);

    await page.getByTestId('device-back').click();
    await page.getByTestId('language-menu').click();
    await page.getByRole('radio', { name: 'Español' }).click();
    await openDevicePage(page);
    await expect(rows(page)).toHaveText(['Configuración integrada en placa']);
    await expect.poll(async () => (await stored(page))[0].name).toBe('onboardConfig');
  });

  test('import takes a profile file under a free name and refuses the wrong ones', async ({ page }) => {
    await openSidebar(page);
    const list = await stored(page);
    const good = JSON.stringify({ deviceModel: 'VORNAX08', profileData: { ...list[0], name: 'Inner', active: true } });
    const choose = (name: string, text: string) =>
      page.locator('#import-file').setInputFiles({ name, mimeType: 'application/json', buffer: Buffer.from(text) });

    for (const [name, text, shown] of [
      ['other.json', good.replace('VORNAX08', 'OTHER'), 'Not applicable'],
      ['null.json', 'null', 'Fail type error'],
      ['half.json', JSON.stringify({ deviceModel: 'VORNAX08' }), 'Error type'],
    ] as const) {
      await choose(name, text);
      await expect(notice(page, shown)).toBeVisible();
    }
    await expect(rows(page)).toHaveCount(1);

    await choose('my.JSON', good);
    await expect(notice(page, 'Import successful').first()).toBeVisible();
    await choose('my.JSON', good);
    await expect(rows(page)).toHaveText(['Onboard configuration', 'my', 'my(1)']);
    expect((await stored(page)).map((p) => p.active)).toEqual([true, false, false]);
  });

  test('export in Spanish names the built-in profile after its shown text', async ({ page }) => {
    await startInLanguage(page, 'es_ES');
    // Capture what the page's save picker is given.
    await page.addInitScript(() => {
      const w = window as unknown as Record<string, unknown>;
      w.__saved = [];
      w.showSaveFilePicker = async (options: { suggestedName: string }) => ({
        createWritable: async () => ({
          write: async (text: string) => (w.__saved as unknown[]).push({ name: options.suggestedName, text }),
          close: async () => undefined,
        }),
      });
    });
    await openSidebar(page);
    await rowMenu(page, 0, 'Exportar');
    const saved = await page.waitForFunction(() => (window as unknown as { __saved: unknown[] }).__saved[0]);
    const { name, text } = (await saved.jsonValue()) as { name: string; text: string };
    expect(name).toBe('Configuración integrada en placa.json');
    const file = JSON.parse(text);
    expect(Object.keys(file)).toEqual(['deviceModel', 'profileData']);
    expect(file.deviceModel).toBe('VORNAX08');
    expect(file.profileData).toMatchObject({ name: 'Configuración integrada en placa', active: true });
    expect(text).toBe(JSON.stringify(file, null, 2));
  });

  test('import refuses values the mouse cannot hold, hostile nesting and prototype members, and takes only known fields', async ({ page }) => {
    test.slow();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await openSidebar(page);
    const [base] = await stored(page);
    const file = (profileData: object) => JSON.stringify({ deviceModel: 'VORNAX08', profileData });
    const config = (change: object) => file({ ...base, defaultConfig: { ...base.defaultConfig, ...change } });
    const choose = (name: string, text: string) =>
      page.locator('#import-file').setInputFiles({ name, mimeType: 'application/json', buffer: Buffer.from(text) });

    for (const [name, text, shown] of [
      ['dpi.json', config({ dpi1_value: 1000000 }), 'Error type'],
      ['index.json', config({ dpi_index: 99 }), 'Error type'],
      ['count.json', config({ dpi_count: 0 }), 'Error type'],
      ['rate.json', config({ report_rate: -5 }), 'Error type'],
      ['light.json', config({ lighting_effect: 9999 }), 'Error type'],
      ['text.json', config({ dpi2_value: '800' }), 'Error type'],
      ['key.json', file({ ...base, mouseKeys: base.mouseKeys.map((k, i) => (i === 3 ? { ...k, type: 0x30, code1: 1 } : k)) }), 'Error type'],
      ['long.json', file({ ...base, name: 'n'.repeat(300 * 1024) }), 'Fail type error'],
      ['deep.json', file({ ...base, extra: 0 }).replace('"extra":0', `"extra":${'['.repeat(2500)}${']'.repeat(2500)}`), 'Fail type error'],
    ] as const) {
      await choose(name, text);
      await expect(notice(page, shown).last(), name).toBeVisible();
    }
    await expect(rows(page)).toHaveCount(1);

    const hostile = file({ ...base, extra: 1 }).replace('"extra":1', '"__proto__":{"polluted":true},"extra":1');
    await choose('proto.json', hostile);
    await expect(notice(page, 'Import successful')).toBeVisible();
    await expect(rows(page)).toHaveText(['Onboard configuration', 'proto']);
    const imported = (await stored(page))[1] as unknown as Record<string, unknown>;
    expect(Object.keys(imported).sort()).toEqual(['active', 'defaultConfig', 'mouseKeys', 'name']);
    // Switching to it loads it like any other profile.
    await rows(page).nth(1).locator('.profile-row-name').click();
    await expect(rows(page).nth(1)).toHaveAttribute('data-active', 'true');
    await expect(page.getByTestId('key-settings-page')).toBeVisible();
    expect(errors).toEqual([]);
  });

  test('a damaged stored list loses only its unusable profiles; the device page renders', async ({ page }) => {
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await openSidebar(page);
    const [base] = await stored(page);
    const damaged = JSON.stringify([base, { ...base, name: { x: 1 }, active: false }, { ...base, name: 42, active: false }, {}, { ...base, name: 'Kept', active: false }]);
    await page.evaluate(([key, text]) => localStorage.setItem(key, text), [STORE_KEY, damaged] as const);
    await page.goto('/');
    await openDevicePage(page);
    await expect(rows(page)).toHaveText(['Onboard configuration', 'Kept']);
    await expect(page.getByTestId('key-settings-page')).toBeVisible();
    expect(await page.evaluate((key) => localStorage.getItem(`${key}.bak`), STORE_KEY)).toBe(damaged);
    expect(errors).toEqual([]);
  });
});
