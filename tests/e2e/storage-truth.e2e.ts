// What the screens say against what storage and the mouse hold: while local storage refuses
// every write, each change of a profile or a macro reports its own failure, shows nothing that a
// reload would take away and sends the mouse nothing; an imported profile's macro bindings are
// matched to this library by name, or go back to the button's default with a notice.
import { expect, test, type Page } from '@playwright/test';
import { installVirtualMouse, virtualMouse } from '../../testing/virtual-mouse/playwright';
import { exitDirectly, openDevicePage, startInLanguage } from './helpers/app';

const MACRO_KEY = 'macro_20251124094022';
const PROFILE_KEY = 'ql_mouse_profiles_20251124094022';
const PIECE_CMD = 0x0d;
const COMMIT_CMD = 0x10;
const KEYS_CMD = 0x09;

const keyAction = (code: string, action: string) => ({ id: `${code}-${action}`, type: 1, webCode: code, keyChar: code.slice(-1).toLowerCase(), action });
const simple = (name: string, type = 0) => ({ name, type, actions: [keyAction('KeyA', 'keydown'), keyAction('KeyA', 'keyup')] });

/** Stores a macro list before the first load only, and records the text of every notice shown. */
async function setUp(page: Page, macros: unknown[]) {
  await startInLanguage(page, 'en_US');
  await installVirtualMouse(page, { mice: [{ preset: 'wired' }] });
  await page.addInitScript(
    ([key, text]) => {
      if (!sessionStorage.getItem('__e2eStorageTruth')) {
        sessionStorage.setItem('__e2eStorageTruth', '1');
        localStorage.setItem(key, text);
      }
      // Each notice's text, once, when it first shows with a text.
      const seen: string[] = [];
      const recorded = new WeakSet<Element>();
      (window as unknown as { __notices: string[] }).__notices = seen;
      new MutationObserver(() => {
        for (const el of document.querySelectorAll('.settings-notice, .macro-notice')) {
          const text = el.textContent ?? '';
          if (text && !recorded.has(el)) {
            recorded.add(el);
            seen.push(text);
          }
        }
      }).observe(document, { childList: true, subtree: true, characterData: true });
    },
    [MACRO_KEY, JSON.stringify(macros)] as const,
  );
  await openDevicePage(page);
}

/** From now on local storage refuses every write, as a full quota does; session storage works. */
const fillStorage = (page: Page) =>
  page.evaluate(() => {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (this: Storage, key: string, value: string) {
      if (this === window.localStorage) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      setItem.call(this, key, value);
    };
  });

const noticesShown = (page: Page) => page.evaluate(() => (window as unknown as { __notices: string[] }).__notices);
const profileRows = (page: Page) => page.getByTestId('profile-row');
const macroRows = (page: Page) => page.getByTestId('macro-row');
const settingsNotice = (page: Page, text: string) => page.locator('.settings-notice').filter({ hasText: text });
const macroNotice = (page: Page, text: string) => page.locator('.macro-notice').filter({ hasText: text });
const storedText = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);
const commands = async (page: Page) => (await virtualMouse(page).log()).map((e) => e.command);
const openMacroTab = async (page: Page) => {
  await page.getByRole('tab', { name: 'Macro', exact: true }).click();
  await expect(page.getByTestId('macro-tab')).toBeVisible();
};
const profileFile = (profileData: object) => Buffer.from(JSON.stringify({ deviceModel: 'VORNAX08', profileData }));

test.describe('storage and the screens', () => {
  test('while storage refuses every write, six changes in a row each report their own failure and a reload shows the same', async ({ page }) => {
    // Six changes and a new start: about 35 s on a free machine, close to one test's time.
    test.slow();
    await setUp(page, [simple('A')]);
    // A second profile, stored while storage still works, so that one can be renamed.
    await page.getByTestId('create-profile').click();
    await page.getByTestId('create-profile-name').fill('Second');
    await page.getByTestId('create-profile-ok').click();
    await expect(profileRows(page)).toHaveText(['Onboard configuration', 'Second']);
    const profilesBefore = await storedText(page, PROFILE_KEY);
    const macrosBefore = await storedText(page, MACRO_KEY);
    const [base] = JSON.parse(profilesBefore!);

    await fillStorage(page);
    await page.evaluate(() => ((window as unknown as { __notices: string[] }).__notices.length = 0));
    await virtualMouse(page).clearLog();

    // 1. create a profile: the dialog stays open with the name.
    await page.getByTestId('create-profile').click();
    await page.getByTestId('create-profile-name').fill('Third');
    await page.getByTestId('create-profile-ok').click();
    await expect(settingsNotice(page, 'Changes could not be saved')).toBeVisible();
    await expect(page.getByTestId('create-profile-name')).toHaveValue('Third');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await expect(profileRows(page)).toHaveCount(2);

    // 2. import a profile.
    await page.locator('#import-file').setInputFiles({ name: 'Imported.json', mimeType: 'application/json', buffer: profileFile(base) });
    await expect(settingsNotice(page, 'Import fail').filter({ hasText: 'Changes could not be saved' })).toBeVisible();
    await expect(profileRows(page)).toHaveText(['Onboard configuration', 'Second']);

    // 3. rename a profile.
    await expect(async () => {
      await page.mouse.move(700, 800);
      await profileRows(page).nth(1).getByTestId('profile-menu').hover();
      await expect(page.locator('.profile-menu')).toBeVisible({ timeout: 1500 });
    }).toPass();
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    await page.getByTestId('rename-profile-name').fill('Renamed');
    await page.getByTestId('rename-profile-ok').click();
    await expect(settingsNotice(page, 'Changes could not be saved').nth(1)).toBeVisible();
    await expect(profileRows(page)).toHaveText(['Onboard configuration', 'Second']);

    // 4. create a macro with the wizard: it stays open, the library keeps what is stored.
    await openMacroTab(page);
    await page.getByTestId('macro-create').click();
    await page.getByTestId('macro-name-step').fill('New');
    await page.getByTestId('macro-name-step').press('Enter');
    await page.getByTestId('macro-type-card-0').click();
    await page.getByTestId('macro-save').click();
    await expect(macroNotice(page, 'Changes could not be saved')).toBeVisible();
    await expect(page.getByTestId('macro-wizard')).toBeVisible();
    await page.getByTestId('macro-exit').click();
    await exitDirectly(page);
    await expect(page.getByTestId('macro-wizard')).toHaveCount(0);
    await expect(macroRows(page)).toHaveText(['A']);

    // 5. import a macro.
    await page.getByTestId('macro-import-file').setInputFiles('tests/e2e/fixtures/macro-jump.json');
    await expect(macroNotice(page, 'Import fail').filter({ hasText: 'Changes could not be saved' })).toBeVisible();
    await expect(macroRows(page)).toHaveText(['A']);

    // 6. rename a macro in the editor.
    await macroRows(page).first().getByTestId('macro-edit').click();
    await page.getByTestId('macro-name-edit').click();
    await page.getByTestId('macro-name-input').fill('Renamed');
    await page.getByTestId('macro-name-ok').click();
    // Counted from the notices recorded as they showed: the earlier ones may have gone by now.
    const failures = async () => (await noticesShown(page)).filter((text) => text.includes('Changes could not be saved')).length;
    const before = await failures();
    await page.getByTestId('macro-save').click();
    await expect.poll(failures).toBeGreaterThan(before);
    await page.getByTestId('macro-exit').click();
    await exitDirectly(page);
    await expect(macroRows(page)).toHaveText(['A']);

    // Nothing reached the mouse's macro store, and no notice spoke of a success.
    const sent = await commands(page);
    expect(sent).not.toContain(PIECE_CMD);
    expect(sent).not.toContain(COMMIT_CMD);
    expect((await noticesShown(page)).filter((text) => /success/i.test(text))).toEqual([]);
    expect(await storedText(page, PROFILE_KEY)).toBe(profilesBefore);
    expect(await storedText(page, MACRO_KEY)).toBe(macrosBefore);

    // A new start (storage works again) shows what the screens showed.
    await page.goto('/');
    await openDevicePage(page);
    await expect(profileRows(page)).toHaveText(['Onboard configuration', 'Second']);
    await openMacroTab(page);
    await expect(macroRows(page)).toHaveText(['A']);
  });

  test("an imported profile's macro binding takes this library's macro of that name, else the button's default", async ({ page }) => {
    await setUp(page, [simple('Second', 2), simple('Combo', 4)]);
    const [base] = JSON.parse((await storedText(page, PROFILE_KEY))!);
    const bind = (position: number, slot: number, keyName: string) => ({ type: 0x70, code1: slot, code2: 1, code3: 0, keyName, lang: '' });
    // The file binds button 3 to its slot 0 "Combo" and button 4 to its slot 31 "Gone".
    const keys = base.mouseKeys.map((k: { index: number }) =>
      k.index === 3 ? { ...k, ...bind(3, 0, 'Combo') } : k.index === 4 ? { ...k, ...bind(4, 31, 'Gone') } : k,
    );
    await page.locator('#import-file').setInputFiles({ name: 'Shared.json', mimeType: 'application/json', buffer: profileFile({ ...base, name: 'Shared', mouseKeys: keys }) });
    await expect(
      settingsNotice(page, 'Import successful').filter({ hasText: 'Buttons bound to a macro that is not in this library are back to their default' }),
    ).toBeVisible();
    await expect(profileRows(page)).toHaveText(['Onboard configuration', 'Shared']);

    // Switching to it: the mouse plays "Combo" (slot 1 here, type 4) on button 3 and the back button on 4.
    await virtualMouse(page).clearLog();
    await profileRows(page).nth(1).locator('.profile-row-name').click();
    await expect(profileRows(page).nth(1)).toHaveAttribute('data-active', 'true');
    await expect.poll(async () => (await commands(page)).includes(KEYS_CMD)).toBe(true);
    await expect.poll(async () => (await virtualMouse(page).state()).keys.slice(3, 5)).toEqual([
      [0x70, 1, 1, 4],
      [0x20, 0x10, 0, 0],
    ]);
    await expect(page.getByTestId('key-callout-3')).toHaveText('Combo');
    await expect(page.getByTestId('key-callout-4')).not.toHaveText('Gone');

    // The stored profile holds the matched bindings, and a new start shows them again.
    await page.goto('/');
    await openDevicePage(page);
    await expect(page.getByTestId('key-callout-3')).toHaveText('Combo');
    const stored = JSON.parse((await storedText(page, PROFILE_KEY))!);
    expect(stored[1].mouseKeys.slice(3, 5).map((k: { type: number; code1: number; code3: number }) => [k.type, k.code1, k.code3])).toEqual([
      [0x70, 1, 4],
      [0x20, 0x10, 0],
    ]);
  });
});
